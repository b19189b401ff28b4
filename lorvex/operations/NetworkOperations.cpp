/*
 * Sets addresses and ports on devices and restores their defaults. SetIp gives a run of devices
 * consecutive host numbers and stops at the first problem, while PlanIpSetting works out the
 * numbers without sending anything, so a change to the numbering must be made in both. For a
 * single device, CheckPanelAddress judges the typed texts and ApplyAddress sends them.
 * ApplyAddress and ApplyPorts need the success mark in the reply, whereas RestoreDefaults looks
 * only at the channel status.
 */
#include "lorvex/operations/NetworkOperations.h"

#include <array>

#include "common/platform/Ipv4.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/command/ReplyParsing.h"

namespace operations {

namespace {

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
        // At most four digits are taken, so value stays below 10000. 0012 reads as 12 and 1000
        // fails the range check; a fifth digit is left standing where a dot or the end must come.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4)
            value = value * 10 + (text[i++] - '0');
        if (i == start || value > 255) return false;
    }
    return i == text.size();
}

// A query whose reply must carry "[Success]".
DeviceResult QueryForSuccess(command::IDeviceChannel& channel, const Target& target,
                             const std::string& sentence, uint32_t success_message) {
    std::string reply;
    const auto status = channel.QueryCommand(target.id, target.address, sentence, reply);
    if (status != command::ChannelStatus::kOk) return MakeResult(target, FromChannel(status), 0);
    // The device answered without the mark, so its reply is kept as the detail of the failure.
    if (!command::HasSuccess(reply)) return MakeResult(target, Status::kFailed, 0, reply);
    return MakeResult(target, Status::kSucceeded, success_message);
}

}  // namespace

IpSetRun SetIp(command::IDeviceChannel& channel, const std::vector<Target>& targets,
               const IpSetValues& values, const RunControl& control) {
    IpSetRun run;
    const auto base = Bytes(values.address);
    const auto mask = Bytes(values.mask);
    const auto gateway = Bytes(values.gateway);
    // Counts on from the fourth byte. With 253 entered and four targets, the first two get 253 and
    // 254, the third ends the run with kMsgInvalidIpRun and the fourth is not reached.
    int host = base[3];
    for (const Target& target : targets) {
        // A non-empty stop_messages marks the run as ended, and the remaining targets are still
        // listed. A stop by the caller leaves it empty.
        if (!run.stop_messages.empty() || control.Stopped()) {
            run.results.push_back(MakeResult(target, Status::kNotReached, 0));
        } else if (host < 2 || host > 254) {
            run.stop_messages = {kMsgInvalidIpRun};
            run.results.push_back(MakeResult(target, Status::kNotReached, kMsgInvalidIpRun));
        } else {
            if (host == kSkippedHost) host = kSkippedHost + 1;
            const std::string address = std::to_string(base[0]) + "." + std::to_string(base[1]) +
                                        "." + std::to_string(base[2]) + "." + std::to_string(host);
            // A zero mask or gateway is refused here without calling the channel, and a refusal
            // gives two messages instead of one.
            const auto status =
                (address == "0.0.0.0" || values.mask == 0 || values.gateway == 0)
                    ? command::ChannelStatus::kRefused
                    : channel.SendIpSet(target.id, target.address, address, mask, gateway);
            if (status == command::ChannelStatus::kOk) {
                run.results.push_back(MakeResult(target, Status::kSucceeded, 0, address));
                // Moves on only after a successful send, so after a failed one next_host holds the
                // number that was tried.
                ++host;
            } else {
                run.stop_messages = status == command::ChannelStatus::kRefused
                                        ? std::vector<uint32_t>{kMsgNullIp, kMsgSetIpFailed}
                                        : std::vector<uint32_t>{kMsgSetIpFailed};
                run.results.push_back(
                    MakeResult(target, FromChannel(status), kMsgSetIpFailed, address));
            }
        }
        if (control.progress) control.progress(run.results.back());
    }
    run.next_host = host;
    // Done after an early end too, since devices earlier in the run may already have new
    // addresses.
    channel.FlushNeighbourCache();
    return run;
}

