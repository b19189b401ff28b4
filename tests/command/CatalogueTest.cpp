/*
 * Fixes the command sentences character by character and checks which texts the builders turn
 * down. Builders that take only numbers give the text directly, while those that take free text
 * return a Sentence, which carries either the text or an error. A caller has to look at Ok()
 * before sending, because a refused Sentence has empty text. CheckDeviceId() works differently and
 * returns just a message, empty when the ID passes.
 */
#include <gtest/gtest.h>

#include <array>

#include "lorvex/command/Catalogue.h"

namespace command {
namespace {

// Double and trailing spaces are part of the expected sentences, as in "devvecfg -act set  -id 0"
// and "-web 80 "; tidying them up would change what is sent.
TEST(Catalogue, SentencesAreExact) {
    struct Case {
        std::string built;
        const char* expected;
    };
    // DevvecfgSetStreams(1, 2, 5, 1, 2, 1) takes three numbers per stream: id 0 gets enable 1,
    // codec 2, size 5 and id 1 gets enable 1, codec 2, size 1. DevvecfgSetFrameRate(20) writes its
    // one number twice, as -gop and -fps. The bootargs sentence is joined from a head and parts
    // that bring their own spaces, so the caller adds none.
    const std::array cases = {
        Case{kEthcfgList, "ethcfg -act list"},
        Case{EthcfgSetAddress("192.168.1.9", "255.255.255.0", "192.168.1.1").text,
             "ethcfg -act set -ethip 192.168.1.9 -ethmask 255.255.255.0 -ethgw 192.168.1.1 "},
        Case{EthcfgSetDhcp(1), "ethcfg -act set -ethdhcp 1"},
        Case{EthcfgSetIpAdaptive(0), "ethcfg -act set -ipadaen 0"},
        Case{PortcfgSet("554", "80").text, "portcfg -act set -rtsp 554 -web 80 "},
        Case{kRestoreDefaults, "sysctrl -act set -cmd 2"},
        Case{OsdcfgSetNameQuoted(1, "Gate 2").text, "osdcfg -act set -nameen 1 -name \"Gate 2\""},
        Case{OsdcfgSetBps(0), "osdcfg -act set -bpsen 0"},
        Case{OsdcfgSetTime(1), "osdcfg -act set -timeen 1"},
        Case{OsdcfgSetNamePosition(1, 20, 30, "Door").text,
             "osdcfg -act set -nameen 1 -nameleft 20 -nametop 30 -name Door"},
        Case{OsdcfgSetName("Door").text, "osdcfg -act set -name Door"},
        Case{VersionSetNameAndType("Cam", "IPC").text,
             "version -act set -devname \"Cam\" -devtype \"IPC\""},
        Case{VersionSetTypeSelect("NVR").text, "version -act set -devtype_select 1 -devtype NVR"},
        Case{DevvecfgSetStreams(1, 2, 5, 1, 2, 1),
             "devvecfg -act set  -id 0 -enable 1 -codec 2 -vencsize 5  -id 1 -enable 1 -codec 2 "
             "-vencsize 1 "},
        Case{DevvecfgSetRate(0, 4096, 50, 25, 1, 0),
             "devvecfg -id 0 -act set  -bps 4096 -gop 50 -fps 25 -fixbps 1 -fixfps 0 "},
        Case{DevvecfgSetRate(1, 512, 50, 15, 0, 1),
             "devvecfg -id 1 -act set  -bps 512 -gop 50 -fps 15 -fixbps 0 -fixfps 1 "},
        Case{DevvecfgSetChannels(5, 1), "devvecfg -act set  -chns 2,5,0,0,;2,1,0,0,;"},
        Case{EnccfgSet(2048, 50, 25, 1, 0, "main").text,
             "enccfg -act set -bps 2048 -gop 50 -fps 25 -brmode 1 -preferfps 0 -chn main"},
        Case{DevvecfgSetFrameRate(20), "devvecfg -id 0 -act set -gop 20 -fps 20"},
        Case{VeprofileList(4), "veprofile -act list -vesize 4"},
        Case{VeprofileSet(5, 1, 40, 1),
             "veprofile -act set -vesize 5 -profile 1 -level 40 -bIDREnable 1"},
        Case{kVicfgList, "vicfg -act list"},
        Case{VicfgSetLampFrequency(0), "vicfg -act set -lampfrequency 0"},
        Case{NightFaceMode(1), "aeawbblccfg -act set -nightfacemode 1"},
        Case{LowLightEnhance(3), "aeawbblccfg -act set -lowlightenhance 3"},
        Case{Hk32ChannelsEnable(1), "hk32chncfg -act set -enable 1"},
        Case{EquipcfgSet(1, 0, 1, 0, 1, 0),
             "equipcfg -act set -IRCUT 1 -IRLIGHT 0 -IRCOLOR 1 -ALARMHOST 0 -PTZWIPER 1 -GPS 0"},
        Case{std::string(kBootargsSetHead) + BootargsSensorPart("imx323").text +
                 BootargsMaxHeightPart("1080").text + BootargsLensIrCutPart(1),
             "bootargs -act set  -sensor imx323 -maxheight 1080  -lensIRCut  1 "},
        Case{CapabilitySetPtz(1), "capability -act set -ptz 1"},
        Case{TimecfgSet(1700000000), "timecfg  -act set -time 1700000000"},
        Case{AudiocfgSet(1, 0), "audiocfg -act set -inenable 1 -inputtype 0"},
        Case{NvrcfgSet(1, "10.1.2.3", 7000, 30).text,
             "nvrcfg -act set -enable 1 -serveraddr 10.1.2.3 -serverport 7000 -hbeatperiod 30"},
        Case{kDanalecfgList, "danalecfg -act list"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(Catalogue, RefusesTextsThatCouldAddFieldsOrEndAQuote) {
    struct Case {
        Sentence sentence;
        // A piece of the expected error, so the wording around it may change.
        const char* why;
    };
    // A # ends a field on the wire, so the first name would bring in a second RzmCmd. In a quoted
    // value a double quote would close it early; unquoted, one is refused at the start but passes
    // in 5" below. The explicit length 4 keeps the NUL inside the string, and the tab case shows
    // that spaces are not the only word separators.
    const std::array cases = {
        Case{OsdcfgSetNameQuoted(1, "a#RzmCmd=sysctrl -act set -cmd 2"), "\"#\""},
        Case{OsdcfgSetNameQuoted(1, "Gate \"2\""), "double quote"},
        Case{OsdcfgSetName("line\r\nbreak"), "line break"},
        Case{VersionSetNameAndType("Cam", "IPC\" -devname \"x"), "double quote"},
        Case{VersionSetTypeSelect(std::string("NV\0R", 4)), "NUL"},
        Case{PortcfgSet("554#", "80"), "\"#\""},
        Case{NvrcfgSet(1, "10.0.0.1\n", 7000, 30), "line break"},
        Case{BootargsSensorPart("x#y"), "\"#\""},
        // Unquoted, a word starting with "-" would be read as the next option.
        Case{OsdcfgSetName("Lobby -nameen 0"), "starting with \"-\""},
        Case{OsdcfgSetNamePosition(1, 0, 0, "-nametop 9"), "starting with \"-\""},
        Case{VersionSetTypeSelect("IPC\t-devname x"), "starting with \"-\""},
        Case{OsdcfgSetName("\"Lobby\""), "double quote"},
        Case{PortcfgSet("554 -web 1", "80"), "starting with \"-\""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.sentence.Ok()) << c.why;
        EXPECT_TRUE(c.sentence.text.empty()) << "nothing to send";
        EXPECT_NE(c.sentence.error.find(c.why), std::string::npos) << c.sentence.error;
    }
    // A double quote is harmless where the value is not quoted, and UTF-8 passes.
    EXPECT_TRUE(OsdcfgSetName("5\"").Ok());
    EXPECT_TRUE(OsdcfgSetNameQuoted(1, "Kapı 北门").Ok());
    // Quoted, the device reads it as one value; a lone dash or one inside a word is no option.
    EXPECT_TRUE(OsdcfgSetNameQuoted(1, "Lobby -nameen 0").Ok());
    EXPECT_TRUE(OsdcfgSetName("Gate - 2").Ok());
    EXPECT_TRUE(OsdcfgSetName("North-East").Ok());
    EXPECT_EQ(CheckDeviceId("-SIM0001"), "") << "an ID is no command option";
    // Let through, this would end the ID field after ABC and add a second ID field.
    EXPECT_EQ(CheckDeviceId("ABC#ID=OTHER"), "The device ID must not contain \"#\".");
}

}  // namespace
}  // namespace command
