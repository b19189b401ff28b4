#pragma once
// An in-place push button in a list cell. Drawn with the platform's button look at exactly
// the size of its cell: a native button widget has a minimum height taller than a list row.
// A click (mouse released over it, or Space/Enter while it has the focus) posts
// EVT_ROW_BUTTON_CLICK, carrying the button's control id, to the window that holds the list.

#include <wx/control.h>
#include <wx/event.h>

namespace ui::wx {

// The row-button click (window message 0x467, WM_ROW_BUTTON_CLICK, of the design): event id
// and GetInt() are the button's control id.
constexpr int kRowButtonClickMessage = 0x467;
wxDECLARE_EVENT(EVT_ROW_BUTTON_CLICK, wxCommandEvent);

class CRowButton : public wxControl {
public:
    // `target` receives the click event (the main window).
    CRowButton(wxWindow* parent, wxWindowID id, const wxString& label, wxWindow* target);

    void SetLabel(const wxString& label) override;
    // The width the label needs with the button's padding.
    int LabelWidth() const;

    bool AcceptsFocusFromKeyboard() const override { return false; }
    bool HasTransparentBackground() override { return false; }

    // Sends the click as a release over the button does; tests use it.
    void Click();

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    wxWindow* m_target;
    bool m_pressed = false;
    bool m_hover = false;
};

}  // namespace ui::wx