std::vector<IpPlanEntry> PlanIpSetting(const std::vector<Target>& targets,
                                       const IpSetValues& values) {
    std::vector<IpPlanEntry> plan;
    int host = static_cast<int>(values.address & 0xFFu);
    bool stopped = false;
    for (const Target& target : targets) {
        IpPlanEntry entry{target, {}, false};
        // Done before the number is used, as in SetIp: 216 entered gives 216, 218, 219.
        if (host == kSkippedHost) host = kSkippedHost + 1;
        // Once set, stopped stays set, so this target and those after it keep an empty
        // new_address.
        stopped = stopped || host < 2 || host > 254;
        if (!stopped) {
            const uint32_t address = (values.address & 0xFFFFFF00u) | static_cast<uint32_t>(host);
            entry.new_address = platform::FormatIpv4(address);
            const auto now = platform::ParseIpv4(target.address);
            // A current address that cannot be parsed has no network to compare with and counts as
            // leaving it.
            entry.leaves_network = !now || (*now & values.mask) != (address & values.mask);
            ++host;
        }
        plan.push_back(std::move(entry));
    }
    return plan;
}

uint32_t CheckPanelAddress(const std::string& address, const std::string& mask,
                           const std::string& gateway) {
    if (!IsPanelAddress(address) || !IsPanelAddress(mask) || !IsPanelAddress(gateway))
        return kMsgInvalidIp;
    // Takes everything up to and including the last dot. The comparison is of text, so the gateway
    // must repeat the first three numbers just as typed; with the dot included, a third number 1
    // does not match 10.
    const std::string prefix = address.substr(0, address.rfind('.') + 1);
    if (gateway.compare(0, prefix.size(), prefix) != 0) return kMsgInvalidGateway;
    return 0;
}

DeviceResult ApplyAddress(command::IDeviceChannel& channel, const Target& target,
                          const std::string& address, const std::string& mask,
                          const std::string& gateway) {
    const command::Sentence sentence = command::EthcfgSetAddress(address, mask, gateway);
    // A sentence that could not be built is refused with its error, and nothing is sent.
    if (!sentence.Ok()) return MakeResult(target, Status::kRefused, 0, sentence.error);
    DeviceResult result = QueryForSuccess(channel, target, sentence.text, 0);
    if (result.Succeeded()) result.detail = address;
    return result;
}

std::vector<DeviceResult> ApplyPorts(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, const std::string& rtsp,
                                     const std::string& web, const RunControl& control) {
    // Built once, since the text does not depend on the device; an error in it is reported target
    // by target inside the loop.
    const command::Sentence sentence = command::PortcfgSet(rtsp, web);
    return ForEachTarget(targets, control, [&](const Target& target) {
        if (!sentence.Ok()) return MakeResult(target, Status::kRefused, 0, sentence.error);
        return QueryForSuccess(channel, target, sentence.text, kMsgSuccess);
    });
}

std::vector<DeviceResult> RestoreDefaults(command::IDeviceChannel& channel, platform::Clock& clock,
                                          const std::vector<Target>& targets,
                                          const RunControl& control) {
    auto results = ForEachTarget(targets, control, [&](const Target& target) {
        std::string reply;
        const auto status =
            channel.QueryCommand(target.id, target.address, command::kRestoreDefaults, reply);
        if (status == command::ChannelStatus::kOk)
            return MakeResult(target, Status::kSucceeded, kMsgRestored);
        return MakeResult(target, FromChannel(status), kMsgRestoreFailed);
    });
    // Used when the caller gave no stop flag, so that the wait has a flag to watch and runs its
    // full length.
    const std::atomic<bool> never{false};
    platform::SleepUnlessStopped(clock, kRestoreSettleMs,
                                 control.stop != nullptr ? *control.stop : never);
    return results;
}

}  // namespace operations
