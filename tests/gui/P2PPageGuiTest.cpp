// The P2P window (dialog 173): the page of a device as wx's HTML window renders it, read
// back from a screenshot by an independent decoder.

#include <gtest/gtest.h>
#include <wx/button.h>

#include <string>

#include "common/platform/Process.h"
#include "lorvex/qr/P2PPage.h"
#include "lorvex/ui/wx/CP2PPageDlg.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/WxText.h"
#include "tests/gui/GuiSupport.h"
#include "tests/support/Sandbox.h"

namespace ui::wx {
namespace {

constexpr const char* kP2pId = "DN-G756-8F3A21";

class P2PPageGuiTest : public ::testing::TestWithParam<guitest::Language> {
protected:
    // Runs after a failed or skipped test as well, so the next one starts in English.
    void TearDown() override { guitest::UseLanguage(guitest::kEnglish); }

    // Writes the page for kP2pId into the sandbox and returns its path. A failed write is recorded
    // with EXPECT and gives an empty path, because ASSERT needs a function that returns void.
    std::string WritePage() {
        ::testing::internal::CaptureStdout();  // the encoder reports the symbol size
        const std::string body = qr::BuildP2PQrBody(kP2pId, sandbox.Path());
        ::testing::internal::GetCapturedStdout();
        const auto page = qr::WriteHtmlPage(body, sandbox.Path());
        EXPECT_TRUE(page.has_value());
        return page ? page->string() : std::string();
    }

    // gtest creates a new fixture object for each test, so no test sees the page of another.
    testsupport::Sandbox sandbox;
};

TEST_P(P2PPageGuiTest, ThePageShowsTheIdAndAQrCodeThatDecodesBackToIt) {
    const guitest::Language language = GetParam();
    // The layout check and the picture need real glyphs. The button test below compares strings
    // only and therefore runs without the font.
    if (language.lcid == guitest::kChinese.lcid && !guitest::HasChineseFont())
        GTEST_SKIP() << "no font for Chinese (fc-list :lang=zh is empty)";
    guitest::UseLanguage(language);
    const std::string page = WritePage();
    auto* dialog = new CP2PPageDlg(nullptr, page);
    dialog->Show();
    // The condition is never true, so events are handled until the limit is used up, which gives
    // the dialog time to paint before it is measured and captured.
    guitest::RunEventsUntil([] { return false; }, 300);

    EXPECT_EQ(FromWx(dialog->GetTitle()), "P2P") << "the caption is the same in every language";
    // ADD_FAILURE does not end the test, so one run lists all layout problems.
    for (const std::string& problem : guitest::LayoutProblems(*dialog))
        ADD_FAILURE() << language.name << ": " << problem;
    EXPECT_NE(FromWx(dialog->Page()->ToText()).find(kP2pId), std::string::npos)
        << FromWx(dialog->Page()->ToText());
    for (const int id :
         {CP2PPageDlg::kPrintButton, CP2PPageDlg::kSettingButton, CP2PPageDlg::kPreviewButton}) {
        ASSERT_NE(dialog->FindWindow(id), nullptr) << id;
    }
    EXPECT_EQ(dialog->FindWindow(wxID_OK), nullptr) << "the close box ends the dialog";

    // English keeps the plain name "dialog-173" and the others add a dash and the language name,
    // so the runs do not overwrite each other's picture.
    const std::string name = std::string("dialog-173") +
                             (language.lcid == guitest::kEnglish.lcid ? "" : "-") +
                             (language.lcid == guitest::kEnglish.lcid ? "" : language.name);
    const std::string shot = guitest::ScreenshotPath(name);
    ASSERT_TRUE(SaveWindowPicture(*dialog, shot));
    // Comes before the skip below, which returns from the test. The decoder works on the saved
    // picture and no longer needs the window.
    dialog->Destroy();

    // The checks above have already counted by now; only the decoding is left out.
    if (std::string(LORVEX_ZBARIMG).empty()) GTEST_SKIP() << "zbarimg not installed";
    platform::ProcessOptions options;
    options.wait = true;
    options.capture_output = true;
    options.timeout_ms = 20'000;
    const auto decoded =
        platform::StartProcess({LORVEX_ZBARIMG, "--quiet", "--raw", shot}, options);
    ASSERT_EQ(decoded.exit_code, 0) << "no symbol found in " << shot << ": " << decoded.output;
    // Standard error comes along (the decoder's complaints about a missing D-Bus): the
    // symbol's text is a line of its own.
    EXPECT_NE(("\n" + decoded.output).find("\n" + std::string(kP2pId) + "\n"), std::string::npos)
        << decoded.output;
}

TEST_P(P2PPageGuiTest, ButtonsCarryTheLanguagesTexts) {
    const guitest::Language language = GetParam();
    guitest::UseLanguage(language);
    // Not shown, so it can live on the stack and goes away at the end of the test.
    CP2PPageDlg dialog(nullptr, WritePage());
    const char* expected[3][3] = {{"Print", "Setting", "Preview"},
                                  {"打印", "页面设置", "打印预览"},
                                  {"Yazdır", "Sayfa Ayarı", "Önizleme"}};
    // Picks the row of the table above: Chinese is 1, Turkish is 2, and English falls through to
    // 0.
    const int row = language.lcid == guitest::kChinese.lcid   ? 1
                    : language.lcid == guitest::kTurkish.lcid ? 2
                                                              : 0;
    // Same order as the columns of the table, since one index walks both.
    const int ids[3] = {CP2PPageDlg::kPrintButton, CP2PPageDlg::kSettingButton,
                        CP2PPageDlg::kPreviewButton};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FromWx(dialog.FindWindow(ids[i])->GetLabel()), expected[row][i]) << ids[i];
}

// The language name becomes the suffix of the test name, so it must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Languages, P2PPageGuiTest,
                         ::testing::Values(guitest::kEnglish, guitest::kChinese, guitest::kTurkish),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ui::wx
