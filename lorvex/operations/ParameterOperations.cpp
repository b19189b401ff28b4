/*
 * Changes settings such as DHCP, audio, time, video, NVR and on-screen text on lists of devices.
 * The simple setters build one command and pass it to SendToAll, where a successful send is
 * enough, or to QueryToAll, which makes a query and refuses all targets if the sentence could not
 * be built. SetNvr has a loop of its own because it ends at the first failure. PlanDeviceSetting
 * sends nothing: it returns a list of commands with delays for the caller to carry out.
 */
#include "lorvex/operations/ParameterOperations.h"

#include <array>

#include "common/platform/Ipv4.h"
#include "lorvex/command/ReplyParsing.h"

namespace operations {

namespace {

// EnableOperationOf uses the enum value as the index, so the rows must stay in the order of
// EnableSetting, and a new setting needs its row at the matching place and a larger array size.
constexpr std::array<EnableOperation, 5> kEnableOperations = {{
    {EnableSetting::kDhcp, "DHCP", command::EthcfgSetDhcp, 10068, 10067},
    {EnableSetting::kIpAdaptive, "IP ADAPTIVE", command::EthcfgSetIpAdaptive, 10062, 10061},
    {EnableSetting::kPtz, "PTZ", command::CapabilitySetPtz, 10060, 10059},
    {EnableSetting::kHk32Nvr, "HK32Nvr", command::Hk32ChannelsEnable, 10075, 10074},
    {EnableSetting::kNightFace, "NightFace", command::NightFaceMode, 10077, 10076},
}};

// Success means only that the channel reported the send as done; no reply is read, so it does not
// show that the device applied the command.
DeviceResult Send(command::IDeviceChannel& channel, const Target& target,
                  const std::string& command, uint32_t success_message, uint32_t failure_message) {
    const auto status = channel.SendCommand(target.id, target.address, command);
    return MakeResult(target, FromChannel(status),
                      status == command::ChannelStatus::kOk ? success_message : failure_message);
}

// UTF-16 code units of a UTF-8 text: two for characters beyond the basic plane.
size_t Utf16Units(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes 10xxxxxx continue a character that was already counted at its first byte.
        if ((c & 0xC0) == 0x80) continue;
        // A first byte 11110xxx opens a four-byte character, which takes a surrogate pair in
        // UTF-16. A plain letter, a two-byte é and a four-byte emoji thus count 1 + 1 + 2 = 4
        // units in 7 bytes.
        units += (c & 0xF8) == 0xF0 ? 2 : 1;
    }
    return units;
}

std::string Lower(std::string text) {
    // Changes A to Z only, whatever the locale, so the bytes of characters outside ASCII pass
    // unchanged.
    for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Gives each target the same refusal and reports it through progress, so callers get a result per
// target although nothing is sent. The stop flag is not looked at.
std::vector<DeviceResult> RefuseAll(const std::vector<Target>& targets, uint32_t message_id,
                                    const std::string& reason, const RunControl& control) {
    std::vector<DeviceResult> results;
    for (const Target& target : targets) {
        results.push_back(MakeResult(target, Status::kRefused, message_id, reason));
        if (control.progress) control.progress(results.back());
    }
    return results;
}

}  // namespace

const EnableOperation& EnableOperationOf(EnableSetting setting) {
    // setting must be a value with a row in the table, as it is used directly as the index.
    return kEnableOperations[static_cast<size_t>(setting)];
}

std::vector<DeviceResult> SendToAll(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, const std::string& command,
                                    uint32_t success_message, uint32_t failure_message,
                                    const RunControl& control) {
    // The command text was finished by the caller and is the same for each target; a failed send
    // shows up in that target's own result.
    return ForEachTarget(targets, control, [&](const Target& target) {
        return Send(channel, target, command, success_message, failure_message);
    });
}

std::vector<DeviceResult> SetEnable(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, EnableSetting setting,
                                    bool on, const RunControl& control) {
    const EnableOperation& op = EnableOperationOf(setting);
    return SendToAll(channel, targets, op.command(on ? 1 : 0), op.success_message,
                     op.failure_message, control);
}

std::vector<DeviceResult> SetAudio(command::IDeviceChannel& channel,
                                   const std::vector<Target>& targets, bool enabled, int input_type,
                                   const RunControl& control) {
    return SendToAll(channel, targets, command::AudiocfgSet(enabled ? 1 : 0, input_type), 10071,
                     10070, control);
}

std::vector<DeviceResult> SetLowLight(command::IDeviceChannel& channel,
                                      const std::vector<Target>& targets, int level,
                                      const RunControl& control) {
    return SendToAll(channel, targets, command::LowLightEnhance(level), 10079, 10078, control);
}

// Gives 1 for any lampfrequency other than 0, and 0 otherwise. nullopt means that the query itself
// failed, so the caller can tell a missing answer from standard 0.
std::optional<int> ReadVideoStandard(command::IDeviceChannel& channel, const Target& target) {
    std::string reply;
    if (channel.QueryCommand(target.id, target.address, command::kVicfgList, reply) !=
        command::ChannelStatus::kOk)
        return std::nullopt;
    // Starts at 0 because the outcome of GetIntValue is not tested: if it stores nothing, the
    // standard reads as 0.
    int lamp = 0;
    command::GetIntValue(reply, "lampfrequency=", ";", lamp);
    return lamp != 0 ? 1 : 0;
}

std::vector<DeviceResult> SetVideoStandard(command::IDeviceChannel& channel,
                                           const std::vector<Target>& targets, int standard,
                                           int frame_rate, const RunControl& control) {
    return ForEachTarget(targets, control, [&](const Target& target) {
        DeviceResult result = Send(channel, target, command::VicfgSetLampFrequency(standard),
                                   kMsgVideoStandardSet, kMsgVideoStandardFailed);
        // The frame rate is sent only once the lamp frequency has gone out. If the second send
        // fails, the device has already been sent the new frequency, and the result carries the
        // failure message that both steps share.
        if (!result.Succeeded()) return result;
        return Send(channel, target, command::DevvecfgSetFrameRate(frame_rate),
                    kMsgVideoStandardSet, kMsgVideoStandardFailed);
    });
}

// The caller's time goes into the command once, so the last device of a long run is sent the same
// value as the first.
std::vector<DeviceResult> SyncTime(command::IDeviceChannel& channel,
                                   const std::vector<Target>& targets, int64_t seconds_since_1970,
                                   const RunControl& control) {
    // A send that failed is reported as such, not as "Time synchronized".
    return SendToAll(channel, targets, command::TimecfgSet(seconds_since_1970),
                     kMsgTimeSynchronized, kMsgSendFailed, control);
}

// kSucceeded here means that the target's commands were planned, not that a device took them. The
// commands of one target stay together and in order: the channel or stream choice first, then the
// rates, then the time.
DeviceSettingPlan PlanDeviceSetting(const std::vector<Target>& targets,
                                    const DeviceSettingValues& values) {
    const StreamValues& s1 = values.stream1;
    const StreamValues& s2 = values.stream2;
    DeviceSettingPlan plan;
    for (const Target& target : targets) {
        // Collected per target first, so that a later refusal can drop everything already queued
        // for that device and no partial set reaches the plan.
        std::vector<QueuedCommand> commands;
        std::string refused;
        auto queue = [&](std::string text, uint32_t delay_ms) {
            commands.push_back(QueuedCommand{target.id, std::move(text), delay_ms, target.address});
        };
        auto queue_sentence = [&](const command::Sentence& sentence, uint32_t delay_ms) {
            if (!sentence.Ok()) {
                // Keeps the first error; later sentences are still built but do not replace it.
                if (refused.empty()) refused = sentence.error;
                return;
            }
            queue(sentence.text, delay_ms);
        };
        // Targets without soc_family get channel codes and encoder sentences, which can be
        // refused. The others get stream and rate commands as plain text, so for them no refusal
        // can arise here.
        if (values.apply_channels && !target.soc_family) {
            queue(command::DevvecfgSetChannels(s1.code, s2.code), kResolutionDelayMs);
            queue_sentence(command::EnccfgSet(s1.bit_rate, s1.i_interval, s1.frame_rate,
                                              s1.bit_rate_mode, s1.preference, Lower(s1.name)),
                           kCommandDelayMs);
            // With no name for the second stream its encoder settings are left out, though its
            // code is already in the channel command queued above.
            if (!s2.name.empty())
                queue_sentence(command::EnccfgSet(s2.bit_rate, s2.i_interval, s2.frame_rate,
                                                  s2.bit_rate_mode, s2.preference, Lower(s2.name)),
                               kCommandDelayMs);
        } else if (values.apply_channels) {
            queue(command::DevvecfgSetStreams(s1.enabled ? 1 : 0, 2, s1.code, s2.enabled ? 1 : 0, 2,
                                              s2.code),
                  kResolutionDelayMs);
            // These commands take the two choices the other way round: a mode or preference of 0
            // is sent as 1, and any other value as 0. The first argument tells the streams apart,
            // 0 for stream1 and 1 for stream2.
            queue(
                command::DevvecfgSetRate(0, s1.bit_rate, s1.i_interval, s1.frame_rate,
                                         s1.bit_rate_mode == 0 ? 1 : 0, s1.preference == 0 ? 1 : 0),
                kCommandDelayMs);
            queue(
                command::DevvecfgSetRate(1, s2.bit_rate, s2.i_interval, s2.frame_rate,
                                         s2.bit_rate_mode == 0 ? 1 : 0, s2.preference == 0 ? 1 : 0),
                kCommandDelayMs);
        }
        // Does not depend on apply_channels, so the time can be set alone. time_s is not adjusted
        // for the delays of the commands queued before it.
        if (values.apply_time) queue(command::TimecfgSet(values.time_s), kCommandDelayMs);
        if (!refused.empty()) {
            // The whole target is refused, its time command included, while the other targets keep
            // their commands.
            plan.results.push_back(MakeResult(target, Status::kRefused, 0, refused));
            continue;
        }
        plan.commands.insert(plan.commands.end(), commands.begin(), commands.end());
        plan.results.push_back(MakeResult(target, Status::kSucceeded, kMsgDeviceSet));
    }
    return plan;
}

std::vector<DeviceResult> SetNvr(command::IDeviceChannel& channel,
                                 const std::vector<Target>& targets, const NvrValues& values,
                                 const RunControl& control) {
    const command::Sentence sentence =
        command::NvrcfgSet(values.enabled ? 1 : 0, platform::FormatIpv4(values.server), values.port,
                           values.heartbeat_s);
    // The sentence is the same for all targets, so an error in it is answered before the first
    // send.
    if (!sentence.Ok()) return RefuseAll(targets, kMsgNvrFailed, sentence.error, control);
    std::vector<DeviceResult> results;
    bool ended = false;
    for (const Target& target : targets) {
        // Once a send fails, the targets after it are listed but not contacted. With three targets
        // and a failure at the second, the first has succeeded, the second carries kMsgNvrFailed
        // and the third is kNotReached.
        if (ended || control.Stopped()) {
            results.push_back(MakeResult(target, Status::kNotReached, 0));
        } else {
            results.push_back(
                Send(channel, target, sentence.text, kMsgNvrSucceeded, kMsgNvrFailed));
            ended = !results.back().Succeeded();
        }
        if (control.progress) control.progress(results.back());
    }
    return results;
}

uint32_t CheckOsdName(const std::string& name_utf8) {
    // 0 means that the name fits. The limit is in UTF-16 units, so an emoji beyond the basic plane
    // uses up two of them.
    return Utf16Units(name_utf8) > kOsdNameMaxUnits ? kMsgOsdTooLong : 0;
}

std::vector<DeviceResult> QueryToAll(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets,
                                     const command::Sentence& sentence, const RunControl& control) {
    if (!sentence.Ok()) return RefuseAll(targets, 0, sentence.error, control);
    return ForEachTarget(targets, control, [&](const Target& target) {
        std::string reply;
        const auto status = channel.QueryCommand(target.id, target.address, sentence.text, reply);
        // The result follows the channel status alone; the text of the reply does not affect it.
        return MakeResult(target, FromChannel(status), 0);
    });
}

std::vector<DeviceResult> SetOsdName(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, bool shown,
                                     const std::string& name_utf8, const RunControl& control) {
    // The length is checked before the command is built, so a name that is too long reaches no
    // device and is reported with its own message.
    if (const uint32_t message = CheckOsdName(name_utf8); message != 0)
        return RefuseAll(targets, message, "the name is longer than 12 characters", control);
    return QueryToAll(channel, targets, command::OsdcfgSetNameQuoted(shown ? 1 : 0, name_utf8),
                      control);
}

std::vector<DeviceResult> SetOsdBps(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, bool shown,
                                    const RunControl& control) {
    // The builder gives plain text with no error beside it, so the text is wrapped as a Sentence,
    // the form QueryToAll takes.
    return QueryToAll(channel, targets, {command::OsdcfgSetBps(shown ? 1 : 0), {}}, control);
}

std::vector<DeviceResult> SetOsdTime(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, bool shown,
                                     const RunControl& control) {
    return QueryToAll(channel, targets, {command::OsdcfgSetTime(shown ? 1 : 0), {}}, control);
}

std::vector<DeviceResult> SetOsdPosition(command::IDeviceChannel& channel,
                                         const std::vector<Target>& targets, OsdCorner corner,
                                         const std::string& name_utf8, const RunControl& control) {
    struct Position {
        int left;
        int top;
    };
    // In a frame taken as 1920 x 1080, by OsdCorner.
    constexpr std::array<Position, 4> kPositions = {
        {{10, 50}, {1920 - 100, 50}, {10, 1080 - 50}, {1920 - 100, 1080 - 50}}};
    // The corner's value is the index, so kPositions must keep the order of OsdCorner. Index 3,
    // for example, gives left 1820 and top 1030.
    const Position p = kPositions[static_cast<size_t>(corner)];
    return QueryToAll(channel, targets, command::OsdcfgSetNamePosition(1, p.left, p.top, name_utf8),
                      control);
}

std::vector<DeviceResult> ApplyOsdName(command::IDeviceChannel& channel,
                                       const std::vector<Target>& targets,
                                       const std::string& name_utf8, const RunControl& control) {
    // If the builder refuses the name, QueryToAll answers for all targets with message 0 and the
    // builder's error as the reason.
    return QueryToAll(channel, targets, command::OsdcfgSetName(name_utf8), control);
}

std::vector<DeviceResult> ApplyDeviceName(command::IDeviceChannel& channel,
                                          const std::vector<Target>& targets,
                                          const std::string& name_utf8,
                                          const std::string& type_utf8, const RunControl& control) {
    // Name and type travel in one command, so an error in building it holds back both.
    return QueryToAll(channel, targets, command::VersionSetNameAndType(name_utf8, type_utf8),
                      control);
}

}  // namespace operations
