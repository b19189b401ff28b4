#include "lorvex/command/Catalogue.h"

namespace command {

namespace {

std::string I(int value) {
    return std::to_string(value);
}

// Builds a sentence from pieces, refusing it when a checked text is unsafe.
Sentence Build(std::initializer_list<std::string> checks, std::string text) {
    for (const auto& error : checks)
        if (!error.empty()) return Sentence{{}, error};
    return Sentence{std::move(text), {}};
}

}  // namespace

bool ReadsAsOption(std::string_view text) {
    if (!text.empty() && text.front() == '"') return true;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const bool word_start = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t';
        if (word_start && text[i] == '-' && text[i + 1] != ' ' && text[i + 1] != '\t') return true;
    }
    return false;
}

std::string CheckWireText(std::string_view text, bool quoted, std::string_view what) {
    const std::string name(what);
    for (const char c : text) {
        if (c == '#') return "The " + name + " must not contain \"#\".";
        if (c == '\r' || c == '\n') return "The " + name + " must not contain a line break.";
        if (c == '\0') return "The " + name + " must not contain a NUL character.";
        if (quoted && c == '"') return "The " + name + " must not contain a double quote (\").";
    }
    return {};
}

std::string CheckWireValue(std::string_view text, bool quoted, std::string_view what) {
    if (std::string error = CheckWireText(text, quoted, what); !error.empty()) return error;
    if (!quoted && ReadsAsOption(text))
        return "The " + std::string(what) +
               " must not contain a word starting with \"-\" nor begin with a double quote.";
    return {};
}

Sentence EthcfgSetAddress(const std::string& address, const std::string& mask,
                          const std::string& gateway) {
    return Build(
        {CheckWireValue(address, false, "address"), CheckWireValue(mask, false, "mask"),
         CheckWireValue(gateway, false, "gateway")},
        "ethcfg -act set -ethip " + address + " -ethmask " + mask + " -ethgw " + gateway + " ");
}

std::string EthcfgSetDhcp(int on) {
    return "ethcfg -act set -ethdhcp " + I(on);
}
std::string EthcfgSetIpAdaptive(int on) {
    return "ethcfg -act set -ipadaen " + I(on);
}

Sentence PortcfgSet(const std::string& rtsp_port, const std::string& web_port) {
    return Build({CheckWireValue(rtsp_port, false, "RTSP port"),
                  CheckWireValue(web_port, false, "web port")},
                 "portcfg -act set -rtsp " + rtsp_port + " -web " + web_port + " ");
}

Sentence OsdcfgSetNameQuoted(int name_shown, const std::string& name_utf8) {
    return Build({CheckWireValue(name_utf8, true, "OSD name")},
                 "osdcfg -act set -nameen " + I(name_shown) + " -name \"" + name_utf8 + "\"");
}

std::string OsdcfgSetBps(int shown) {
    return "osdcfg -act set -bpsen " + I(shown);
}
std::string OsdcfgSetTime(int shown) {
    return "osdcfg -act set -timeen " + I(shown);
}

Sentence OsdcfgSetNamePosition(int name_shown, int left, int top, const std::string& name_utf8) {
    return Build({CheckWireValue(name_utf8, false, "OSD name")},
                 "osdcfg -act set -nameen " + I(name_shown) + " -nameleft " + I(left) +
                     " -nametop " + I(top) + " -name " + name_utf8);
}

Sentence OsdcfgSetName(const std::string& name_utf8) {
    return Build({CheckWireValue(name_utf8, false, "OSD name")},
                 "osdcfg -act set -name " + name_utf8);
}

Sentence VersionSetNameAndType(const std::string& name_utf8, const std::string& type_utf8) {
    return Build({CheckWireValue(name_utf8, true, "device name"),
                  CheckWireValue(type_utf8, true, "device type")},
                 "version -act set -devname \"" + name_utf8 + "\" -devtype \"" + type_utf8 + "\"");
}

Sentence VersionSetTypeSelect(const std::string& type) {
    return Build({CheckWireValue(type, false, "device type")},
                 "version -act set -devtype_select 1 -devtype " + type);
}

