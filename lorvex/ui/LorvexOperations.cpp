// The network operations, the device-setting and NVR runs, and the panel's OSD and name
// operations of the main window.

#include <array>
#include <set>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Ipv4.h"
#include "common/platform/UserNotice.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/IpSetChannel.h"
#include "lorvex/command/ReplyParsing.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/util/SystemUtil.h"

namespace ui {

namespace {

std::string Msg(uint32_t id) {
    return i18n::GetMessage(id);
}

constexpr uint32_t kMsgInvalidIpRun = 2062;
constexpr uint32_t kMsgSetIpFailed = 2063;
constexpr uint32_t kMsgMulticastSocket = 10002;
constexpr uint32_t kMsgNvrFailed = 10003;
constexpr uint32_t kMsgNvrSucceeded = 10010;
constexpr uint32_t kMsgRestored = 10026;
constexpr uint32_t kMsgRestoreFailed = 10027;
constexpr uint32_t kMsgDeviceSet = 10042;
constexpr uint32_t kMsgAskRestore = 10045;
constexpr uint32_t kMsgInvalidIp = 10047;
constexpr uint32_t kMsgSuccess = 10048;
constexpr uint32_t kMsgInvalidGateway = 10051;
constexpr uint32_t kMsgOsdTooLong = 10058;
constexpr size_t kOsdNameMaxUnits = 12;
constexpr uint32_t kRestoreSettleMs = 2'000;
constexpr uint32_t kResolutionDelayMs = 10'000;
constexpr uint32_t kCommandDelayMs = 2'000;

std::array<uint8_t, 4> Bytes(uint32_t address) {
    return {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

// Exactly four decimal numbers 0 … 255 separated by dots, nothing after the fourth; leading
// blanks before each number are allowed, as the address fields have always taken them.
bool IsPanelAddress(const std::string& text) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4)
            value = value * 10 + (text[i++] - '0');
        if (i == start || value > 255) return false;
    }
    return i == text.size();
}

// UTF-16 code units of a UTF-8 text: two for characters beyond the basic plane.
size_t Utf16Units(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += (c & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
}

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

}  // namespace

std::vector<CLorvexController::TickedDevice> CLorvexController::TickedDevices() const {
    std::vector<TickedDevice> devices;
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        if (const discovery::DeviceInfo* record = m_table.Row(row))
            devices.push_back({record->ID, record->Address});
    }
    return devices;
}

void CLorvexController::PostStatus(const std::string& device_id, const std::string& text) {
    m_ui.Post([this, device_id, text] {
        for (int row = 0; row < m_table.RowCount(); ++row)
            if (m_table.Row(row)->ID == device_id) WriteStatus(row, text);
    });
}

void CLorvexController::PostMessage(const std::string& text) {
    m_ui.Post([this, text] { m_prompter.ShowMessage(text); });
}

void CLorvexController::JoinWorkers() {
    if (m_setIpThread.joinable()) m_setIpThread.join();
    if (m_restoreThread.joinable()) m_restoreThread.join();
}

void CLorvexController::OnSetIp() {
    m_ui.KillTimer(kTimerFollowUpSearch);
    std::string ip;
    std::string id;
    if (!FirstTickedDevice(ip, id)) return;
    const auto values = m_prompter.AskIpSetting(IpSettingDialog::PrefillAddress(ip));
    if (!values) return;
    // One run at a time; a run sends without waiting, so the previous one ends at once.
    if (m_setIpThread.joinable()) m_setIpThread.join();
    const std::vector<TickedDevice> devices = TickedDevices();
    m_setIpThread = std::thread([this, devices, v = *values, interfaces = m_arrLocalIP] {
        command::CIpSetChannel channel;
        const bool injected = static_cast<bool>(m_services.send_ip_set);
        if (!injected && !channel.Open()) {
            PostMessage(Msg(kMsgMulticastSocket));
            return;
        }
        const auto base = Bytes(v.address);
        int host = base[3];
        for (const auto& device : devices) {
            if (m_bStopWorkers) break;
            if (host < 2 || host > 254) {
                PostMessage(Msg(kMsgInvalidIpRun));
                break;
            }
            if (host == 217) host = 218;
            const std::string address = std::to_string(base[0]) + "." + std::to_string(base[1]) +
                                        "." + std::to_string(base[2]) + "." + std::to_string(host);
            const bool sent =
                injected
                    ? m_services.send_ip_set(device.id, address, Bytes(v.mask), Bytes(v.gateway))
                    : channel.SendIpSet(
                          device.id, address, Bytes(v.mask), Bytes(v.gateway),
                          command::IpSetBindAddress(interfaces, device.address, address));
            if (!sent) {
                PostMessage(Msg(kMsgSetIpFailed));
                break;
            }
            ++host;
        }
        channel.Close();
        m_ui.Post([this, host] { m_settings.m_nIpCounter = static_cast<uint32_t>(host); });
        if (m_services.flush_arp) {
            m_services.flush_arp();
        } else {
            util::FlushArpCache();
        }
    });
}

