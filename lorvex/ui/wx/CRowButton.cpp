/*
 * Draws the button and turns mouse and key input into a queued command event for m_target. The
 * mouse handlers keep two flags, m_pressed (a press began here) and m_hover (the pointer is over
 * the button), and ask for a repaint; OnPaint translates them into renderer flags. A release and
 * the keyboard both end in Click, so the target sees the same event either way.
 */
#include "lorvex/ui/wx/CRowButton.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace ui::wx {

wxDEFINE_EVENT(EVT_ROW_BUTTON_CLICK, wxCommandEvent);

namespace {
constexpr int kLabelPadding = 12;
}

CRowButton::CRowButton(wxWindow* parent, wxWindowID id, const wxString& label, wxWindow* target)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize,
                wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_target(target) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::SetLabel(label);
    Bind(wxEVT_PAINT, &CRowButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CRowButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click, not as a left-down. Without this
    // binding its release would find m_pressed false and the second click would be lost.
    Bind(wxEVT_LEFT_DCLICK, &CRowButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CRowButton::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CRowButton::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, &CRowButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CRowButton::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CRowButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CRowButton::OnKeyDown, this);
}

void CRowButton::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    Refresh();
}

int CRowButton::LabelWidth() const {
    return GetTextExtent(GetLabelText()).x + kLabelPadding;
}

wxSize CRowButton::DoGetBestClientSize() const {
    const wxSize text = GetTextExtent(GetLabelText());
    return wxSize(text.x + kLabelPadding, text.y + 6);
}

void CRowButton::Click() {
    if (m_target == nullptr) return;
    // wxQueueEvent takes ownership of the event, so it is not deleted here. The target handles it
    // later from the event loop, after the mouse or key handler has returned. With no target a
    // click does nothing.
    auto* event = new wxCommandEvent(EVT_ROW_BUTTON_CLICK, GetId());
    event->SetInt(GetId());
    event->SetEventObject(this);
    wxQueueEvent(m_target, event);
}

void CRowButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect rect(GetClientSize());
    // The cell behind the button, so the rounded corners blend with the list.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    unsigned flags = 0;
    // A press dragged off the button is drawn raised again, showing that a release there will not
    // click.
    if (m_pressed && m_hover) flags |= static_cast<unsigned>(wxCONTROL_PRESSED);
    if (m_hover) flags |= static_cast<unsigned>(wxCONTROL_CURRENT);
    if (HasFocus()) flags |= static_cast<unsigned>(wxCONTROL_FOCUSED);
    if (!IsEnabled()) flags |= static_cast<unsigned>(wxCONTROL_DISABLED);
    wxRendererNative::Get().DrawPushButton(this, dc, rect, static_cast<int>(flags));
    dc.SetFont(GetFont());
    dc.SetTextForeground(
        wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
    const wxRect inner = rect.Deflate(3, 1);
    dc.SetClippingRegion(inner);
    // A caption wider than the button keeps its beginning readable.
    const bool fits = dc.GetTextExtent(GetLabelText()).x <= inner.width;
    dc.DrawLabel(GetLabelText(), inner,
                 (fits ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT) | wxALIGN_CENTER_VERTICAL);
}

void CRowButton::OnLeftDown(wxMouseEvent&) {
    m_pressed = true;
    m_hover = true;
    // With the mouse captured, motion and the release still arrive here when the pointer has left
    // the button.
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CRowButton::OnLeftUp(wxMouseEvent& event) {
    // The press is remembered before the flag is cleared, and the capture is given back before the
    // click is sent. A release counts as a click when the press began here and the pointer is
    // still inside.
    const bool was_pressed = m_pressed;
    m_pressed = false;
    if (HasCapture()) ReleaseMouse();
    m_hover = wxRect(GetClientSize()).Contains(event.GetPosition());
    Refresh();
    if (was_pressed && m_hover) Click();
}

void CRowButton::OnMotion(wxMouseEvent& event) {
    if (!m_pressed) return;
    const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
    if (inside != m_hover) {
        m_hover = inside;
        Refresh();
    }
}

void CRowButton::OnEnter(wxMouseEvent&) {
    m_hover = true;
    Refresh();
}

void CRowButton::OnLeave(wxMouseEvent&) {
    m_hover = false;
    Refresh();
}

void CRowButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Capture can be taken away in mid-press, for example by another window. Dropping the press
    // keeps a later release from clicking, and wxWidgets requires a window that captures the mouse
    // to handle this event.
    m_pressed = false;
    Refresh();
}

void CRowButton::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_SPACE:
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            Click();
            break;
        default:
            event.Skip();
    }
}

}  // namespace ui::wx
