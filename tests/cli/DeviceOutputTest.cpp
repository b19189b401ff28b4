/*
 * Pins the exact text that device lists take as a table, CSV or JSON, and the escaping beneath it.
 * Fleet() supplies one wired device and one sparse device with a broken name, and tests pass them,
 * or altered copies, to the formatters. Table cells are escaped and padded by display width, CSV
 * keeps control characters unless its second argument asks for escaping, and bytes that are not
 * UTF-8 become U+FFFD.
 */
#include <gtest/gtest.h>

#include "lorvex/cli/DeviceOutput.h"

namespace cli {
namespace {

std::vector<discovery::DeviceInfo> Fleet() {
    discovery::DeviceInfo a;
    a.ID = "CAM0001";
    a.IP = "192.168.1.9";
    a.Address = a.IP;
    a.Name = "北门";
    a.VerKernel = "3.4.35";
    a.VerServer = "V2.1.0";
    a.VerWeb = "1.0";
    a.RtspPort = "554";
    a.WebPort = "80";
    a.Solution = "grain";
    a.NetType = "0";
    discovery::DeviceInfo b;
    b.ID = "W2";
    b.IP = "10.0.0.3";
    b.WifiIP = "10.0.0.3";
    b.Address = b.IP;
    // 0xFF cannot occur in UTF-8, so the formatters have to replace it.
    b.Name = "bad\xFF";
    b.NetType = "2";
    return {a, b};
}

TEST(DeviceOutput, TextTableAlignsAnyColumnsAndEscapesCells) {
    // 北门 is six bytes but four cells wide, so it needs only the two-space gap, as does X\nY, whose
    // line feed grows to two characters. An empty last cell leaves no trailing blanks.
    EXPECT_EQ(FormatTextTable({"ID", "CPU", "P2P"}, {{"北门", "8135S", ""}, {"X\nY", "", "ok"}}),
              "ID    CPU    P2P\n"
              "北门  8135S\n"
              "X\\nY         ok\n");
}

TEST(DeviceOutput, CsvHasTheTableColumnsWithTextsAsReceived) {
    auto fleet = Fleet();
    // CSV quotes this field, doubles its inner quotes and keeps the line feed and escape byte as
    // they are.
    fleet[0].Name = "Gate, \"north\"\n\x1b[2J";
    EXPECT_EQ(
        FormatDeviceCsv(fleet),
        "IP,ID,Name,Kernel,Platform,WebVer,RTSP,WEB,WiFi IP,Solution,NetType\r\n"
        "192.168.1.9,CAM0001,\"Gate, \"\"north\"\"\n\x1b[2J\",3.4.35,V2.1.0,1.0,554,80,,grain,0\r\n"
        "10.0.0.3,W2,bad\uFFFD,,,,,,10.0.0.3,,2\r\n");
    // On a terminal the texts are escaped as in the table, so nothing reaches it as a control.
    EXPECT_EQ(FormatDeviceCsv({fleet[0]}, true).find('\x1b'), std::string::npos);
    EXPECT_NE(FormatDeviceCsv({fleet[0]}, true).find("\\n\\x1b[2J"), std::string::npos);
}

TEST(DeviceOutput, TableIsAlignedForWideCharacters) {
    EXPECT_EQ(
        FormatDeviceTable(Fleet()),
        "IP           ID       Name  Kernel  Platform  WebVer  RTSP  WEB  WiFi IP   Solution  "
        "NetType\n"
        "192.168.1.9  CAM0001  北门  3.4.35  V2.1.0    1.0     554   80             grain     0\n"
        "10.0.0.3     W2       bad\uFFFD                                       10.0.0.3            "
        "2\n");
    // With no devices the header is still printed, each column as wide as its title.
    EXPECT_EQ(FormatDeviceTable({}),
              "IP  ID  Name  Kernel  Platform  WebVer  RTSP  WEB  WiFi IP  Solution  NetType\n");
}

TEST(DeviceOutput, ControlCharactersAndBadUtf8AreEscaped) {
    struct Case {
        std::string text;
        std::string replaced;  // InvalidUtf8::kReplace
        std::string hex;       // InvalidUtf8::kHex
    };
    // Some literals are split because a hex escape takes in every hex digit after it: \x9B31 would
    // be read as one number. Invalid input gives one mark per byte, so ED A0 80 yields three,
    // while a genuine U+FFFD passes unchanged.
    const std::vector<Case> cases = {
        {"plain Kapı 北门 😀", "plain Kapı 北门 😀", "plain Kapı 北门 😀"},
        {"a\nb\r\tc", "a\\nb\\r\\tc", "a\\nb\\r\\tc"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f", "\\x1b[2J\\x07\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        // C1 as UTF-8 (U+0085, U+009B); a lone C1 byte is invalid UTF-8.
        {"\xC2\x85\xC2\x9B", "\\u0085\\u009b", "\\u0085\\u009b"},
        {"\x9B"
         "31m",
         "\uFFFD"
         "31m",
         "\\x9b"
         "31m"},
        {"bad\xFF", "bad\uFFFD", "bad\\xff"},
        // Overlong, surrogate, above U+10FFFF, cut short.
        {"\xC0\xAF", "\uFFFD\uFFFD", "\\xc0\\xaf"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "\\xf4\\x90\\x80\\x80"},
        {"end\xE5\x8C", "end\uFFFD\uFFFD", "end\\xe5\\x8c"},
        {"\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "\uFFFD\U0010FFFF", "\uFFFD\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeForTerminal(c.text), c.replaced) << testing::PrintToString(c.text);
        EXPECT_EQ(EscapeForTerminal(c.text, InvalidUtf8::kHex), c.hex)
            << testing::PrintToString(c.text);
    }
}

// A line feed in a device text once started a new row that looked like another device.
TEST(DeviceOutput, DeviceTextsCannotForgeRowsOrReachTheTerminal) {
    discovery::DeviceInfo evil;
    evil.IP = "10.0.0.5";
    evil.ID = "E\x1b[2J";
    evil.Name = "x\n10.0.0.66  FAKE";
    evil.VerServer =
        "\xC2\x9B"
        "31m";
    // The ID column is sized after escaping: the five received characters of the ID print as
    // eight.
    const std::string table = FormatDeviceTable({evil});
    EXPECT_EQ(table,
              "IP        ID        Name                Kernel  Platform   WebVer  RTSP  WEB  "
              "WiFi IP  Solution  NetType\n"
              "10.0.0.5  E\\x1b[2J  x\\n10.0.0.66  FAKE          \\u009b31m\n");
}

TEST(DeviceOutput, JsonUsesFieldNamesAndSurvivesBadUtf8) {
    const std::string json = FormatDeviceJson(Fleet());
    EXPECT_NE(json.find("\"ID\": \"CAM0001\""), std::string::npos);
    EXPECT_NE(json.find("\"WifiIP\": \"10.0.0.3\""), std::string::npos);
    // EF BF BD is U+FFFD in UTF-8, put in place of the 0xFF byte.
    EXPECT_NE(json.find("\"Name\": \"bad\xEF\xBF\xBD\""), std::string::npos);
    EXPECT_EQ(FormatDeviceJson({}), "[]\n");
}

}  // namespace
}  // namespace cli