void CLorvexController::OnApplyAddress() {
    const std::string address = m_view.ControlText(ctrl::kPanelIp);
    const std::string mask = m_view.ControlText(ctrl::kPanelMask);
    const std::string gateway = m_view.ControlText(ctrl::kPanelGateway);
    if (!IsPanelAddress(address) || !IsPanelAddress(mask) || !IsPanelAddress(gateway)) {
        m_prompter.ShowMessage(Msg(kMsgInvalidIp));
        return;
    }
    const std::string prefix = address.substr(0, address.rfind('.') + 1);
    if (gateway.compare(0, prefix.size(), prefix) != 0) {
        m_prompter.ShowMessage(Msg(kMsgInvalidGateway));
        return;
    }
    const int row = m_view.HighlightedRow();
    const discovery::DeviceInfo* record = m_table.Row(row);
    if (record == nullptr) return;
    const command::Sentence sentence = command::EthcfgSetAddress(address, mask, gateway);
    std::string reply;
    if (QueryCommand(record->ID, record->Address, sentence.text, reply) &&
        command::HasSuccess(reply))
        m_view.SetCellText(row, kColumnIp, address);
}

void CLorvexController::OnApplyPorts() {
    const std::string rtsp = m_view.ControlText(ctrl::kRtspPort);
    const std::string web = m_view.ControlText(ctrl::kWebPort);
    if (rtsp.empty() || web.empty()) return;
    const command::Sentence sentence = command::PortcfgSet(rtsp, web);
    if (!sentence.Ok()) {
        m_prompter.ShowMessage(sentence.error);
        return;
    }
    for (const auto& device : TickedDevices()) {
        std::string reply;
        if (QueryCommand(device.id, device.address, sentence.text, reply) &&
            command::HasSuccess(reply))
            m_prompter.ShowMessage(Msg(kMsgSuccess));
    }
}

void CLorvexController::OnRestoreDefault() {
    m_ui.KillTimer(kTimerFollowUpSearch);
    if (!HasTickedDevice()) return;
    if (!m_prompter.AskYesNo(Msg(kMsgAskRestore))) return;
    if (m_restoreThread.joinable()) m_restoreThread.join();
    SetBusy(true);
    const std::vector<TickedDevice> devices = TickedDevices();
    m_restoreThread = std::thread([this, devices] {
        auto restored = std::make_shared<std::set<std::string>>();
        for (const auto& device : devices) {
            if (m_bStopWorkers) break;
            std::string reply;
            if (!QueryCommand(device.id, device.address, command::kRestoreDefaults, reply)) {
                PostStatus(device.id, Msg(kMsgRestoreFailed));
                continue;
            }
            PostStatus(device.id, Msg(kMsgRestored));
            restored->insert(device.id);
            m_ui.Post([this, id = device.id] {
                for (int row = 0; row < m_table.RowCount(); ++row)
                    if (m_table.Row(row)->ID == id) m_table.Row(row)->P2pQueried = 0;
            });
            PostDeviceUpdated(device.id);
        }
        platform::SleepUnlessStopped(m_clock, kRestoreSettleMs, m_bStopWorkers);
        // The restored devices come back under their default addresses at the next search.
        m_ui.Post([this, restored] {
            for (int row = m_table.RowCount() - 1; row >= 0; --row)
                if (restored->count(m_view.CellText(row, kColumnId)) != 0)
                    m_table.RemoveDeviceRow(row);
            m_ui.SetTimer(kTimerAutoRefresh, static_cast<uint32_t>(m_nRefreshInterval) * 1000u);
            SetBusy(false);
        });
    });
}

