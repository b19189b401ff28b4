/*
 * Checks the text command interpreter of a simulated device by running sentences through
 * ExecuteCommand and looking at the reply, the outcome's flags and the device state. MakeDevice
 * builds the state from a JSON entry, and a set is mostly judged by running the matching list on
 * the same state afterwards. Refused sentences are judged by comparing JSON dumps taken before and
 * after. The wall time is an argument, so clock replies are exact and no test waits.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/camsim/CommandInterpreter.h"
#include "tools/camsim/Fleet.h"

namespace camsim {
namespace {

// The "time=1700000000;" row below is this value written out, because a device whose clock was not
// set answers with the wall time passed in; change both together.
constexpr int64_t kWall = 1'700'000'000;

// `extra` must be a JSON object. Its id, ip and solution are overwritten here, so it serves to add
// other keys, such as "settings" with values that replace the solution's defaults.
DeviceState MakeDevice(const char* solution = "grain", const char* extra = "{}") {
    uint64_t number = 7;
    nlohmann::json entry = nlohmann::json::parse(extra);
    entry["id"] = "DEV7";
    entry["ip"] = "192.168.77.200";
    entry["solution"] = solution;
    return BuildEntry(entry, number, "test").at(0).state;
}

// Every "-act list" sentence a client reads answers "[Success]" and the keys it reads.
TEST(CommandInterpreterTest, EveryListAnswersSuccessAndTheFieldsRead) {
    // Keys are found as substrings. The closing ";" fixes where a value ends, so "web=80;" does
    // not match "web=8080;", but nothing fixes the start: "enable=0;" would also be found inside
    // "inenable=0;".
    struct Case {
        const char* sentence;
        std::vector<const char*> keys;
    };
    // An empty value is still listed, as "cpu=;" and "danale_id=;" show; a null field, in
    // contrast, is left out altogether.
    const std::array cases{
        Case{"ethcfg -act list",
             {"ethip=192.168.77.200;", "ethmask=255.255.255.0;", "ethgw=192.168.77.1;",
              "ethdhcp=0;", "ipadaen=0;"}},
        Case{"osdcfg -act list", {"timeen=1;", "bpsen=0;", "nameen=1;", "name=IPCAM;"}},
        Case{"version -act list", {"devname=Camera 7;", "devtype=IPC;"}},
        Case{"devvecfg -act list", {"id=0;", "vencsize=5;", "#id=1;", "vencsize=7;"}},
        Case{"veprofile -act list -vesize 3", {"profile=2;", "level=40;", "bIDREnable=1;"}},
        Case{"vicfg -act list", {"lampfrequency=1;"}},
        Case{"equipcfg -act list",
             {"PTZWIPER=0;", "IRCUT=1;", "IRLIGHT=1;", "IRCOLOR=0;", "ALARMHOST=0;", "GPS=0;"}},
        Case{"bootargs -act list",
             {"cpu=;", "maxheight=1080;", "flash=W25Q128;", "sensor=SC2235;", "lcdlogo=0;",
              "lcd_type=0;", "lensIRCut=0;"}},
        Case{"sysctrl -act list", {"Clock_Info#CPU-756#"}},
        Case{"capability -act list", {"nxptype=0;", "ptz=0;"}},
        Case{"audiocfg -act list", {"inenable=1;"}},
        Case{"danalecfg -act list", {"danale_id=;", "status=0;", "enable=0;"}},
        Case{"portcfg -act list", {"rtsp=554;", "web=80;"}},
        Case{"timecfg -act list", {"time=1700000000;"}},
    };
    DeviceState state = MakeDevice();
    for (const auto& c : cases) {
        const CommandOutcome outcome = ExecuteCommand(state, c.sentence, kWall);
        EXPECT_TRUE(outcome.ok) << c.sentence << ": " << outcome.error;
        // rfind from position 0 can match at index 0 and nowhere else, so this is a starts-with
        // test that does not scan the whole reply.
        EXPECT_EQ(outcome.reply.rfind("[Success]", 0), 0u) << c.sentence << " -> " << outcome.reply;
        for (const char* key : c.keys) {
            EXPECT_NE(outcome.reply.find(key), std::string::npos)
                << c.sentence << " lacks " << key << ": " << outcome.reply;
        }
    }
}

// The expected shape is "[Success]id=0;...#id=1;...#": the hash closes a record instead of
// standing between two, so the last record has one as well.
TEST(CommandInterpreterTest, EncoderListHasTwoRecordsEndedByHash) {
    DeviceState state = MakeDevice();
    const std::string reply = ExecuteCommand(state, "devvecfg -act list", kWall).reply;
    const std::string records = reply.substr(std::string("[Success]").size());
    const size_t first = records.find('#');
    // Must stop the test on failure: npos + 1 wraps to 0, and the second search would begin again
    // at the front.
    ASSERT_NE(first, std::string::npos);
    const size_t second = records.find('#', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(records.substr(0, 5), "id=0;");
    EXPECT_EQ(records.substr(first + 1, 5), "id=1;");
    EXPECT_EQ(second, records.size() - 1);
}

// Every "-act set" sentence changes the state, as a later list shows.
TEST(CommandInterpreterTest, EverySetChangesWhatListShows) {
    // An expected text that spans several keys must appear unbroken, so it fixes their order and
    // the record they stand in: "id=1;enable=0;codec=2;vencsize=6;" cannot be met by values of
    // stream 0.
    struct Case {
        const char* set;
        const char* list;
        std::vector<const char*> expected;
    };
    // The rows also cover the sentence syntax: repeated and trailing blanks, names with and
    // without quotes ("Back Yard" runs on to the end), and -id before or after -act. Options after
    // an -id go to that stream until the next -id. In -chns the groups follow stream order, each
    // starting with codec and vencsize: the second group of "2,5,0,0,;2,1,0,0,;" gives stream 1
    // codec 2 and vencsize 1.
    const std::array cases{
        Case{"ethcfg -act set -ethip 192.168.77.50 -ethmask 255.255.0.0 -ethgw 192.168.0.1 ",
             "ethcfg -act list",
             {"ethip=192.168.77.50;", "ethmask=255.255.0.0;", "ethgw=192.168.0.1;"}},
        Case{"ethcfg -act set -ethdhcp 1", "ethcfg -act list", {"ethdhcp=1;"}},
        Case{"ethcfg -act set -ipadaen 1", "ethcfg -act list", {"ipadaen=1;"}},
        Case{"portcfg -act set -rtsp 8554 -web 8080 ",
             "portcfg -act list",
             {"rtsp=8554;", "web=8080;"}},
        Case{"osdcfg -act set -nameen 0 -name \"Gate 2\"",
             "osdcfg -act list",
             {"nameen=0;", "name=Gate 2;"}},
        Case{"osdcfg -act set -bpsen 1", "osdcfg -act list", {"bpsen=1;"}},
        Case{"osdcfg -act set -timeen 0", "osdcfg -act list", {"timeen=0;"}},
        Case{"osdcfg -act set -nameen 1 -nameleft 1820 -nametop 1030 -name Back Yard",
             "osdcfg -act list",
             {"nameleft=1820;", "nametop=1030;", "name=Back Yard;"}},
        Case{"osdcfg -act set -name Porch", "osdcfg -act list", {"name=Porch;"}},
        Case{"version -act set -devname \"Lobby\" -devtype \"NVR\"",
             "version -act list",
             {"devname=Lobby;", "devtype=NVR;"}},
        Case{"version -act set -devtype_select 1 -devtype IPC2",
             "version -act list",
             {"devtype=IPC2;"}},
        Case{"devvecfg -act set  -id 0 -enable 1 -codec 2 -vencsize 3  -id 1 -enable 0 -codec 2 "
             "-vencsize 6 ",
             "devvecfg -act list",
             {"id=0;enable=1;codec=2;vencsize=3;", "id=1;enable=0;codec=2;vencsize=6;"}},
        Case{"devvecfg -id 0 -act set  -bps 2048 -gop 25 -fps 15 -fixbps 1 -fixfps 0 ",
             "devvecfg -act list",
             {"id=0;enable=1;codec=2;vencsize=5;bps=2048;gop=25;fps=15;fixbps=1;fixfps=0;"}},
        Case{"devvecfg -id 1 -act set  -bps 512 -gop 30 -fps 10 -fixbps 0 -fixfps 1 ",
             "devvecfg -act list",
             {"id=1;enable=1;codec=2;vencsize=7;bps=512;gop=30;fps=10;fixbps=0;fixfps=1;"}},
        Case{"devvecfg -act set  -chns 2,5,0,0,;2,1,0,0,;",
             "devvecfg -act list",
             {"id=0;enable=1;codec=2;vencsize=5;", "id=1;enable=1;codec=2;vencsize=1;"}},
        Case{"devvecfg -id 0 -act set -gop 25 -fps 25", "devvecfg -act list", {"gop=25;fps=25;"}},
        Case{"enccfg -act set -bps 1024 -gop 50 -fps 20 -brmode 0 -preferfps 1 -chn 1/720p",
             "enccfg -act list",
             {"chn=1/720p;bps=1024;gop=50;fps=20;brmode=0;preferfps=1;#"}},
        Case{"veprofile -act set -vesize 3 -profile 1 -level 30 -bIDREnable 0",
             "veprofile -act list -vesize 3",
             {"profile=1;level=30;bIDREnable=0;"}},
        Case{"vicfg -act set -lampfrequency 0", "vicfg -act list", {"lampfrequency=0;"}},
        Case{
            "aeawbblccfg -act set -nightfacemode 1", "aeawbblccfg -act list", {"nightfacemode=1;"}},
        Case{"aeawbblccfg -act set -lowlightenhance 80",
             "aeawbblccfg -act list",
             {"lowlightenhance=80;"}},
        Case{"hk32chncfg -act set -enable 1", "hk32chncfg -act list", {"enable=1;"}},
        Case{"equipcfg -act set -IRCUT 0 -IRLIGHT 0 -IRCOLOR 1 -ALARMHOST 1 -PTZWIPER 1 -GPS 1",
             "equipcfg -act list",
             {"PTZWIPER=1;IRCUT=0;IRLIGHT=0;IRCOLOR=1;ALARMHOST=1;GPS=1;"}},
        Case{"bootargs -act set  -sensor IMX122 -maxheight 720  -lensIRCut  2 ",
             "bootargs -act list",
             {"maxheight=720;", "sensor=IMX122;", "lensIRCut=2;"}},
        Case{"capability -act set -ptz 1", "capability -act list", {"ptz=1;"}},
        Case{"timecfg  -act set -time 1600000000", "timecfg -act list", {"time=1600000000;"}},
        Case{"audiocfg -act set -inenable 0 -inputtype 1",
             "audiocfg -act list",
             {"inenable=0;inputtype=1;"}},
        Case{"nvrcfg -act set -enable 1 -serveraddr 10.0.0.9 -serverport 9000 -hbeatperiod 60",
             "nvrcfg -act list",
             {"enable=1;serveraddr=10.0.0.9;serverport=9000;hbeatperiod=60;"}},
    };
    for (const auto& c : cases) {
        // Rows need a fresh device because some expect defaults they do not set: the "-bps 2048"
        // row wants vencsize=5 for stream 0, which an earlier row changes to 3.
        DeviceState state = MakeDevice();
        const CommandOutcome set = ExecuteCommand(state, c.set, kWall);
        EXPECT_TRUE(set.ok) << c.set << ": " << set.error;
        EXPECT_EQ(set.reply.rfind("[Success]", 0), 0u) << c.set;
        const std::string listed = ExecuteCommand(state, c.list, kWall).reply;
        for (const char* text : c.expected) {
            EXPECT_NE(listed.find(text), std::string::npos)
                << c.set << "\n then " << c.list << " -> " << listed << "\n lacks " << text;
        }
    }
}

// Reads the DeviceState members directly, because a list could answer with the new values while
// these stayed old. The three sets run on one device in turn.
TEST(CommandInterpreterTest, AddressAndPortChangesReachTheSearchIdentity) {
    DeviceState state = MakeDevice();
    const CommandOutcome outcome = ExecuteCommand(
        state, "ethcfg -act set -ethip 10.1.2.3 -ethmask 255.0.0.0 -ethgw 10.0.0.1 ", kWall);
    EXPECT_TRUE(outcome.address_changed);
    EXPECT_EQ(state.ip, "10.1.2.3");
    EXPECT_EQ(state.mask, "255.0.0.0");
    ExecuteCommand(state, "portcfg -act set -rtsp 10554 -web 81 ", kWall);
    EXPECT_EQ(state.rtsp_port, 10554);
    EXPECT_EQ(state.web_port, 81);
    ExecuteCommand(state, "version -act set -devname \"Hall\" -devtype \"IPC\"", kWall);
    EXPECT_EQ(state.name, "Hall");
}

// A refused sentence answers "[Failed]" with a reason and changes nothing, not even the
// acceptable options beside the bad one.
TEST(CommandInterpreterTest, RefusalsChangeNothing) {
    // `reason` is a part of the error text, enough to tell that the sentence failed for the
    // intended cause and not for another one.
    struct Case {
        const char* sentence;
        const char* reason;
    };
    const std::array cases{
        Case{"ethcfg -act set -ethip 999.1.1.1", "not a host address"},
        Case{"ethcfg -act set -ethip 192.168.77.0 -ethmask 255.255.255.0", "network or broadcast"},
        Case{"ethcfg -act set -ethmask 255.0.255.0", "not a net mask"},
        Case{"ethcfg -act set -ethip 192.168.77.9 -ethdhcp x", "not a number"},
        Case{"ethcfg -act set -ethdhcp 2", "outside 0..1"},
        Case{"ethcfg -act set", "nothing to set"},
        Case{"portcfg -act set -rtsp 0 -web 80", "not a port"},
        Case{"portcfg -act set -ftp 21", "unknown option -ftp"},
        Case{"osdcfg -act set -nameen 1 -nameleft 5000", "outside 0..1920"},
        Case{"devvecfg -act set -bps 100", "-bps before -id"},
        Case{"devvecfg -act set -id 2 -bps 100", "-id 2 does not exist"},
        Case{"devvecfg -act set  -chns 2,99,0,0,;", "outside 0..13"},
        Case{"veprofile -act set -vesize 6 -profile 1", "-vesize 6 does not exist"},
        Case{"veprofile -act set -vesize 1 -level 60", "outside 10..50"},
        Case{"veprofile -act list -vesize 9", "does not exist"},
        Case{"enccfg -act set -bps 100", "-chn missing"},
        Case{"equipcfg -act set -FOO 1", "unknown option -FOO"},
        Case{"sysctrl -act set -cmd 9", "not a system command"},
        Case{"sysctrl -act set -cpu_mhz 1", "-cmd only"},
        Case{"timecfg -act set -time -5", "not a time"},
        Case{"nvrcfg -act set -serveraddr server.local", "not an IPv4 address"},
        Case{"osdcfg -act set -name \"open", "unterminated quote"},
        Case{"osdcfg -act frob", "neither list nor set"},
        Case{"osdcfg", "-act missing"},
        Case{"", "empty command"},
        Case{"nosuch -act list", "unknown command 'nosuch'"},
    };
    for (const auto& c : cases) {
        DeviceState state = MakeDevice();
        // The dump stands in for a comparison of the states, so a change to a field that ToJson
        // leaves out would not show.
        const nlohmann::json before = ToJson(state);
        const CommandOutcome outcome = ExecuteCommand(state, c.sentence, kWall);
        EXPECT_FALSE(outcome.ok) << c.sentence;
        EXPECT_EQ(outcome.reply.rfind("[Failed]", 0), 0u) << c.sentence << " -> " << outcome.reply;
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos)
            << c.sentence << ": " << outcome.error;
        EXPECT_EQ(ToJson(state), before) << c.sentence << " changed the state";
    }
}

// The request comes back in the outcome's flags: -cmd 2 sets restore without reboot, and -cmd 1
// the reverse.
TEST(CommandInterpreterTest, SystemCommandsAskForRestoreOrReboot) {
    DeviceState state = MakeDevice();
    const CommandOutcome restore = ExecuteCommand(state, "sysctrl -act set -cmd 2", kWall);
    EXPECT_TRUE(restore.ok);
    EXPECT_TRUE(restore.restore);
    EXPECT_FALSE(restore.reboot);
    // Uses the same state as the restore, so restore being false here also shows that the earlier
    // request is not remembered.
    const CommandOutcome reboot = ExecuteCommand(state, "sysctrl -act set -cmd 1", kWall);
    EXPECT_TRUE(reboot.reboot);
    EXPECT_FALSE(reboot.restore);
}

// Set to 1000 at kWall and listed 60 seconds later, the clock must read 1000 + 60 = 1060; keeping
// the set value as a fixed number would answer 1000.
TEST(CommandInterpreterTest, DeviceClockKeepsRunningAfterTimeSet) {
    DeviceState state = MakeDevice();
    ExecuteCommand(state, "timecfg  -act set -time 1000", kWall);
    EXPECT_NE(ExecuteCommand(state, "timecfg -act list", kWall + 60).reply.find("time=1060;"),
              std::string::npos);
}

TEST(CommandInterpreterTest, CpuClockFollowsTheSolution) {
    struct Case {
        const char* solution;
        const char* expected;
    };
    const std::array cases{Case{"grain", "CPU-756#"}, Case{"nxp", "CPU-600#"},
                           Case{"mstar", "CPU-900#"}};
    for (const auto& c : cases) {
        DeviceState state = MakeDevice(c.solution);
        EXPECT_NE(ExecuteCommand(state, "sysctrl -act list", kWall).reply.find(c.expected),
                  std::string::npos)
            << c.solution;
    }
    // A cpu_mhz in the settings wins over the solution's figure: 850 is listed where "grain" alone
    // gives 756.
    DeviceState tuned = MakeDevice("grain", R"({"settings": {"sysctrl": {"cpu_mhz": 850}}})");
    EXPECT_NE(ExecuteCommand(tuned, "sysctrl -act list", kWall).reply.find("Clock_Info#CPU-850#"),
              std::string::npos);
}

// A field given as null is one the firmware does not report, until a set gives it a value.
TEST(CommandInterpreterTest, AFieldTheFleetLeavesOutIsNotListedUntilSet) {
    // A null inside an object hides that field, while a null as an array element leaves the stream
    // at its defaults: stream 0 still lists vencsize=5, stream 1 loses its 7.
    DeviceState state = MakeDevice(
        "mstar",
        R"({"settings": {"bootargs": {"cpu": null}, "devvecfg": [null, {"vencsize": null}]}})");
    const std::string listed = ExecuteCommand(state, "bootargs -act list", kWall).reply;
    EXPECT_EQ(listed.find("cpu="), std::string::npos) << listed;
    EXPECT_NE(listed.find("maxheight=1080;"), std::string::npos) << listed;
    const std::string streams = ExecuteCommand(state, "devvecfg -act list", kWall).reply;
    EXPECT_EQ(streams.find("vencsize=7"), std::string::npos) << streams;
    EXPECT_NE(streams.find("vencsize=5;"), std::string::npos) << streams;

    const nlohmann::json dump = ToJson(state);
    // `dump` is const, so operator[] cannot add a missing key as null; the null seen here was
    // written by ToJson. Without it the copy below could fall back to a default and list cpu
    // again.
    EXPECT_TRUE(dump["settings"]["bootargs"]["cpu"].is_null()) << dump["settings"]["bootargs"];
    DeviceState copy = MakeDevice("mstar");
    ASSERT_EQ(ApplyJson(copy, dump), "");
    EXPECT_EQ(ExecuteCommand(copy, "bootargs -act list", kWall).reply, listed)
        << "a dump builds the same device again";

    ASSERT_TRUE(ExecuteCommand(state, "bootargs -act set -cpu SSC335", kWall).ok);
    EXPECT_NE(ExecuteCommand(state, "bootargs -act list", kWall).reply.find("cpu=SSC335;"),
              std::string::npos);
    // The second group is for stream 1, whose vencsize was null; the first repeats the 5 that
    // stream 0 already has.
    ASSERT_TRUE(ExecuteCommand(state, "devvecfg -act set  -chns 2,5,0,0,;2,7,0,0,;", kWall).ok);
    EXPECT_NE(ExecuteCommand(state, "devvecfg -act list", kWall).reply.find("vencsize=7;"),
              std::string::npos);
}

TEST(CommandInterpreterTest, AddressChecks) {
    struct Case {
        const char* ip;
        const char* mask;
        bool usable;
    };
    const std::array cases{
        Case{"192.168.1.10", "255.255.255.0", true},
        Case{"192.168.1.0", "255.255.255.0", false},
        Case{"192.168.1.255", "255.255.255.0", false},
        Case{"10.0.0.1", "255.255.255.254", true},
        Case{"0.0.0.0", "255.255.255.0", false},
        Case{"224.0.0.1", "255.255.255.0", false},
        Case{"127.0.0.2", "255.0.0.0", false},
        Case{"192.168.1.10", "255.255.0.255", false},
        Case{"192.168.1.10", "0.0.0.0", false},
        Case{"192.168.1.10 ", "255.255.255.0", false},
    };
    for (const auto& c : cases) {
        // An empty answer means the pair is usable, so emptiness is compared with the flag.
        EXPECT_EQ(CheckInterfaceAddress(c.ip, c.mask).empty(), c.usable) << c.ip << " / " << c.mask;
    }
}

}  // namespace
}  // namespace camsim
