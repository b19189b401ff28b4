#pragma once
// An IPv4 address entry of four number fields separated by dots, like the IP address
// control of the dialogs' design: digits only, "." or a third digit moves on to the next
// field, Backspace in an empty field moves back. A field above 255 beeps but keeps what
// was typed: the dialog refuses it on OK rather than sending another address.

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdint>
#include <optional>

#include "lorvex/operations/InputCheck.h"

namespace ui::wx {

class CIpAddressCtrl : public wxPanel {
public:
    CIpAddressCtrl(wxWindow* parent, wxWindowID id, uint32_t address = 0);

    // Host byte order.
    void SetAddress(uint32_t address);
    // Nothing while a field is blank or above 255.
    std::optional<uint32_t> GetAddress() const;
    operations::IpFields Fields() const;

    wxTextCtrl& Field(int index) { return *m_fields[static_cast<size_t>(index)]; }

    bool AcceptsFocus() const override { return false; }
    void SetFocus() override;

private:
    void OnChar(wxKeyEvent& event, int index);
    void OnText(wxCommandEvent& event, int index);
    void MoveTo(int index, bool select_all);

    std::array<wxTextCtrl*, 4> m_fields{};
};

}  // namespace ui::wx
