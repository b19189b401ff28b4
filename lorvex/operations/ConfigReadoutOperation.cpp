/*
 * Reads the configuration of many devices by handing ForEachTarget a piece of work that fills one
 * copy per device. Each device's queries pass through a wrapper that notes whether anything was
 * answered, and that note decides the device's status. The copies are changed in place.
 */
#include "lorvex/operations/ConfigReadoutOperation.h"

namespace operations {

command::ConfigQuery ChannelQuery(command::IDeviceChannel& channel, const Target& target,
                                  const std::atomic<bool>* stop) {
    // The target is copied into the returned function, but the channel and the stop flag are only
    // referred to and must outlive it.
    return [&channel, target, stop](const std::string& sentence) -> std::optional<std::string> {
        if (stop != nullptr && stop->load()) return std::nullopt;
        std::string reply;
        if (channel.QueryCommand(target.id, target.address, sentence, reply) !=
            command::ChannelStatus::kOk)
            return std::nullopt;
        return reply;
    };
}

std::vector<DeviceResult> ReadConfigurations(command::IDeviceChannel& channel,
                                             std::vector<discovery::DeviceInfo>& copies,
                                             const RunControl& control,
                                             command::NameLanguage lcd_names) {
    std::vector<Target> targets;
    targets.reserve(copies.size());
    for (const auto& copy : copies) targets.push_back(TargetOf(copy));
    // The index comes from the element's position in targets, so the third target gives 2. This
    // needs ForEachTarget to pass a reference into that vector, not a copy.
    return ForEachTarget(targets, control, [&](const Target& target) {
        // Each worker owns the copy at its target's index alone.
        discovery::DeviceInfo& copy = copies[static_cast<size_t>(&target - targets.data())];
        bool answered = false;
        const command::ConfigQuery channel_query = ChannelQuery(channel, target, control.stop);
        const command::ConfigQuery query = [&](const std::string& sentence) {
            auto reply = channel_query(sentence);
            // Stays true after the first answer: silence, answer, silence still counts as
            // succeeded.
            answered = answered || reply.has_value();
            return reply;
        };
        if (!command::ReadDeviceConfig(copy, query, lcd_names))
            return MakeResult(target, Status::kNotReached, 0);
        // A stop makes queries read as unanswered, so without this test a cancelled device would
        // be reported as kNoReply.
        if (control.Stopped() && !answered) return MakeResult(target, Status::kNotReached, 0);
        return MakeResult(target, answered ? Status::kSucceeded : Status::kNoReply, 0);
    });
}

}  // namespace operations