void CLorvexController::OnDeviceSetting() {
    if (!HasTickedDevice()) return;
    const auto values =
        m_prompter.AskChannelSetting(ChannelSettingValues::Defaults(m_clock.WallSeconds()));
    if (!values) return;
    const StreamSetting& s1 = values->stream1;
    const StreamSetting& s2 = values->stream2;
    SetBusy(true);
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        WriteStatus(row, "");
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        std::vector<QueuedCommand> commands;
        auto queue = [&](std::string text, uint32_t delay_ms) {
            commands.push_back(
                QueuedCommand{record->ID, std::move(text), delay_ms, record->Address});
        };
        if (values->apply_channels && !record->IsSocFamily()) {
            queue(command::DevvecfgSetChannels(s1.code, s2.code), kResolutionDelayMs);
            queue(command::EnccfgSet(s1.bit_rate, s1.i_interval, s1.frame_rate, s1.bit_rate_mode,
                                     s1.preference, Lower(s1.name))
                      .text,
                  kCommandDelayMs);
            if (!s2.name.empty())
                queue(command::EnccfgSet(s2.bit_rate, s2.i_interval, s2.frame_rate,
                                         s2.bit_rate_mode, s2.preference, Lower(s2.name))
                          .text,
                      kCommandDelayMs);
        } else if (values->apply_channels) {
            queue(command::DevvecfgSetStreams(s1.enabled ? 1 : 0, 2, s1.code, s2.enabled ? 1 : 0, 2,
                                              s2.code),
                  kResolutionDelayMs);
            queue(
                command::DevvecfgSetRate(0, s1.bit_rate, s1.i_interval, s1.frame_rate,
                                         s1.bit_rate_mode == 0 ? 1 : 0, s1.preference == 0 ? 1 : 0),
                kCommandDelayMs);
            queue(
                command::DevvecfgSetRate(1, s2.bit_rate, s2.i_interval, s2.frame_rate,
                                         s2.bit_rate_mode == 0 ? 1 : 0, s2.preference == 0 ? 1 : 0),
                kCommandDelayMs);
        }
        if (values->apply_time)
            queue(command::TimecfgSet(EpochFromLocalDateTime(values->time)), kCommandDelayMs);
        // One device's commands go into the queue together, in this order.
        m_queue.EnqueueCommands(commands);
        WriteStatus(row, Msg(kMsgDeviceSet));
    }
    SetBusy(false);
}

void CLorvexController::OnNvrSetting() {
    if (!HasTickedDevice()) return;
    const auto values = m_prompter.AskNvrSetting(NvrSettingValues{});
    if (!values) return;
    const command::Sentence sentence =
        command::NvrcfgSet(values->enabled ? 1 : 0, platform::FormatIpv4(values->server),
                           values->port, values->heartbeat_s);
    for (int row = 0; row < m_table.RowCount(); ++row) {
        if (!m_view.IsRowTicked(row)) continue;
        const discovery::DeviceInfo* record = m_table.Row(row);
        if (record == nullptr) continue;
        if (!SendCommand(record->ID, sentence.text, record->Address)) {
            m_prompter.ShowMessage(Msg(kMsgNvrFailed));
            return;
        }
        WriteStatus(row, Msg(kMsgNvrSucceeded));
    }
}

void CLorvexController::QueryTickedDevices(const command::Sentence& sentence) {
    if (!sentence.Ok()) {
        m_prompter.ShowMessage(sentence.error);
        return;
    }
    for (const auto& device : TickedDevices()) {
        std::string reply;
        QueryCommand(device.id, device.address, sentence.text, reply);
    }
}

void CLorvexController::OnOsdName() {
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    if (name.empty()) return;
    if (Utf16Units(name) > kOsdNameMaxUnits) {
        m_prompter.ShowMessage(Msg(kMsgOsdTooLong));
        return;
    }
    QueryTickedDevices(
        command::OsdcfgSetNameQuoted(m_view.IsChecked(ctrl::kOsdName) ? 1 : 0, name));
}

void CLorvexController::OnOsdBps() {
    QueryTickedDevices({command::OsdcfgSetBps(m_view.IsChecked(ctrl::kOsdBps) ? 1 : 0), {}});
}

void CLorvexController::OnOsdTime() {
    QueryTickedDevices({command::OsdcfgSetTime(m_view.IsChecked(ctrl::kOsdTime) ? 1 : 0), {}});
}

void CLorvexController::OnOsdPosition(int radio_id) {
    struct Position {
        int radio;
        int left;
        int top;
    };
    // In a frame taken as 1920 x 1080.
    constexpr std::array<Position, 4> kPositions = {
        {{ctrl::kOsdTopLeft, 10, 50},
         {ctrl::kOsdTopRight, 1920 - 100, 50},
         {ctrl::kOsdBottomLeft, 10, 1080 - 50},
         {ctrl::kOsdBottomRight, 1920 - 100, 1080 - 50}}};
    m_view.SetChecked(ctrl::kOsdName, true);
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    if (name.empty()) return;
    for (const auto& p : kPositions)
        if (p.radio == radio_id)
            QueryTickedDevices(command::OsdcfgSetNamePosition(1, p.left, p.top, name));
}

void CLorvexController::OnOsdNameApply() {
    const std::string name = m_view.ControlText(ctrl::kOsdText);
    if (name.empty()) return;
    QueryTickedDevices(command::OsdcfgSetName(name));
}

void CLorvexController::OnDeviceNameApply() {
    const std::string name = m_view.ControlText(ctrl::kDeviceName);
    const std::string type = m_view.ControlText(ctrl::kDeviceType);
    if (name.empty() || type.empty()) return;
    QueryTickedDevices(command::VersionSetNameAndType(name, type));
}

}  // namespace ui