std::string DevvecfgSetStreams(int main_enable, int main_codec, int main_size, int sub_enable,
                               int sub_codec, int sub_size) {
    return "devvecfg -act set  -id 0 -enable " + I(main_enable) + " -codec " + I(main_codec) +
           " -vencsize " + I(main_size) + "  -id 1 -enable " + I(sub_enable) + " -codec " +
           I(sub_codec) + " -vencsize " + I(sub_size) + " ";
}

std::string DevvecfgSetRate(int stream_id, int bps, int gop, int fps, int fixbps, int fixfps) {
    return "devvecfg -id " + I(stream_id) + " -act set  -bps " + I(bps) + " -gop " + I(gop) +
           " -fps " + I(fps) + " -fixbps " + I(fixbps) + " -fixfps " + I(fixfps) + " ";
}

std::string DevvecfgSetChannels(int main_size, int sub_size) {
    return "devvecfg -act set  -chns 2," + I(main_size) + ",0,0,;2," + I(sub_size) + ",0,0,;";
}

Sentence EnccfgSet(int bps, int gop, int fps, int brmode, int preferfps,
                   const std::string& stream_name) {
    return Build({CheckWireValue(stream_name, false, "stream name")},
                 "enccfg -act set -bps " + I(bps) + " -gop " + I(gop) + " -fps " + I(fps) +
                     " -brmode " + I(brmode) + " -preferfps " + I(preferfps) + " -chn " +
                     stream_name);
}

std::string DevvecfgSetFrameRate(int fps) {
    return "devvecfg -id 0 -act set -gop " + I(fps) + " -fps " + I(fps);
}

std::string VeprofileList(int size_code) {
    return "veprofile -act list -vesize " + I(size_code);
}

std::string VeprofileSet(int size_code, int profile, int level, int idr_enable) {
    return "veprofile -act set -vesize " + I(size_code) + " -profile " + I(profile) + " -level " +
           I(level) + " -bIDREnable " + I(idr_enable);
}

std::string VicfgSetLampFrequency(int pal) {
    return "vicfg -act set -lampfrequency " + I(pal);
}
std::string NightFaceMode(int on) {
    return "aeawbblccfg -act set -nightfacemode " + I(on);
}
std::string LowLightEnhance(int level) {
    return "aeawbblccfg -act set -lowlightenhance " + I(level);
}
std::string Hk32ChannelsEnable(int on) {
    return "hk32chncfg -act set -enable " + I(on);
}

std::string EquipcfgSet(int ircut, int irlight, int ircolor, int alarmhost, int ptzwiper, int gps) {
    return "equipcfg -act set -IRCUT " + I(ircut) + " -IRLIGHT " + I(irlight) + " -IRCOLOR " +
           I(ircolor) + " -ALARMHOST " + I(alarmhost) + " -PTZWIPER " + I(ptzwiper) + " -GPS " +
           I(gps);
}

Sentence BootargsSensorPart(const std::string& sensor) {
    return Build({CheckWireValue(sensor, false, "sensor")}, " -sensor " + sensor);
}

Sentence BootargsMaxHeightPart(const std::string& max_height) {
    return Build({CheckWireValue(max_height, false, "maximum height")},
                 " -maxheight " + max_height);
}

std::string BootargsLensIrCutPart(int lens_ircut) {
    return "  -lensIRCut  " + I(lens_ircut) + " ";
}

std::string CapabilitySetPtz(int on) {
    return "capability -act set -ptz " + I(on);
}

std::string TimecfgSet(long long seconds_since_1970) {
    return "timecfg  -act set -time " + std::to_string(seconds_since_1970);
}

std::string AudiocfgSet(int input_on, int input_type) {
    return "audiocfg -act set -inenable " + I(input_on) + " -inputtype " + I(input_type);
}

Sentence NvrcfgSet(int enable, const std::string& server_address, int server_port,
                   int heartbeat_period) {
    return Build({CheckWireValue(server_address, false, "server address")},
                 "nvrcfg -act set -enable " + I(enable) + " -serveraddr " + server_address +
                     " -serverport " + I(server_port) + " -hbeatperiod " + I(heartbeat_period));
}

}  // namespace command
