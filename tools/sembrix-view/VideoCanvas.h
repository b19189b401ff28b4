#pragma once
// Paints a view's latest picture, scaled to fit with its aspect kept, on black, and a line
// of text (the view's state) in the middle: alone without a picture, on a band across a
// picture that is no longer live, so a frozen picture never passes for a live one.

#include <wx/window.h>

#include <memory>

#include "common/platform/PostTarget.h"

namespace sembrixview {

class VideoCanvas final : public wxWindow {
public:
    explicit VideoCanvas(wxWindow* parent);

    void ShowPicture(std::shared_ptr<const platform::VideoPicture> picture);
    void ClearPicture();
    void SetCaption(const wxString& caption, bool overPicture);
    bool HasPicture() const { return m_picture != nullptr; }

private:
    void OnPaint(wxPaintEvent& event);

    std::shared_ptr<const platform::VideoPicture> m_picture;
    wxString m_caption;
    bool m_captionOverPicture = false;
};

}  // namespace sembrixview
