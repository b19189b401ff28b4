/*
 * Turns a device's configuration copy into the texts of the list's cells. ComposeDisplay calls the
 * small formatters and collects their results as column and text pairs; DeviceRowTexts starts from
 * the discovery record and adds those pairs to get a full row. The functions keep no state, and
 * the message language comes in as an index. A column missing from the pairs means its cell is not
 * touched, which differs from an empty text.
 */
#include "lorvex/ui/ConfigDisplay.h"

#include <cctype>

#include "lorvex/command/ConfigReadout.h"
#include "lorvex/command/ReplyParsing.h"
#include "lorvex/i18n/MessageTable.h"

namespace ui {

namespace {

using discovery::DeviceInfo;

constexpr int kColumnWiper = 12, kColumnIrCut = 13, kColumnIrLight = 14, kColumnIrColor = 15;
constexpr int kColumnGps = 16, kColumnAlarmHost = 17, kColumnSensor = 18, kColumnMaxHeight = 19;
constexpr int kColumnLcd = 20, kColumnLcdLogo = 21, kColumnCpu = 22, kColumnProfile = 23;
constexpr int kColumnDhcp = 25, kColumnIpAdaptive = 26, kColumnPtz = 27, kColumnAudio = 28;
constexpr int kColumnVideoStandard = 29;
// Lens codes at or above this leave the Solution cell alone.
constexpr int kLensCodeLimit = 3;

std::string Message(uint32_t id, int language_index) {
    return i18n::Messages().GetMessage(id, language_index);
}

// Every occurrence, left to right, as the list's text class replaces.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continuing behind the inserted text matters: "stream1" becomes "stream1(...)", which
        // contains the search text again and would otherwise be replaced forever. `from` must not
        // be empty, because an empty match never runs out.
        at += to.size();
    }
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsNamedFamily(const DeviceInfo& c) {
    return c.IsNxp() || c.IsGrain() || c.IsVatics() || c.IsIngenic() || c.IsAnyka() || c.IsMstar();
}

}  // namespace

command::NameLanguage NameLanguageFor(int language_index) {
    return language_index == i18n::kLangChinese || language_index == i18n::kLangTraditionalChinese
               ? command::NameLanguage::kChinese
               : command::NameLanguage::kEnglish;
}

std::string YesNoText(int value, int language_index) {
    return Message(value != 0 ? kMsgYes : kMsgNo, language_index);
}

// SoC families bring the sensor as text; for the others the numeric code is looked up in the name
// table.
std::string SensorColumnText(const DeviceInfo& copy) {
    return copy.IsSocFamily() ? copy.SensorName : command::SensorName(copy.SensorType);
}

std::string ProfileSummary(const DeviceInfo& copy) {
    std::string out;
    // A profile with IdrEnable 1, Level 2 and Profile 0 adds "itype:1,level:2,profile:0" and two
    // blanks, which also stay at the end of the whole text.
    for (int code = discovery::kStreamSizeCodes - 1; code >= 0; --code) {
        const auto& s = copy.Streams[static_cast<size_t>(code)];
        out += "itype:" + std::to_string(s.IdrEnable) + ",level:" + std::to_string(s.Level) +
               ",profile:" + std::to_string(s.Profile) + "  ";
    }
    return out;
}

std::string P2pColumnText(const DeviceInfo& copy, int language_index) {
    // An empty result also tells ComposeDisplay to leave out the button, so none appears without
    // an ID.
    if (copy.P2pStatus == command::kP2pNoId || copy.P2pId.empty()) return {};
    const std::string state =
        Message(copy.P2pStatus != 0 ? kMsgP2pOnline : kMsgP2pOffline, language_index);
    return "             " + state + " (ID = " + copy.P2pId + ")";
}

std::string ChannelSummary(const DeviceInfo& copy) {
    const std::string main = command::ResolutionName(copy.MainVencSize);
    // Without a name for the main size, the digits in Mode are translated instead: "stream1:1"
    // becomes "stream1:CIF". With a main size named "X", the same text becomes "stream1(X):1" and
    // its digit stays.
    if (main.empty()) {
        std::string text = ReplaceAll(copy.Mode, ":0", ":QCIF");
        text = ReplaceAll(text, ":1", ":CIF");
        return ReplaceAll(text, ":2", ":D1");
    }
    std::string text = ReplaceAll(copy.Mode, "stream1", "stream1(" + main + ")");
    const std::string sub = command::ResolutionName(copy.SubVencSize);
    if (!sub.empty()) text = ReplaceAll(text, "stream2", "stream2(" + sub + ")");
    return text;
}

