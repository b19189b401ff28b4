/*
 * Feeds ReadDeviceConfig a scripted device and checks two things: the sentences it asks, in order,
 * and what the replies do to a DeviceInfo. A test fills FakeDevice::replies, builds a copy with
 * Device, runs the read through Query, and then compares the copy's fields or the asked list.
 * Fields are often set to a marker first, so that "kept" and "written" can be told apart. The last
 * test needs no device: it looks up names by code and language in the name tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/command/NameTables.h"

namespace command {
namespace {

using discovery::DeviceInfo;

// Answers from a table of replies (a sentence without an entry gets no reply) and records
// what was asked, in order.
struct FakeDevice {
    // The key is the whole sentence with its options, so "veprofile -act list -vesize 0" and the
    // same sentence with 5 are two entries. A sentence that differs by one space finds nothing.
    std::map<std::string, std::string> replies;
    // Repeats stay as separate entries, which lets a test see that mstar asks for its boot
    // arguments twice.
    std::vector<std::string> asked;

    // The callable holds a pointer to this object, so the FakeDevice must outlive it and stay
    // where it is. The sentence is recorded before the lookup, so unanswered questions show up in
    // asked too.
    ConfigQuery Query() {
        return [this](const std::string& sentence) -> std::optional<std::string> {
            asked.push_back(sentence);
            const auto it = replies.find(sentence);
            if (it == replies.end()) return std::nullopt;
            return it->second;
        };
    }
};

// The ID must not be empty, since ReadDeviceConfig refuses a copy without one. The solution
// decides which family's queries are asked; other fields keep their defaults.
DeviceInfo Device(const char* solution) {
    DeviceInfo d;
    d.ID = "CAM1";
    d.Solution = solution;
    return d;
}

// No replies are scripted, so the full sequences below also show that an unanswered question does
// not end the read.
TEST(ConfigReadout, AsksEachFamilyItsQueriesInOrder) {
    // These four close the sequence for each family in the table. The last is asked here because
    // P2pQueried is not yet set on a new copy.
    const std::vector<std::string> tail = {"ethcfg -act list", "audiocfg -act list",
                                           "vicfg -act list", "danalecfg -act list"};
    // Takes the head by value and appends to that copy, so tail stays unchanged for the next case.
    auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* solution;
        // -1 stands for sizes not read yet. With it, grain and anyka ask "devvecfg -act list";
        // mstar with 5 and nxp with 2 leave that question out. The vatics case has -1 too but its
        // sequence has no such question.
        int main_size;
        std::vector<std::string> expected;
    };
    const std::array cases = {
        Case{"vatics", -1,
             with_tail({"equipcfg -act list", "bootargs -act list", "veprofile -act list -vesize 0",
                        "veprofile -act list -vesize 1", "veprofile -act list -vesize 2",
                        "veprofile -act list -vesize 3", "veprofile -act list -vesize 4",
                        "veprofile -act list -vesize 5"})},
        Case{"grain", -1,
             with_tail({"sysctrl -act list", "bootargs -act list", "devvecfg -act list",
                        "capability -act list", "version -act list"})},
        // Sizes once learned are not asked again; mstar reads its CPU from the boot arguments.
        Case{"mstar", 5,
             with_tail({"bootargs -act list", "bootargs -act list", "capability -act list",
                        "version -act list"})},
        Case{"anyka", -1,
             with_tail({"bootargs -act list", "devvecfg -act list", "capability -act list",
                        "version -act list"})},
        Case{"nxp", 2,
             with_tail({"bootargs -act list", "capability -act list", "version -act list"})},
    };
    for (const auto& c : cases) {
        // A new device for each case, so asked starts empty and the comparison covers one read.
        FakeDevice device;
        DeviceInfo copy = Device(c.solution);
        copy.MainVencSize = c.main_size;
        EXPECT_TRUE(ReadDeviceConfig(copy, device.Query(), NameLanguage::kEnglish)) << c.solution;
        EXPECT_EQ(device.asked, c.expected) << c.solution;
        // The mark is set although danalecfg got no reply here: it records that the question was
        // asked, not that it was answered.
        EXPECT_EQ(copy.P2pQueried, 1) << c.solution;
        EXPECT_EQ(copy.ConfigDone, 0) << c.solution << ": the display step sets it";
    }
}

// The first two copies are refused before a single sentence goes out. The third is read as usual,
// but without the P2P question.
TEST(ConfigReadout, SkipsADoneCopyAnEmptyIdAndAnAskedP2pState) {
    FakeDevice device;
    DeviceInfo done = Device("nxp");
    done.ConfigDone = 1;
    EXPECT_FALSE(ReadDeviceConfig(done, device.Query(), NameLanguage::kEnglish));
    DeviceInfo unnamed = Device("nxp");
    unnamed.ID.clear();
    EXPECT_FALSE(ReadDeviceConfig(unnamed, device.Query(), NameLanguage::kEnglish));
    // Both refused reads shared this device, so one empty list covers them both.
    EXPECT_TRUE(device.asked.empty());

    DeviceInfo asked = Device("nxp");
    asked.P2pQueried = 1;
    asked.P2pId = "KEEP";
    asked.P2pStatus = 1;
    EXPECT_TRUE(ReadDeviceConfig(asked, device.Query(), NameLanguage::kEnglish));
    // danalecfg closes the nxp sequence when it is asked, so checking the last sentence is enough
    // to see that it was left out.
    EXPECT_NE(device.asked.back(), "danalecfg -act list");
    EXPECT_EQ(asked.P2pId, "KEEP");
    EXPECT_EQ(asked.P2pStatus, 1);
}

// Cpu starts as "OLD", which tells a family that writes the field from one that leaves it. anyka
// and ingenic get a fixed name without a reply, grain goes by the clock in the sysctrl reply,
// mstar by cpu= in the boot arguments, and nxp and vatics keep what was there.
TEST(ConfigReadout, CpuByFamily) {
    struct Case {
        const char* solution;
        const char* sysctrl;   // nullptr: no reply
        const char* bootargs;  // nullptr: no reply
        const char* cpu;
    };
    // For grain, 439 and 756 give 8135S and 850 gives 8136S, while 700, 800, 900 and a blank
    // number leave the old value. For mstar an answer with a blank or absent cpu= gives 313E, but
    // no answer at all keeps the old value.
    const std::array cases = {
        Case{"grain", "[Success]Clock_Info#CPU-756#DDR-400#time=1;", "", "8135S"},
        Case{"grain", "Clock_Info#CPU-439#", "", "8135S"},
        Case{"grain", "Clock_Info#CPU-850#", "", "8136S"},
        Case{"grain", "Clock_Info#CPU-900#", "", "OLD"},
        Case{"grain", "Clock_Info#CPU-700#", "", "OLD"},
        Case{"grain", "Clock_Info#CPU-800#", "", "OLD"},
        Case{"grain", "Clock_Info#CPU-#", "", "OLD"},
        Case{"grain", "no clock here", "", "OLD"},
        Case{"grain", nullptr, "", "OLD"},
        Case{"anyka", nullptr, nullptr, "3918E"},
        Case{"ingenic", nullptr, nullptr, "T20"},
        Case{"mstar", nullptr, "[Success]maxheight=1080;sensor=IMX307;", "313E"},
        Case{"mstar", nullptr, "[Success]cpu=;maxheight=1080;", "313E"},
        Case{"mstar", nullptr, "[Success]cpu=SSC335;maxheight=1080;", "SSC335"},
        Case{"mstar", nullptr, nullptr, "OLD"},
        Case{"nxp", "Clock_Info#CPU-756#", "[Success]cpu=X;", "OLD"},
        Case{"vatics", "Clock_Info#CPU-756#", "[Success]cpu=X;", "OLD"},
    };
    for (const auto& c : cases) {
        FakeDevice device;
        // A nullptr adds no entry, so the query yields nullopt. An empty string would be an entry,
        // that is, a reply without text, which is a different case.
        if (c.sysctrl != nullptr) device.replies["sysctrl -act list"] = c.sysctrl;
        if (c.bootargs != nullptr) device.replies["bootargs -act list"] = c.bootargs;
        DeviceInfo copy = Device(c.solution);
        copy.Cpu = "OLD";
        // The return value is ignored on purpose: the table is about Cpu, and a silent device
        // still counts as read.
        ReadDeviceConfig(copy, device.Query(), NameLanguage::kEnglish);
        EXPECT_EQ(copy.Cpu, c.cpu) << c.solution << " " << (c.sysctrl ? c.sysctrl : "-") << " "
                                   << (c.bootargs ? c.bootargs : "-");
    }
}

// hisi is asked for equipment and for six encoder profiles, but not for capability, version or
// encoder sizes.
TEST(ConfigReadout, ReadsEveryGroupOfADeviceOfNoSocFamily) {
    FakeDevice device;
    // Among the profiles, 0 and 5 have replies and 1 to 4 have none, so one read covers both a
    // filled entry and a kept one.
    device.replies = {
        {"equipcfg -act list",
         "[Success]PTZWIPER=1;IRCUT=1;IRLIGHT=0;IRCOLOR=1;ALARMHOST=1;GPS=1;"},
        {"bootargs -act list",
         "[Success]cpu=;maxheight=960;flash=MX25L;sensor=2;lcdlogo=7;lcd_type=1;lensIRCut=2;"},
        {"veprofile -act list -vesize 0", "[Success]vesize=0;profile=1;level=30;bIDREnable=0;"},
        {"veprofile -act list -vesize 5", "[Success]vesize=5;profile=2;level=35;bIDREnable=1;"},
        {"ethcfg -act list",
         "[Success]ethip=1.2.3.4;ethmask=255.0.0.0;ethgw=1.0.0.1;ethdhcp=1;"
         "ipadaen=1;"},
        {"audiocfg -act list", "[Success]inenable=1;inputtype=0;"},
        {"vicfg -act list", "[Success]lampfrequency=0;"},
        {"danalecfg -act list", "[Success]danale_id=DN123;status=1;enable=1;"},
    };
    DeviceInfo copy = Device("hisi");
    EXPECT_TRUE(ReadDeviceConfig(copy, device.Query(), NameLanguage::kEnglish));
    EXPECT_EQ(copy.PtzWiper, 1);
    EXPECT_EQ(copy.IrCut, 1);
    EXPECT_EQ(copy.IrLight, 0);
    EXPECT_EQ(copy.IrColor, 1);
    EXPECT_EQ(copy.AlarmHost, 1);
    EXPECT_EQ(copy.Gps, 1);
    EXPECT_EQ(copy.MaxHeight, "960");
    EXPECT_EQ(copy.Flash, "MX25L");
    EXPECT_EQ(copy.SensorType, 2);
    EXPECT_EQ(copy.SensorName, "") << "a number for devices of no SoC family";
    EXPECT_EQ(copy.LensIrCut, 0) << "read for SoC families only";
    EXPECT_EQ(copy.LcdLogo, 7);
    EXPECT_EQ(copy.LcdTypeName, "IC ILI9432");
    // The middle number is an index into the levels, not the level: level=30 becomes 2, counting
    // 10 as 0 and 20 as 1.
    EXPECT_EQ(copy.Streams[0], (discovery::StreamProfile{1, 2, 0}));
    EXPECT_EQ(copy.Streams[5], (discovery::StreamProfile{2, 0, 1})) << "level 35 is index 0";
    EXPECT_EQ(copy.Streams[3], discovery::StreamProfile{}) << "no reply keeps the entry";
    EXPECT_EQ(copy.EthDhcp, 1);
    EXPECT_EQ(copy.IpAdaptive, 1);
    EXPECT_EQ(copy.AudioIn, 1);
    EXPECT_EQ(copy.LampFrequency, 0);
    EXPECT_EQ(copy.P2pId, "DN123");
    EXPECT_EQ(copy.P2pStatus, 1);
    EXPECT_EQ(copy.MainVencSize, -1) << "encoder sizes are read for SoC families only";
}

// The same groups for a SoC family: the clock gives the CPU, the sensor is stored as text instead
// of a number, and sizes, capability and version are read in place of equipment and profiles.
TEST(ConfigReadout, ReadsEveryGroupOfASocDevice) {
    FakeDevice device;
    // The encoder list needs the "#" after its second record, otherwise the parse fails before the
    // sub stream's size is taken.
    device.replies = {
        {"sysctrl -act list", "[Success]Clock_Info#CPU-850#DDR-400#"},
        {"bootargs -act list",
         "[Success]cpu=x;maxheight=1080;flash=W25Q128;sensor=SC2235;"
         "lcdlogo=0;lcd_type=5;lensIRCut=1;"},
        {"devvecfg -act list", "[Success]id=0;enable=1;vencsize=5;#id=1;enable=1;vencsize=7;#"},
        {"capability -act list", "[Success]nxptype=2;ptz=1;"},
        {"version -act list", "[Success]devname=Gate;devtype=IPC-B;softver=V1;"},
        {"danalecfg -act list", "[Success]danale_id=;status=1;enable=0;"},
    };
    DeviceInfo copy = Device("grain");
    // Both fields are set beforehand because they end differently: the P2P ID must survive an
    // empty reply, while the LCD name must be cleared by lcd_type=5.
    copy.P2pId = "EARLIER";
    copy.LcdTypeName = "SSD2119";
    EXPECT_TRUE(ReadDeviceConfig(copy, device.Query(), NameLanguage::kChinese));
    EXPECT_EQ(copy.Cpu, "8136S");
    EXPECT_EQ(copy.SensorName, "SC2235");
    EXPECT_EQ(copy.SensorType, 0);
    EXPECT_EQ(copy.LensIrCut, 1);
    EXPECT_EQ(copy.MaxHeight, "1080");
    EXPECT_EQ(copy.LcdTypeName, "") << "types of 3 and more have no name";
    EXPECT_EQ(copy.MainVencSize, 5);
    EXPECT_EQ(copy.SubVencSize, 7);
    EXPECT_EQ(copy.NxpType, 2);
    EXPECT_EQ(copy.Ptz, 1);
    EXPECT_EQ(copy.DevType, "IPC-B");
    EXPECT_EQ(copy.PtzWiper, 0) << "SoC families are not asked for equipment";
    // An empty P2P ID: no ID to show, the one read before is kept, not asked again.
    EXPECT_EQ(copy.P2pStatus, kP2pNoId);
    EXPECT_EQ(copy.P2pId, "EARLIER");
    EXPECT_EQ(copy.P2pQueried, 1);
    // Emptied so that the counts below concern the second read alone.
    device.asked.clear();
    // The copy can be read again because ConfigDone is still 0. P2pQueried is 1 and MainVencSize
    // is 5 by now, so neither question is repeated.
    EXPECT_TRUE(ReadDeviceConfig(copy, device.Query(), NameLanguage::kChinese));
    EXPECT_EQ(std::count(device.asked.begin(), device.asked.end(), "danalecfg -act list"), 0);
    EXPECT_EQ(std::count(device.asked.begin(), device.asked.end(), "devvecfg -act list"), 0);
}

// No reply at all must leave earlier values alone; this differs from a reply in which the keys are
// missing, which the next test covers.
TEST(ConfigReadout, ASilentDeviceKeepsItsValues) {
    FakeDevice device;
    DeviceInfo copy = Device("hisi");
    copy.Cpu = "C";
    copy.MaxHeight = "720";
    copy.LampFrequency = 1;
    copy.Streams[2] = {1, 1, 1};
    // A full copy taken before the read, so the kept fields are compared with what they were and
    // not with literals.
    const DeviceInfo before = copy;
    EXPECT_TRUE(ReadDeviceConfig(copy, device.Query(), NameLanguage::kEnglish));
    // Two opening questions, six profiles and the four closing ones: 2 + 6 + 4 = 12.
    EXPECT_EQ(device.asked.size(), 12u);
    EXPECT_EQ(copy.Cpu, before.Cpu);
    EXPECT_EQ(copy.MaxHeight, before.MaxHeight);
    EXPECT_EQ(copy.LampFrequency, 1);
    EXPECT_EQ(copy.Streams, before.Streams);
    EXPECT_EQ(copy.LcdTypeName, "");
    // Silence on danalecfg gives the same status as an empty ID.
    EXPECT_EQ(copy.P2pStatus, kP2pNoId);
}

// The boot arguments are answered with nothing but the success mark. Numbers then read as 0, even
// over an earlier value, while texts stay as they were.
TEST(ConfigReadout, MissingKeysReadAsZeroOrKeepTheirText) {
    FakeDevice device;
    device.replies = {{"bootargs -act list", "[Success]"},
                      {"danalecfg -act list", "[Success]danale_id=P1;enable=1;"}};
    DeviceInfo copy = Device("nxp");
    // A value other than 0, so that the reset by the missing key can be seen.
    copy.LensIrCut = 2;
    copy.MaxHeight = "960";
    ReadDeviceConfig(copy, device.Query(), NameLanguage::kEnglish);
    EXPECT_EQ(copy.LensIrCut, 0);
    EXPECT_EQ(copy.MaxHeight, "960");
    EXPECT_EQ(copy.LcdTypeName, "SSD2119") << "a missing lcd_type= reads as type 0";
    EXPECT_EQ(copy.P2pId, "P1");
    EXPECT_EQ(copy.P2pStatus, 0) << "no status= reads as offline";
}

// Codes outside a table, negative ones included, give an empty name and no error. For LCD type 2
// the language changes the text: English puts "IC " in front.
TEST(NameTables, NamesByCodeAndLanguage) {
    EXPECT_EQ(SensorName(0), "");
    EXPECT_EQ(SensorName(2), "IMX122");
    EXPECT_EQ(SensorName(8), "IMX222");
    EXPECT_EQ(SensorName(9), "");
    EXPECT_EQ(SensorName(-1), "");
    EXPECT_EQ(MaxHeightName(4), "1296");
    EXPECT_EQ(MaxHeightName(5), "");
    EXPECT_EQ(LcdTypeName(0, NameLanguage::kChinese), "SSD2119");
    EXPECT_EQ(LcdTypeName(0, NameLanguage::kEnglish), "SSD2119");
    EXPECT_EQ(LcdTypeName(2, NameLanguage::kChinese), "ILI9432C");
    EXPECT_EQ(LcdTypeName(2, NameLanguage::kEnglish), "IC ILI9432C");
    EXPECT_EQ(LcdTypeName(3, NameLanguage::kEnglish), "");
    EXPECT_EQ(LcdLogoName(1, NameLanguage::kChinese), "Internal");
    EXPECT_EQ(LcdLogoName(14, NameLanguage::kEnglish), "");
    EXPECT_EQ(LcdLogoName(-3, NameLanguage::kChinese), "");
    // Logos 3 … 13 have names of their own in each language, none shared by two codes.
    for (const NameLanguage language : {NameLanguage::kChinese, NameLanguage::kEnglish}) {
        // One list per language: a name may be the same in both languages, but not for two codes
        // of one language.
        std::vector<std::string> seen;
        // The count is an exclusive bound, and the loop starts at 1, so it says nothing about code
        // 0.
        for (int code = 1; code < kLcdLogoNameCount; ++code) {
            const std::string name = LcdLogoName(code, language);
            EXPECT_FALSE(name.empty()) << code;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << code << " " << name;
            seen.push_back(name);
        }
    }
    EXPECT_NE(LcdLogoName(5, NameLanguage::kChinese), LcdLogoName(5, NameLanguage::kEnglish));
}

}  // namespace
}  // namespace command
