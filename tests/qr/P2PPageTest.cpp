// The P2P page: its body and template, the image beside it, and a P2P ID that carries markup.

#include <gtest/gtest.h>

#include <string>

#include "lorvex/qr/P2PPage.h"
#include "lorvex/qr/QrBmp.h"
#include "tests/support/Sandbox.h"

namespace qr {
namespace {

// Each test gets its own sandbox folder, where the page and its image are written under fixed
// names.
class P2PPageTest : public ::testing::Test {
protected:
    testsupport::Sandbox sandbox;

    // Builds the body with standard output captured and dropped, so that anything printed while
    // the image is made stays out of the test log.
    std::string Body(std::string_view id) {
        ::testing::internal::CaptureStdout();
        std::string body = BuildP2PQrBody(id, sandbox.Path());
        ::testing::internal::GetCapturedStdout();
        return body;
    }
};

TEST_F(P2PPageTest, BodyAndImageOfAnId) {
    const std::string id = "VSTC-123456-ABCDE";
    EXPECT_EQ(Body(id),
              " &nbsp &nbsp P2P ID:VSTC-123456-ABCDE<br>&nbsp;&nbsp;&nbsp;&nbsp;QR Code:<br><br> "
              "&nbsp &nbsp "
              "<img src=\"tmp.bmp\" width=\"200\" height=\"200\" "
              "style=\"width:200px;height:200px;\"/>");
    EXPECT_EQ(sandbox.Read("tmp.bmp"), RenderQrBmp(*QrCode::Encode(id)));
}

TEST_F(P2PPageTest, MarkupInTheIdIsShownNotRun) {
    // Holds the five characters that must be escaped, and %s%n, which must come through unchanged
    // and so must never reach a formatting call.
    const std::string id = "<script>alert(\"x\")</script><img src=x onerror='y'>&%s%n";
    const std::string body = Body(id);
    EXPECT_EQ(body.find("<script"), std::string::npos) << body;
    // The page has an image tag of its own, but there a quote follows src=, so this search can
    // match only the tag from the ID.
    EXPECT_EQ(body.find("<img src=x"), std::string::npos) << body;
    EXPECT_NE(body.find("P2P ID:&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&lt;img src=x "
                        "onerror=&#39;y&#39;&gt;"
                        "&amp;%s%n<br>"),
              std::string::npos)
        << body;
    // The QR code holds the ID as the device gave it.
    EXPECT_EQ(sandbox.Read("tmp.bmp"), RenderQrBmp(*QrCode::Encode(id)));
}

TEST_F(P2PPageTest, AnIdThatCannotBeEncodedLeavesNoEarlierImage) {
    // Leaves a valid image behind for the next call to deal with.
    Body("VSTC-000001-AAAAA");
    ASSERT_TRUE(std::filesystem::exists(sandbox / "tmp.bmp"));
    // 3,000 lower-case letters exceed the 2,331 bytes that the largest version holds in 8-bit
    // mode. The body still refers to tmp.bmp, so an image left from before would show another
    // device's code beside this ID.
    const std::string body = Body(std::string(3000, 'x'));
    EXPECT_NE(body.find("<img src=\"tmp.bmp\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(sandbox / "tmp.bmp"));
}

TEST_F(P2PPageTest, PageTemplate) {
    EXPECT_EQ(BuildHtmlPage("BODY"),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
              "<title> New Document </title><meta name=\"Generator\" content=\"Lorvex\">"
              "<meta name=\"Author\" content=\"\"><meta name=\"Keywords\" content=\"\">"
              "<meta name=\"Description\" content=\"\"></head><body>BODY</body></html>");
    // A body is placed as it is, never read as a format.
    EXPECT_NE(BuildHtmlPage("100%s %d").find("<body>100%s %d</body>"), std::string::npos);
}

TEST_F(P2PPageTest, WritesThePageFile) {
    EXPECT_EQ(WriteHtmlPage("first", sandbox.Path()), sandbox / "tmp.html");
    EXPECT_EQ(sandbox.Read("tmp.html"), BuildHtmlPage("first"));
    // The second page replaces the first completely; nothing is appended to the file.
    ASSERT_TRUE(WriteHtmlPage("second", sandbox.Path()));
    EXPECT_EQ(sandbox.Read("tmp.html"), BuildHtmlPage("second"));
    // The folder does not exist and is not created: the result then tests as false instead of
    // holding the page's path.
    EXPECT_FALSE(WriteHtmlPage("third", sandbox / "missing"));
}

TEST(HtmlEscape, SpecialCharacters) {
    EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    // An ID of letters, digits and hyphens is unchanged by escaping.
    EXPECT_EQ(HtmlEscape("VSTC-123456-ABCDE"), "VSTC-123456-ABCDE");
    // Bytes of multi-byte UTF-8 characters pass through untouched; the page declares utf-8, so
    // they need no entities.
    EXPECT_EQ(HtmlEscape("设备"), "设备");
}

}  // namespace
}  // namespace qr
