/*
 * Checks the toolbar pictures by measuring their pixels, and a real wx toolbar by reading its
 * tooltips back. Measure reduces a picture to a pixel count and two means, which is enough to tell
 * coloured, grey and brighter states apart without reference images. The tooltips are compared
 * with the message table in the current language, so the second test switches the language first
 * and relabels the buttons afterwards. Both tests also save a picture for people to look at.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/toolbar.h>

#include <cmath>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/Toolbar.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/ToolbarImages.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"

namespace ui::wx {
namespace {

struct Stats {
    int opaque = 0;         // pixels with alpha above half
    double saturation = 0;  // mean of max - min channel over opaque pixels
    // Mean of (r + g + b) / 3 over the same pixels, from 0 to 255.
    double brightness = 0;
};

// Transparent pixels are left out, so the background cannot shift the means. GetAlpha needs an
// alpha channel, which the caller has to check first.
Stats Measure(const wxImage& image) {
    Stats stats;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (image.GetAlpha(x, y) < 128) continue;
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            ++stats.opaque;
            // Grey has equal channels and adds 0, while (200, 80, 50) adds 200 - 50 = 150.
            stats.saturation += std::max({r, g, b}) - std::min({r, g, b});
            stats.brightness += (r + g + b) / 3.0;
        }
    }
    // Without an opaque pixel the sums stay 0 and nothing is divided by zero.
    if (stats.opaque > 0) {
        stats.saturation /= stats.opaque;
        stats.brightness /= stats.opaque;
    }
    return stats;
}

TEST(ToolbarImages, SixPictogramsInThreeStates) {
    constexpr int kPixels = kToolbarImageWidth * kToolbarImageHeight;
    for (int i = 0; i < 6; ++i) {
        const wxImage normal = ToolbarBitmap(i, ToolbarImageState::kNormal).ConvertToImage();
        const wxImage disabled = ToolbarBitmap(i, ToolbarImageState::kDisabled).ConvertToImage();
        const wxImage hot = ToolbarBitmap(i, ToolbarImageState::kHot).ConvertToImage();
        for (const wxImage* image : {&normal, &disabled, &hot}) {
            // Fatal checks, because Measure below relies on the alpha channel and the pixel limits
            // rely on the size.
            ASSERT_EQ(image->GetWidth(), 40) << i;
            ASSERT_EQ(image->GetHeight(), 36) << i;
            ASSERT_TRUE(image->HasAlpha()) << i;
        }
        const Stats n = Measure(normal), d = Measure(disabled), h = Measure(hot);
        // 40 x 36 gives 1440 pixels, so a normal picture needs more than 288 and fewer than 1296
        // opaque ones.
        EXPECT_GT(n.opaque, kPixels / 5) << "button " << i << " draws something";
        EXPECT_LT(n.opaque, kPixels * 9 / 10) << "button " << i << " is a pictogram, not a block";
        // A limit of 1 rather than 0 leaves room for channels that differ slightly from rounding.
        EXPECT_LT(d.saturation, 1.0) << "button " << i << " disabled is grey";
        EXPECT_GT(n.saturation, 30.0) << "button " << i << " has colour";
        EXPECT_GT(h.brightness, n.brightness) << "button " << i << " hot is brighter";
    }
    // Pictures have the indexes 0 to 5; the next one gives an invalid bitmap, as does a command
    // without a picture.
    EXPECT_FALSE(ToolbarBitmap(6, ToolbarImageState::kNormal).IsOk());
    EXPECT_TRUE(ToolbarBitmapForCommand(cmd::kRefresh, ToolbarImageState::kHot).IsOk());
    EXPECT_FALSE(ToolbarBitmapForCommand(cmd::kAbout, ToolbarImageState::kHot).IsOk());

    // One picture of all of them, enlarged, for people to look at.
    constexpr int kScale = 3, kGap = 8;
    // Six columns of 120 + 8 and three rows of 108 + 8, plus one closing gap each: 776 x 356.
    wxBitmap sheet(6 * (40 * kScale + kGap) + kGap, 3 * (36 * kScale + kGap) + kGap);
    {
        // The inner block ends the DC's life, which releases the bitmap before it is saved.
        wxMemoryDC dc(sheet);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        for (int i = 0; i < 6; ++i) {
            for (int s = 0; s < 3; ++s) {
                const wxImage image = ToolbarBitmap(i, static_cast<ToolbarImageState>(s))
                                          .ConvertToImage()
                                          .Scale(40 * kScale, 36 * kScale, wxIMAGE_QUALITY_NEAREST);
                // Column 1, row 2 lands at x = 8 + 128 = 136 and y = 8 + 2 * 116 = 240.
                dc.DrawBitmap(wxBitmap(image), kGap + i * (40 * kScale + kGap),
                              kGap + s * (36 * kScale + kGap), true);
            }
        }
    }
    EXPECT_TRUE(sheet.SaveFile(guitest::ScreenshotPath("toolbar-images"), wxBITMAP_TYPE_PNG));
}

TEST(ToolbarImages, ARealToolbarWithToolTips) {
    guitest::UseLanguage(guitest::kEnglish);
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "Quennix(Easy Version)", wxPoint(0, 0), wxSize(520, 120));
    wxToolBar* toolbar = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
    AddToolbarButtons(*toolbar);
    frame->Show();
    SettleWindows();
    ASSERT_EQ(toolbar->GetToolsCount(), 6u);
    for (int command : cmd::kToolbarCommands) {
        // A command's id is also the id of its tooltip message.
        EXPECT_EQ(FromWx(toolbar->GetToolShortHelp(ToWxId(command))),
                  i18n::GetMessage(static_cast<uint32_t>(command)))
            << command;
    }
    // One disabled button puts both looks into the saved picture.
    toolbar->EnableTool(ToWxId(cmd::kUpdate), false);
    SettleWindows();
    SaveWindowPicture(*frame, guitest::ScreenshotPath("toolbar"));

    guitest::UseLanguage(guitest::kChinese);
    RelabelToolbarButtons(*toolbar);
    EXPECT_EQ(FromWx(toolbar->GetToolShortHelp(ToWxId(cmd::kRefresh))),
              i18n::GetMessage(cmd::kRefresh));
    // The comparison above would also pass if both sides had stayed English; this one rules that
    // out.
    EXPECT_NE(FromWx(toolbar->GetToolShortHelp(ToWxId(cmd::kRefresh))), "Refresh");
    guitest::UseLanguage(guitest::kEnglish);
    frame->Destroy();
}

}  // namespace
}  // namespace ui::wx
