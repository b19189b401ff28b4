/*
 * Checks the texts that a device's configuration puts into its row of the device list.
 * ComposeDisplay turns a DeviceInfo and a language into a DisplayPass, which holds column writes
 * and the state of the P2P button, and the tests compare those writes as a whole or one column at
 * a time. DeviceRowTexts, checked last, joins a record and a configuration copy into one row. The
 * language is passed as an argument, so no test here switches the message table.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/ConfigDisplay.h"

namespace ui {
namespace {

using discovery::DeviceInfo;

constexpr int kEn = i18n::kLangEnglish;
constexpr int kZh = i18n::kLangChinese;
constexpr int kTr = i18n::kLangTurkish;

// Sets only the ID and the solution. The other fields keep DeviceInfo's own defaults, which the
// expected "No", "PAL" and empty cells rely on.
DeviceInfo Copy(const char* solution) {
    DeviceInfo d;
    d.ID = "CAM1";
    d.Solution = solution;
    return d;
}

// Returns the first write to the column. `found` tells a skipped column from one written with an
// empty text: a default "hisi" device writes "" to column 18 and does not write column 19.
std::string Cell(const DisplayPass& pass, int column, bool* found = nullptr) {
    for (const auto& cell : pass.cells) {
        if (cell.column == column) {
            if (found != nullptr) *found = true;
            return cell.text;
        }
    }
    if (found != nullptr) *found = false;
    return "<not written>";
}

TEST(ConfigDisplay, ASilentDeviceShowsTheDefaultsInTheDesignedOrder) {
    const DisplayPass pass = ComposeDisplay(Copy("hisi"), kEn);
    // Vectors compare element by element, so the order of the writes counts as well as the texts:
    // 18 comes after 29, and 5 comes last. Column 23 repeats the default profile six times, and
    // the last entry too ends in two blanks.
    const std::vector<CellWrite> expected = {
        {12, "No"},
        {13, "No"},
        {14, "No"},
        {15, "No"},
        {16, "No"},
        {17, "No"},
        {20, ""},
        {21, ""},
        {22, ""},
        {25, "No"},
        {26, "No"},
        {27, "No"},
        {28, "No"},
        {29, "PAL"},
        {18, ""},
        {23,
         "itype:2,level:5,profile:3  itype:2,level:5,profile:3  itype:2,level:5,profile:3  "
         "itype:2,level:5,profile:3  itype:2,level:5,profile:3  itype:2,level:5,profile:3  "},
        {24, ""},
        {9, ""},
        {5, "TI"},
    };
    EXPECT_EQ(pass.cells, expected);
    EXPECT_FALSE(pass.p2p_button);
}

TEST(ConfigDisplay, FlagsAndVideoStandardInEveryLanguage) {
    DeviceInfo c = Copy("hisi");
    c.PtzWiper = 1;
    c.Gps = 7;  // any value but 0 is yes
    // 0 means NTSC. It is not the default, since the untouched device above shows PAL.
    c.LampFrequency = 0;
    c.EthDhcp = 1;
    struct Case {
        int language;
        const char* yes;
        const char* no;
    };
    for (const auto& lang :
         {Case{kEn, "Yes", "No"}, Case{kZh, "是", "否"}, Case{kTr, "Evet", "Hayır"}}) {
        const DisplayPass pass = ComposeDisplay(c, lang.language);
        EXPECT_EQ(Cell(pass, 12), lang.yes) << lang.language;
        EXPECT_EQ(Cell(pass, 13), lang.no) << lang.language;
        EXPECT_EQ(Cell(pass, 16), lang.yes) << lang.language;
        EXPECT_EQ(Cell(pass, 25), lang.yes) << lang.language;
        EXPECT_EQ(Cell(pass, 29), "NTSC") << lang.language;
    }
}

TEST(ConfigDisplay, SensorAndMaxHeight) {
    struct Case {
        const char* solution;
        int sensor_type;
        const char* sensor_name;
        const char* sensor_cell;
        bool height_written;
    };
    // For hisi and vatics the type number is looked up: 2 gives IMX122, 8 gives IMX222, and 9 or
    // -1 gives an empty cell. Grain and mstar show SensorName as it stands, and of these four only
    // they get the maximum height written.
    const std::array cases = {
        Case{"hisi", 2, "ignored", "IMX122", false},
        Case{"vatics", 8, "", "IMX222", false},
        Case{"vatics", 9, "", "", false},
        Case{"vatics", -1, "", "", false},
        Case{"grain", 2, "SC2235", "SC2235", true},
        Case{"mstar", 0, "IMX307", "IMX307", true},
    };
    for (const auto& c : cases) {
        DeviceInfo copy = Copy(c.solution);
        copy.SensorType = c.sensor_type;
        copy.SensorName = c.sensor_name;
        copy.MaxHeight = "1080";
        const DisplayPass pass = ComposeDisplay(copy, kEn);
        EXPECT_EQ(Cell(pass, 18), c.sensor_cell) << c.solution << " " << c.sensor_type;
        bool written = false;
        const std::string height = Cell(pass, 19, &written);
        EXPECT_EQ(written, c.height_written) << c.solution;
        if (written) {
            EXPECT_EQ(height, "1080");
        }
    }
}

TEST(ConfigDisplay, ChannelSummary) {
    struct Case {
        const char* mode;
        int main_size;
        int sub_size;
        const char* text;
    };
    // A main size with a name adds size names in brackets and keeps the digits of the mode: 5 and
    // 7 turn stream1:2,stream2:1 into stream1(1080P):2,stream2(VGA):1. A sub size of -1 or 14
    // leaves stream2 bare. Without a name for the main size the digits are translated instead, 2
    // to D1, 1 to CIF and 0 to QCIF, even when the sub size is a known one.
    const std::array cases = {
        Case{"stream1:2,stream2:1", 5, 7, "stream1(1080P):2,stream2(VGA):1"},
        Case{"stream1,stream2", 5, 7, "stream1(1080P),stream2(VGA)"},
        Case{"stream1,stream2", 3, -1, "stream1(720P),stream2"},
        Case{"stream1,stream2", 3, 14, "stream1(720P),stream2"},
        Case{"stream1:2,stream2:1,stream3:0", -1, 7, "stream1:D1,stream2:CIF,stream3:QCIF"},
        Case{"ch:0;ch:0", 14, -1, "ch:QCIF;ch:QCIF"},
        Case{"", 5, 7, ""},
    };
    for (const auto& c : cases) {
        DeviceInfo copy = Copy("grain");
        copy.Mode = c.mode;
        copy.MainVencSize = c.main_size;
        copy.SubVencSize = c.sub_size;
        EXPECT_EQ(ChannelSummary(copy), c.text) << c.mode << " " << c.main_size;
        EXPECT_EQ(Cell(ComposeDisplay(copy, kEn), 9), c.text);
    }
}

TEST(ConfigDisplay, SolutionSummary) {
    struct Case {
        const char* solution;
        int nxp_type;
        int lens_ircut;
        int language;
        bool written;
        const char* text;
    };
    // The first three solutions give the fixed text TI whatever the two codes are, even 7 and 9.
    // For the others NxpType picks the lens name and LensIrCut the IRCUT text, and a solution
    // other than nxp is put in front in capitals. A 3 in either field drops the write altogether,
    // while an NxpType of -1 still writes the cell, with the lens name empty.
    const std::array cases = {
        Case{"hisi", 0, 0, kEn, true, "TI"},
        Case{"", 7, 9, kEn, true, "TI"},
        Case{"NXP", 0, 0, kEn, true, "TI"},  // the families are named in lower case
        Case{"nxp", 1, 2, kEn, true,
             "NXP_1X_3ZOOM_LENS, Flash=W25Q128, devtype=IPC, IRCUT=Large Len"},
        Case{"nxp", 0, 1, kZh, true, "NXP_1X_NORMAL, Flash=W25Q128, devtype=IPC, IRCUT=小镜头"},
        Case{"grain", 2, 0, kEn, true,
             "[ GRAIN ] ,NXP_1X_10ZOOM_LENS, Flash=W25Q128, devtype=IPC, IRCUT=Not defined"},
        Case{"vatics", 0, 2, kTr, true,
             "[ VATICS ] ,NXP_1X_NORMAL, Flash=W25Q128, devtype=IPC, IRCUT=Büyük Lens"},
        Case{"mstar", 3, 0, kEn, false, ""},
        Case{"nxp", 0, 3, kEn, false, ""},
        Case{"anyka", -1, 0, kEn, true,
             "[ ANYKA ] ,, Flash=W25Q128, devtype=IPC, IRCUT=Not defined"},
    };
    for (const auto& c : cases) {
        DeviceInfo copy = Copy(c.solution);
        copy.NxpType = c.nxp_type;
        copy.LensIrCut = c.lens_ircut;
        copy.Flash = "W25Q128";
        copy.DevType = "IPC";
        bool written = false;
        const std::string text = Cell(ComposeDisplay(copy, c.language), 5, &written);
        EXPECT_EQ(written, c.written) << c.solution << " " << c.nxp_type << " " << c.lens_ircut;
        if (c.written) {
            EXPECT_EQ(text, c.text) << c.solution;
        }
    }
}

TEST(ConfigDisplay, P2pCellAndButton) {
    struct Case {
        const char* id;
        int status;
        int language;
        const char* text;
        const char* caption;
    };
    // The leading blanks belong to the cell text. Cell and button go together: kP2pNoId empties
    // the text, turns the button off and clears its caption, even if P2pId still holds an ID.
    const std::array cases = {
        Case{"DN123", 1, kEn, "             Online (ID = DN123)", "Device QR"},
        Case{"DN123", 0, kEn, "             Offline (ID = DN123)", "Device QR"},
        Case{"DN123", 1, kZh, "             在线 (ID = DN123)", "设备二维码"},
        Case{"DN123", 0, kTr, "             Çevrimdışı (ID = DN123)", "Cihaz QR"},
        // An ID kept from an earlier read is not shown when the last read gave none.
        Case{"DN123", command::kP2pNoId, kEn, "", ""},
        Case{"", command::kP2pNoId, kEn, "", ""},
    };
    for (const auto& c : cases) {
        DeviceInfo copy = Copy("nxp");
        copy.P2pId = c.id;
        copy.P2pStatus = c.status;
        const DisplayPass pass = ComposeDisplay(copy, c.language);
        EXPECT_EQ(Cell(pass, 24), c.text) << c.id << " " << c.status;
        EXPECT_EQ(pass.p2p_button, *c.text != '\0') << c.id << " " << c.status;
        EXPECT_EQ(pass.button_caption, c.caption);
    }
}

TEST(ConfigDisplay, ProfilesFromTheLargestSizeDown) {
    DeviceInfo copy = Copy("hisi");
    // Different numbers for each size code make a swapped entry visible. Code 5 gets 5, 6 and 1,
    // which come out as profile 5, level 6 and itype 1, so the braces run in the opposite order to
    // the text.
    for (int code = 0; code < discovery::kStreamSizeCodes; ++code)
        copy.Streams[static_cast<size_t>(code)] = {code, code + 1, code % 2};
    EXPECT_EQ(ProfileSummary(copy),
              "itype:1,level:6,profile:5  itype:0,level:5,profile:4  "
              "itype:1,level:4,profile:3  itype:0,level:3,profile:2  "
              "itype:1,level:2,profile:1  itype:0,level:1,profile:0  ");
}

TEST(ConfigDisplay, LcdNamesFollowTheLanguage) {
    DeviceInfo copy = Copy("hisi");
    copy.LcdTypeName = "IC ILI9432";  // as the read-out stored it
    copy.LcdLogo = 5;
    // Turkish shows the English logo name, and traditional Chinese shows the same characters as
    // kZh. The stored type name in column 20 is not translated.
    EXPECT_EQ(Cell(ComposeDisplay(copy, kEn), 21), "Police");
    EXPECT_EQ(Cell(ComposeDisplay(copy, kTr), 21), "Police");
    EXPECT_EQ(Cell(ComposeDisplay(copy, kZh), 21), "警用");
    EXPECT_EQ(Cell(ComposeDisplay(copy, i18n::kLangTraditionalChinese), 21), "警用");
    EXPECT_EQ(Cell(ComposeDisplay(copy, kZh), 20), "IC ILI9432");
    copy.LcdLogo = 14;
    EXPECT_EQ(Cell(ComposeDisplay(copy, kEn), 21), "");
}

TEST(ConfigDisplay, RowTextsJoinTheRecordAndTheCopy) {
    DeviceInfo record = Copy("grain");
    record.IP = "192.168.77.130";
    record.WifiIP = "10.0.0.9";
    record.Name = "Roof 1";
    record.VerKernel = "Linux-3.4.43";
    record.VerServer = "V2.1";
    record.RtspPort = "554";
    record.WebPort = "80";
    record.VerWeb = "W1";
    // Copied whole, then only the name is made to differ: column 2 must show "Roof 1", so the name
    // comes from the record. The fields set below exist only in the copy, which columns 9, 18, 19
    // and 22 must therefore draw on.
    DeviceInfo copy = record;
    copy.Name = "stale name in the copy";
    copy.Cpu = "8135S";
    copy.Mode = "stream1,stream2";
    copy.MainVencSize = 5;
    copy.SubVencSize = 7;
    copy.SensorName = "SC2235";
    copy.MaxHeight = "1080";
    const RowTexts texts = DeviceRowTexts(record, copy, kEn, "Succeeded to set PTZ");
    const std::array<std::pair<int, const char*>, 14> expected = {{
        {0, "192.168.77.130"},
        {1, "CAM1"},
        {2, "Roof 1"},
        {3, "Linux-3.4.43"},
        {4, "V2.1"},
        {5, "[ GRAIN ] ,NXP_1X_NORMAL, Flash=, devtype=, IRCUT=Not defined"},
        {6, "554"},
        {7, "80"},
        {8, "W1"},
        {9, "stream1(1080P),stream2(VGA)"},
        {10, "10.0.0.9"},
        {11, "Succeeded to set PTZ"},
        {18, "SC2235"},
        {22, "8135S"},
    }};
    for (const auto& [column, text] : expected)
        EXPECT_EQ(texts[static_cast<size_t>(column)], text) << column;
    EXPECT_EQ(texts[19], "1080");
    EXPECT_EQ(texts[24], "");
}

}  // namespace
}  // namespace ui
