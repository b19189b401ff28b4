/*
 * Keeps the latest picture and a caption and draws both in one paint handler. The setters only
 * change this stored state and ask for a repaint, and OnPaint works from the state alone. The
 * picture is shared and read-only, so it is held rather than copied until another replaces it or
 * it is cleared.
 */
#include "tools/sembrix-view/VideoCanvas.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <algorithm>

namespace sembrixview {

VideoCanvas::VideoCanvas(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(320, 180)) {
    // wxAutoBufferedPaintDC requires this style. OnPaint fills the whole area itself, so
    // Refresh(false) can skip the erasing.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(160, 90));
    Bind(wxEVT_PAINT, &VideoCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh(false);
        event.Skip();
    });
}

void VideoCanvas::ShowPicture(std::shared_ptr<const platform::VideoPicture> picture) {
    m_picture = std::move(picture);
    Refresh(false);
}

void VideoCanvas::ClearPicture() {
    m_picture.reset();
    Refresh(false);
}

void VideoCanvas::SetCaption(const wxString& caption, bool overPicture) {
    // ViewPanel::OnTick sets the caption on every run; without this test each run would repaint.
    if (caption == m_caption && overPicture == m_captionOverPicture) return;
    m_caption = caption;
    m_captionOverPicture = overPicture;
    Refresh(false);
}

void VideoCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxSize area = GetClientSize();
    const platform::VideoPicture* picture = m_picture.get();
    if (picture != nullptr && picture->width > 0 && picture->height > 0 &&
        picture->rgb.size() >=
            static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 3) {
        // wxImage only borrows the bytes (static data): the picture stays ours.
        wxImage image(picture->width, picture->height,
                      const_cast<unsigned char*>(picture->rgb.data()), true);
        // The smaller ratio makes both sides fit: 640x480 in 320x180 gives min(0.5, 0.375), so
        // 240x180 drawn 40 pixels from the left.
        const double scale = std::min(static_cast<double>(area.x) / picture->width,
                                      static_cast<double>(area.y) / picture->height);
        const int width = std::max(1, static_cast<int>(picture->width * scale));
        const int height = std::max(1, static_cast<int>(picture->height * scale));
        const wxBitmap bitmap(image.Scale(width, height, wxIMAGE_QUALITY_BILINEAR));
        dc.DrawBitmap(bitmap, (area.x - width) / 2, (area.y - height) / 2);
        if (!m_captionOverPicture) return;
    }
    dc.SetTextForeground(wxColour(220, 220, 220));
    const wxSize text = dc.GetTextExtent(m_caption);
    // Also reached when the stored picture has no size or too few bytes; the band then lies on
    // plain black.
    if (picture != nullptr) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(0, (area.y - text.y) / 2 - 6, area.x, text.y + 12);
    }
    dc.DrawText(m_caption, (area.x - text.x) / 2, (area.y - text.y) / 2);
}

}  // namespace sembrixview
