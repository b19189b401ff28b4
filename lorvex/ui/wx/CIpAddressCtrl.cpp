/*
 * Joins four small text fields into one IPv4 address entry. Keystrokes reach OnChar before the
 * field changes, and it decides whether to move the focus, refuse the key or let the field handle
 * it. OnText runs after a change and strips what OnChar could not stop, such as pasted letters.
 * SetAddress fills the fields from a number, while Fields and GetAddress read them back.
 */
#include "lorvex/ui/wx/CIpAddressCtrl.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdlib>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

CIpAddressCtrl::CIpAddressCtrl(wxWindow* parent, wxWindowID id, uint32_t address)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME | wxTAB_TRAVERSAL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const int field_width = GetTextExtent("0000").x + 6;
    for (int i = 0; i < 4; ++i) {
        auto* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxSize(field_width, -1), wxBORDER_NONE | wxTE_CENTRE);
        field->SetMaxLength(3);
        field->Bind(wxEVT_CHAR, [this, i](wxKeyEvent& event) { OnChar(event, i); });
        field->Bind(wxEVT_TEXT, [this, i](wxCommandEvent& event) { OnText(event, i); });
        m_fields[static_cast<size_t>(i)] = field;
        row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 1);
        if (i < 3) {
            auto* dot = new wxStaticText(this, wxID_ANY, ".");
            row->Add(dot, 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    SetSizerAndFit(row);
    // Writes to all four fields, so it has to come after the loop that creates them.
    SetAddress(address);
}

void CIpAddressCtrl::SetAddress(uint32_t address) {
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes into the first field: 0xC0A80164 shows as 192.168.1.100.
        // ChangeValue sends no text event, so OnText does not run here.
        const unsigned byte = (address >> (24 - 8 * i)) & 0xFFu;
        m_fields[static_cast<size_t>(i)]->ChangeValue(wxString::Format("%u", byte));
    }
}

std::optional<uint32_t> CIpAddressCtrl::GetAddress() const {
    return operations::ParseIpFields(Fields());
}

operations::IpFields CIpAddressCtrl::Fields() const {
    operations::IpFields fields;
    for (size_t i = 0; i < 4; ++i) fields[i] = FromWx(m_fields[i]->GetValue());
    return fields;
}

void CIpAddressCtrl::SetFocus() {
    MoveTo(0, true);
}

void CIpAddressCtrl::MoveTo(int index, bool select_all) {
    // Callers pass index - 1 or index + 1 unchecked; this makes Backspace or Left in the first
    // field and Right or a dot in the last one harmless.
    if (index < 0 || index > 3) return;
    wxTextCtrl* field = m_fields[static_cast<size_t>(index)];
    field->SetFocus();
    if (select_all) {
        field->SelectAll();
    } else {
        field->SetInsertionPointEnd();
    }
}

void CIpAddressCtrl::OnChar(wxKeyEvent& event, int index) {
    wxTextCtrl* field = m_fields[static_cast<size_t>(index)];
    const int key = event.GetKeyCode();
    if (key == WXK_BACK && field->GetValue().empty()) {
        MoveTo(index - 1, false);
        return;
    }
    if (key == WXK_RIGHT && field->GetInsertionPoint() == field->GetLastPosition()) {
        MoveTo(index + 1, false);
        return;
    }
    if (key == WXK_LEFT && field->GetInsertionPoint() == 0) {
        MoveTo(index - 1, false);
        return;
    }
    const wxChar typed = event.GetUnicodeKey();
    if (typed == WXK_NONE || typed < WXK_SPACE || typed == WXK_DELETE) {
        event.Skip();  // editing and navigation keys
        return;
    }
    // In an empty field the key is swallowed, so a doubled dot does not skip a field.
    if (typed == '.' || typed == ' ') {
        if (!field->GetValue().empty()) MoveTo(index + 1, true);
        return;
    }
    if (typed < '0' || typed > '9') {
        wxBell();
        return;
    }
    event.Skip();
    // Move on once this keystroke has filled the field.
    long from = 0, to = 0;
    field->GetSelection(&from, &to);
    // The digit is not in the field yet, so the length is worked out ahead: "12" with no selection
    // gives 2 - 0 + 1 = 3 and moves on, while typing over a fully selected "192" gives 3 - 3 + 1 =
    // 1 and stays.
    const long length = field->GetLastPosition() - (to - from) + 1;
    // Deferred so that this field receives the digit before the focus leaves it.
    if (length >= 3 && index < 3) CallAfter([this, index] { MoveTo(index + 1, true); });
}

void CIpAddressCtrl::OnText(wxCommandEvent& event, int index) {
    wxTextCtrl* field = m_fields[static_cast<size_t>(index)];
    // Pasted text keeps its digits only.
    wxString digits;
    for (wxUniChar c : field->GetValue()) {
        if (c >= '0' && c <= '9' && digits.length() < 3) digits += c;
    }
    unsigned long value = 0;
    // An empty field fails the conversion and stays silent.
    if (digits.ToULong(&value) && value > 255) wxBell();
    if (digits != field->GetValue()) {
        // ChangeValue raises no new text event, so this handler does not call itself again.
        field->ChangeValue(digits);
        field->SetInsertionPointEnd();
    }
    event.Skip();
}

}  // namespace ui::wx
