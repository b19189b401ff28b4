/*
 * Produces a PNG of a window from its own drawn pixels. SaveWindowPicture lets pending painting
 * finish, copies the client area, puts a frame's tool bar above it and then a drawn title strip
 * above both. Each step returns a new wxImage that the next one takes as input.
 */
#include "lorvex/ui/wx/ScreenCapture.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "lorvex/ui/wx/WxText.h"

namespace ui::wx {

wxImage CaptureClientArea(wxWindow& window) {
    const wxSize size = window.GetClientSize();
    wxBitmap bitmap(size);
    {
        // The inner block destroys the memory DC before the conversion, because a bitmap must not
        // be read while it is still selected into a DC. The other drawing functions here use the
        // same block.
        wxClientDC source(&window);
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    return bitmap.ConvertToImage();
}

wxImage WithTitleStrip(const wxImage& client, const wxString& title) {
    wxBitmap measure(1, 1);
    wxMemoryDC probe(measure);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    probe.SetFont(font);
    // An empty title has no height, so sample letters are measured instead and the strip keeps its
    // normal height.
    const wxSize text = probe.GetTextExtent(title.empty() ? wxString("Ag") : title);
    // Leaves 6 pixels above and below the text: 16 high text gives a strip of 28 and is drawn at y
    // = 6. The 24 added to the width below are 12 on each side, so a long title widens the picture
    // rather than being cut.
    const int strip = text.y + 12;
    const int width = std::max(client.GetWidth(), text.x + 24);
    wxBitmap bitmap(width, client.GetHeight() + strip);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)));
        dc.Clear();
        dc.SetBrush(wxBrush(wxColour(0x3C, 0x3C, 0x3C)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, width, strip);
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(title, 12, (strip - text.y) / 2);
        dc.DrawBitmap(wxBitmap(client), 0, strip);
    }
    return bitmap.ConvertToImage();
}

namespace {

// The wider image sets the width; the area beside the narrower one keeps the background colour.
wxImage Stacked(const wxImage& top, const wxImage& bottom) {
    wxBitmap bitmap(std::max(top.GetWidth(), bottom.GetWidth()),
                    top.GetHeight() + bottom.GetHeight());
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)));
        dc.Clear();
        dc.DrawBitmap(wxBitmap(top), 0, 0);
        dc.DrawBitmap(wxBitmap(bottom), 0, top.GetHeight());
    }
    return bitmap.ConvertToImage();
}

}  // namespace

bool SaveWindowPicture(wxWindow& window, const std::string& png_path) {
    SettleWindows();
    wxImage picture = CaptureClientArea(window);
    // A frame's tool bar lies outside its client area.
    if (auto* frame = dynamic_cast<wxFrame*>(&window);
        frame != nullptr && frame->GetToolBar() != nullptr) {
        // This must come before the title strip, so that the title ends up above the tool bar.
        picture = Stacked(CaptureClientArea(*frame->GetToolBar()), picture);
    }
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(&window))
        picture = WithTitleStrip(picture, top->GetTitle());
    return picture.SaveFile(ToWx(png_path), wxBITMAP_TYPE_PNG);
}

// Each pass handles pending events, then waits 15 ms so that work they set off can arrive for the
// next pass. Passing true to Yield makes a nested call return quietly instead of raising an
// assertion.
void SettleWindows(int passes) {
    for (int i = 0; i < passes; ++i) {
        if (wxTheApp != nullptr) wxTheApp->Yield(true);
        wxMilliSleep(15);
    }
}

}  // namespace ui::wx