std::string LensTypeName(int nxp_type) {
    switch (nxp_type) {
        case 0:
            return "NXP_1X_NORMAL";
        case 1:
            return "NXP_1X_3ZOOM_LENS";
        case 2:
            return "NXP_1X_10ZOOM_LENS";
        default:
            return {};
    }
}

std::string LensIrCutName(int lens_ircut, int language_index) {
    switch (lens_ircut) {
        case 0:
            return Message(kMsgLensNotDefined, language_index);
        case 1:
            return Message(kMsgLensSmall, language_index);
        case 2:
            return Message(kMsgLensLarge, language_index);
        default:
            return {};
    }
}

std::string SolutionSummary(const DeviceInfo& copy, int language_index) {
    if (!IsNamedFamily(copy)) return "TI";
    // The limit applies to named families alone, since the "TI" answer has already returned.
    // Negative codes pass it, and the name helpers then give an empty part.
    if (copy.NxpType >= kLensCodeLimit || copy.LensIrCut >= kLensCodeLimit) return {};
    const std::string lens = LensTypeName(copy.NxpType);
    const std::string ircut = LensIrCutName(copy.LensIrCut, language_index);
    if (copy.IsNxp()) {
        return lens + ", Flash=" + copy.Flash + ", devtype=" + copy.DevType + ", IRCUT=" + ircut;
    }
    return "[ " + Upper(copy.Solution) + " ] ," + lens + ", Flash=" + copy.Flash +
           ", devtype=" + copy.DevType + ", IRCUT=" + ircut;
}

DisplayPass ComposeDisplay(const DeviceInfo& c, int language_index) {
    DisplayPass pass;
    auto write = [&](int column, std::string text) {
        pass.cells.push_back(CellWrite{column, std::move(text)});
    };
    auto yes_no = [&](int column, int value) { write(column, YesNoText(value, language_index)); };
    yes_no(kColumnWiper, c.PtzWiper);
    yes_no(kColumnIrCut, c.IrCut);
    yes_no(kColumnIrLight, c.IrLight);
    yes_no(kColumnIrColor, c.IrColor);
    yes_no(kColumnGps, c.Gps);
    yes_no(kColumnAlarmHost, c.AlarmHost);
    write(kColumnLcd, c.LcdTypeName);
    write(kColumnLcdLogo, command::LcdLogoName(c.LcdLogo, NameLanguageFor(language_index)));
    write(kColumnCpu, c.Cpu);
    yes_no(kColumnDhcp, c.EthDhcp);
    yes_no(kColumnIpAdaptive, c.IpAdaptive);
    yes_no(kColumnPtz, c.Ptz);
    yes_no(kColumnAudio, c.AudioIn);
    write(kColumnVideoStandard, c.LampFrequency != 0 ? "PAL" : "NTSC");
    write(kColumnSensor, SensorColumnText(c));
    // Other families get no entry at all, so their height cell keeps what it showed.
    if (c.IsSocFamily()) write(kColumnMaxHeight, c.MaxHeight);
    write(kColumnProfile, ProfileSummary(c));
    std::string p2p = P2pColumnText(c, language_index);
    // Tested before the text is moved into its cell below, as the content of a moved-from string
    // cannot be relied on.
    if (!p2p.empty()) {
        pass.p2p_button = true;
        pass.button_caption = Message(kMsgDeviceQr, language_index);
    }
    write(kColumnP2p, std::move(p2p));
    write(kColumnChannel, ChannelSummary(c));
    // Mirrors the checks in SolutionSummary so that a lens code of 3 or more skips the write;
    // writing its empty result would clear the cell. For an unnamed family the first test is
    // enough, whatever the codes.
    if (!IsNamedFamily(c) || (c.NxpType < kLensCodeLimit && c.LensIrCut < kLensCodeLimit))
        write(kColumnSolution, SolutionSummary(c, language_index));
    return pass;
}

RowTexts DeviceRowTexts(const DeviceInfo& record, const DeviceInfo& copy, int language_index,
                        const std::string& status) {
    RowTexts texts;
    texts[kColumnIp] = record.IP;
    texts[kColumnId] = record.ID;
    texts[kColumnName] = record.Name;
    texts[3] = record.VerKernel;
    texts[kColumnPlatform] = record.VerServer;
    texts[6] = record.RtspPort;
    texts[7] = record.WebPort;
    texts[8] = record.VerWeb;
    texts[kColumnWifiIp] = record.WifiIP;
    texts[kColumnStatus] = status;
    // ComposeDisplay fills the columns that the lines above do not, and the two sets do not
    // overlap. Solution and maximum height can be missing from the pass and then stay empty.
    for (auto& cell : ComposeDisplay(copy, language_index).cells)
        texts[static_cast<size_t>(cell.column)] = std::move(cell.text);
    return texts;
}

}  // namespace ui
