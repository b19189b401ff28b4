/*
 * Queries a device for its network, OSD and identity data and turns the answers into control and
 * value pairs for the panel. ReadSelection fills one optional part per successful reply, while
 * SelectionTexts and SelectionChecks translate only the parts that are present. A part that was
 * not obtained therefore yields no entries at all, rather than entries with blank texts or cleared
 * checks.
 */
#include "lorvex/ui/SelectionReadout.h"

#include "common/platform/TextEncoding.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/ReplyParsing.h"

namespace ui {

namespace {

constexpr const char* kEnd = ";";
constexpr int kPanelIp = 1128, kPanelMask = 1129, kPanelGateway = 1130;
constexpr int kRtspPort = 1132, kWebPort = 1133;
constexpr int kOsdName = 1138, kOsdTime = 1140, kOsdText = 1149;
constexpr int kDeviceType = 1142, kDeviceName = 1144;

// The outcome of the lookup is not passed on: the caller gets whatever text is in value
// afterwards, which starts out empty.
std::string Text(const std::string& reply, const char* key) {
    std::string value;
    command::GetValue(reply, key, kEnd, value);
    return value;
}

// A number other than 0 counts as on, so "timeen=1;" reads as true and "timeen=0;" as false.
bool Flag(const std::string& reply, const char* key) {
    int value = 0;
    command::GetIntValue(reply, key, kEnd, value);
    return value != 0;
}

// A reply that counts here: it came back and carries the success marker.
std::optional<std::string> Successful(const command::ConfigQuery& query, const char* sentence) {
    auto reply = query(sentence);
    if (!reply || !command::HasSuccess(*reply)) return std::nullopt;
    return reply;
}

}  // namespace

SelectionReadout ReadSelection(const discovery::DeviceInfo& record,
                               const command::ConfigQuery& query) {
    SelectionReadout out;
    // Taken from the record alone and set before the first query, so it holds even for a device
    // that does not answer.
    out.bps_enabled = !record.IsGrain() && !record.IsAnyka();
    const auto eth = Successful(query, command::kEthcfgList);
    if (!eth) return out;
    // Addresses come from the reply, but both ports come from the discovery record.
    out.network = SelectionReadout::Network{Text(*eth, "ethip="), Text(*eth, "ethmask="),
                                            Text(*eth, "ethgw="), record.RtspPort, record.WebPort};
    // From here on the queries are independent: if this one fails, osd stays empty and the version
    // is still asked for.
    if (const auto osd = Successful(query, command::kOsdcfgList)) {
        // The whole reply is converted before values are cut out of it, so the name is already in
        // the ANSI encoding.
        const std::string reply = platform::Utf8ToAnsi(*osd);
        out.osd = SelectionReadout::Osd{Flag(reply, "timeen="), Flag(reply, "bpsen="),
                                        Flag(reply, "nameen="), Text(reply, "name=")};
    }
    if (const auto version = Successful(query, command::kVersionList)) {
        const std::string reply = platform::Utf8ToAnsi(*version);
        out.identity = SelectionReadout::Identity{Text(reply, "devtype="), Text(reply, "devname=")};
    }
    return out;
}

std::vector<ControlText> SelectionTexts(const SelectionReadout& r) {
    std::vector<ControlText> texts;
    if (r.network) {
        texts.push_back({kPanelIp, r.network->ip});
        texts.push_back({kPanelMask, r.network->mask});
        texts.push_back({kPanelGateway, r.network->gateway});
        texts.push_back({kRtspPort, r.network->rtsp_port});
        texts.push_back({kWebPort, r.network->web_port});
    }
    if (r.osd) texts.push_back({kOsdText, r.osd->name});
    if (r.identity) {
        texts.push_back({kDeviceType, r.identity->dev_type});
        texts.push_back({kDeviceName, r.identity->dev_name});
    }
    return texts;
}

std::vector<ControlCheck> SelectionChecks(const SelectionReadout& r) {
    if (!r.osd) return {};
    return {{kSelectionOsdBps, r.osd->bps}, {kOsdTime, r.osd->time}, {kOsdName, r.osd->name_shown}};
}

}  // namespace ui
