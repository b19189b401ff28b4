/*
 * Fills one device's configuration copy by sending list sentences through the caller's query
 * function and picking the fields it needs out of each reply. ReadDeviceConfig fixes the order and
 * chooses between the SoC queries and the others; the small readers above it each turn one reply
 * into fields. A query without a reply leaves its fields alone, whereas a reply that lacks a
 * numeric key sets that field to 0. The family tests on the copy steer both the choice of queries
 * and the way a field is read, so the family must be known beforehand.
 */
#include "lorvex/command/ConfigReadout.h"

#include "lorvex/command/Catalogue.h"
#include "lorvex/command/ReplyParsing.h"

namespace command {

namespace {

constexpr const char* kEnd = ";";
constexpr const char* kClockMarker = "Clock_Info#CPU-";

// The decimal digits right after `at`; 0 when there are none.
int NumberAt(const std::string& text, size_t at) {
    // Reading stops at the first character that is not a digit, so "740MHz" gives 740.
    long long value = 0;
    for (size_t i = at; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < 1'000'000'000) value = value * 10 + (text[i] - '0');
    }
    return static_cast<int>(value);
}

// The result of GetIntValue is dropped on purpose of the return value: a missing key and a real 0
// both come back as 0.
int IntField(const std::string& reply, const char* key) {
    int value = 0;
    GetIntValue(reply, key, kEnd, value);
    return value;
}

void ReadEquipment(const std::string& reply, discovery::DeviceInfo& c) {
    c.PtzWiper = IntField(reply, "PTZWIPER=");
    c.IrCut = IntField(reply, "IRCUT=");
    c.IrLight = IntField(reply, "IRLIGHT=");
    c.IrColor = IntField(reply, "IRCOLOR=");
    c.AlarmHost = IntField(reply, "ALARMHOST=");
    c.Gps = IntField(reply, "GPS=");
}

void ReadBootArgs(const std::string& reply, discovery::DeviceInfo& c, NameLanguage lcd_names) {
    // Text fields go straight to GetValue, which leaves the old text in place when the key is
    // missing; the numbers below become 0 instead.
    GetValue(reply, "maxheight=", kEnd, c.MaxHeight);
    GetValue(reply, "flash=", kEnd, c.Flash);
    c.LcdTypeName = LcdTypeName(IntField(reply, "lcd_type="), lcd_names);
    c.LcdLogo = IntField(reply, "lcdlogo=");
    // The same "sensor=" key is a number for one group of devices and a name for the SoC family,
    // so it lands in different fields.
    if (!c.IsSocFamily()) {
        c.SensorType = IntField(reply, "sensor=");
    } else {
        GetValue(reply, "sensor=", kEnd, c.SensorName);
        c.LensIrCut = IntField(reply, "lensIRCut=");
    }
}

// Grain and mstar need a query and keep the present Cpu when no reply comes; the other two
// families have a fixed name.
void ReadCpu(discovery::DeviceInfo& c, const ConfigQuery& query) {
    if (c.IsGrain()) {
        if (auto reply = query(kSysctrlList)) c.Cpu = GrainCpuFromClock(*reply, c.Cpu);
    } else if (c.IsAnyka()) {
        c.Cpu = kCpuAnyka;
    } else if (c.IsIngenic()) {
        c.Cpu = kCpuIngenic;
    } else if (c.IsMstar()) {
        if (auto reply = query(kBootargsList)) c.Cpu = MstarCpuFromBootargs(*reply);
    }
}

void ReadP2p(discovery::DeviceInfo& c, const ConfigQuery& query) {
    // Marked before the query goes out, so a device that stays silent is not asked again; its
    // status then remains kP2pNoId.
    c.P2pQueried = 1;
    c.P2pStatus = kP2pNoId;
    const auto reply = query(kDanalecfgList);
    if (!reply) return;
    std::string id;
    GetValue(*reply, "danale_id=", kEnd, id);
    if (id.empty()) return;
    c.P2pId = id;
    // Any non-zero status is stored as 1, so "status=5;" gives 1 and a missing field gives 0.
    c.P2pStatus = IntField(*reply, "status=") != 0 ? 1 : 0;
}

}  // namespace

std::string GrainCpuFromClock(const std::string& sysctrl_reply, const std::string& cpu) {
    const size_t at = sysctrl_reply.find(kClockMarker);
    if (at == std::string::npos) return cpu;
    const int clock = NumberAt(sysctrl_reply, at + std::char_traits<char>::length(kClockMarker));
    // Both ranges exclude their ends: 740 gives 8135S and 850 gives 8136S, but 700, 800 and 900
    // match neither and return the name passed in.
    if ((clock > 700 && clock < 800) || clock == 439) return kCpuGrain8135;
    if (clock > 800 && clock < 900) return kCpuGrain8136;
    return cpu;
}

std::string MstarCpuFromBootargs(const std::string& bootargs_reply) {
    std::string cpu;
    GetValue(bootargs_reply, "cpu=", kEnd, cpu);
    return cpu.empty() ? kCpuMstarDefault : cpu;
}

bool ReadDeviceConfig(discovery::DeviceInfo& c, const ConfigQuery& query, NameLanguage lcd_names) {
    // True at the end means that the read-out ran, not that the device answered. ConfigDone is
    // only tested here; this function does not set it.
    if (c.ConfigDone != 0 || c.ID.empty()) return false;
    const bool soc = c.IsSocFamily();
    if (!soc) {
        if (auto reply = query(kEquipcfgList)) ReadEquipment(*reply, c);
    }
    ReadCpu(c, query);
    if (auto reply = query(kBootargsList)) ReadBootArgs(*reply, c, lcd_names);
    // The encoder list is asked for only while the main size is still -1; a size already known
    // saves the query.
    if (soc && c.MainVencSize == -1) {
        if (auto reply = query(kDevvecfgList)) ParseEncoderList(*reply, c);
    }
    if (soc) {
        if (auto reply = query(kCapabilityList)) {
            c.NxpType = IntField(*reply, "nxptype=");
            c.Ptz = IntField(*reply, "ptz=");
        }
        if (auto reply = query(kVersionList)) GetValue(*reply, "devtype=", kEnd, c.DevType);
    } else {
        // The size code is both the argument of the sentence and the index into Streams. A code
        // without a reply is passed over, and the remaining codes are still asked.
        for (int code = 0; code < discovery::kStreamSizeCodes; ++code) {
            const auto reply = query(VeprofileList(code));
            if (!reply) continue;
            discovery::StreamProfile& stream = c.Streams[static_cast<size_t>(code)];
            stream.Profile = IntField(*reply, "profile=");
            // Stored as a table index, not as the level itself: "level=30;" becomes 2.
            stream.Level = LevelIndex(IntField(*reply, "level="));
            stream.IdrEnable = IntField(*reply, "bIDREnable=");
        }
    }
    if (auto reply = query(kEthcfgList)) {
        c.EthDhcp = IntField(*reply, "ethdhcp=");
        c.IpAdaptive = IntField(*reply, "ipadaen=");
    }
    if (auto reply = query(kAudiocfgList)) c.AudioIn = IntField(*reply, "inenable=");
    if (auto reply = query(kVicfgList)) c.LampFrequency = IntField(*reply, "lampfrequency=");
    if (c.P2pQueried == 0) ReadP2p(c, query);
    return true;
}

}  // namespace command
