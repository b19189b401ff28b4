#pragma once
// The device command language: every sentence the program sends, built exactly (blanks,
// doubled and trailing, are part of a sentence). Texts that come from a person or a device
// are checked before they go into a sentence: one that could add fields to the datagram
// ("#", CR, LF, NUL), end a quoted value early ('"') or, unquoted, read as a further option
// of the command is refused with a reason.

#include <string>
#include <string_view>

namespace command {

// A built sentence, or why it could not be built (then nothing may be sent).
struct Sentence {
    std::string text;
    std::string error;
    bool Ok() const { return error.empty(); }
};

// A text that, unquoted in a command, would read as a further option there: a word that
// starts with "-" ("Lobby -nameen 0"), or a leading double quote.
bool ReadsAsOption(std::string_view text);

// Why `text` may not travel in a command datagram ("" when it may). `quoted`: it goes
// between double quotes. `what` names the text in the reason ("name", "device type").
std::string CheckWireText(std::string_view text, bool quoted, std::string_view what);
// Device IDs travel in every datagram's "ID=" field.
inline std::string CheckDeviceId(std::string_view id) {
    return CheckWireText(id, false, "device ID");
}
// A value of a sentence: CheckWireText, and unquoted it must not read as an option.
std::string CheckWireValue(std::string_view text, bool quoted, std::string_view what);

// Network.
inline constexpr const char* kEthcfgList = "ethcfg -act list";
Sentence EthcfgSetAddress(const std::string& address, const std::string& mask,
                          const std::string& gateway);
std::string EthcfgSetDhcp(int on);
std::string EthcfgSetIpAdaptive(int on);
Sentence PortcfgSet(const std::string& rtsp_port, const std::string& web_port);
inline constexpr const char* kRestoreDefaults = "sysctrl -act set -cmd 2";

// OSD and identity.
inline constexpr const char* kOsdcfgList = "osdcfg -act list";
Sentence OsdcfgSetNameQuoted(int name_shown, const std::string& name_utf8);
std::string OsdcfgSetBps(int shown);
std::string OsdcfgSetTime(int shown);
Sentence OsdcfgSetNamePosition(int name_shown, int left, int top, const std::string& name_utf8);
Sentence OsdcfgSetName(const std::string& name_utf8);
inline constexpr const char* kVersionList = "version -act list";
Sentence VersionSetNameAndType(const std::string& name_utf8, const std::string& type_utf8);
Sentence VersionSetTypeSelect(const std::string& type);

// Video.
inline constexpr const char* kDevvecfgList = "devvecfg -act list";
std::string DevvecfgSetStreams(int main_enable, int main_codec, int main_size, int sub_enable,
                               int sub_codec, int sub_size);
// `stream_id` 0 (main) or 1 (sub).
std::string DevvecfgSetRate(int stream_id, int bps, int gop, int fps, int fixbps, int fixfps);
std::string DevvecfgSetChannels(int main_size, int sub_size);
Sentence EnccfgSet(int bps, int gop, int fps, int brmode, int preferfps,
                   const std::string& stream_name);
std::string DevvecfgSetFrameRate(int fps);
std::string VeprofileList(int size_code);
std::string VeprofileSet(int size_code, int profile, int level, int idr_enable);
inline constexpr const char* kVicfgList = "vicfg -act list";
std::string VicfgSetLampFrequency(int pal);
std::string NightFaceMode(int on);
std::string LowLightEnhance(int level);
std::string Hk32ChannelsEnable(int on);

// Hardware and capabilities.
inline constexpr const char* kEquipcfgList = "equipcfg -act list";
std::string EquipcfgSet(int ircut, int irlight, int ircolor, int alarmhost, int ptzwiper, int gps);
inline constexpr const char* kBootargsList = "bootargs -act list";
inline constexpr const char* kBootargsSetHead = "bootargs -act set ";
Sentence BootargsSensorPart(const std::string& sensor);
Sentence BootargsMaxHeightPart(const std::string& max_height);
std::string BootargsLensIrCutPart(int lens_ircut);
inline constexpr const char* kSysctrlList = "sysctrl -act list";
inline constexpr const char* kCapabilityList = "capability -act list";
std::string CapabilitySetPtz(int on);

// Time and audio.
std::string TimecfgSet(long long seconds_since_1970);
inline constexpr const char* kAudiocfgList = "audiocfg -act list";
std::string AudiocfgSet(int input_on, int input_type);

// Platform registration and P2P.
Sentence NvrcfgSet(int enable, const std::string& server_address, int server_port,
                   int heartbeat_period);
inline constexpr const char* kDanalecfgList = "danalecfg -act list";

}  // namespace command
