/*
 * Sends one set of settings to many devices in three passes, each going through the devices in
 * order on the calling thread. The equipment pass has no condition of its own, while the profile
 * and boot passes depend on the settings; a sensor or maximum-height change turns on both. Results
 * are kept in a vector parallel to the targets, so index i means the same device in both. They
 * start as succeeded, are lowered by the first failure, and are reported through the progress
 * callback only after the last pass.
 */
#include "lorvex/operations/AdditionalFunctionApply.h"

#include "common/debuglog/DebugLog.h"
#include "lorvex/command/Catalogue.h"

namespace operations {

namespace {

// Reduces a setting to the 0 or 1 that goes into the command: 0 stays 0, while 1, 2 and -1 all
// become 1.
int Flag(int value) {
    return value != 0 ? 1 : 0;
}

// Works only because results start as kSucceeded. A device whose profile command could not be sent
// and whose boot query then goes unanswered keeps kSendFailed.
void Fail(DeviceResult& result, Status status, std::string detail = {}) {
    if (result.status != Status::kSucceeded) return;  // the first failure is the one shown
    result.status = status;
    result.message_id = kMsgAffiFailed;
    result.detail = std::move(detail);
}

}  // namespace

std::vector<DeviceResult> ApplyAdditionalFunction(command::IDeviceChannel& channel,
                                                  platform::Clock& clock,
                                                  const std::vector<AffiTarget>& targets,
                                                  const AffiApplySettings& s,
                                                  const RunControl& control) {
    std::vector<DeviceResult> results;
    // Message id 0 is a placeholder until the final loop; Fail replaces it earlier for a device
    // that fails.
    for (const auto& t : targets) results.push_back(MakeResult(t.target, Status::kSucceeded, 0));
    // Sends to the device at index i, records a failure in the result at the same index, and
    // returns whether the command left, so a caller can end its pass.
    auto send = [&](size_t i, const std::string& sentence) {
        const Status status = FromChannel(
            channel.SendCommand(targets[i].target.id, targets[i].target.address, sentence));
        if (status != Status::kSucceeded) Fail(results[i], status);
        return status == Status::kSucceeded;
    };

    if (s.ProfileStep()) {
        // One round per stream size code, so every device gets code 0 before any gets code 1.
        for (int code = 0; code < discovery::kStreamSizeCodes && !control.Stopped(); ++code) {
            const auto& p = s.m_affiStreams[static_cast<size_t>(code)];
            // The level is stored as an index and sent as tens: 0 becomes 10, 3 becomes 40.
            const std::string sentence =
                command::VeprofileSet(code, p.Profile, p.Level * 10 + 10, p.IdrEnable);
            for (size_t i = 0; i < targets.size(); ++i)
                if (!targets[i].target.soc_family) send(i, sentence);
            // Paid once per code, not once per device, so the number of devices does not add to
            // it.
            clock.SleepMs(kProfileStepPauseMs);
        }
    }

    const std::string equipment =
        command::EquipcfgSet(Flag(s.m_nAffiIrCut), Flag(s.m_nAffiIrLight), Flag(s.m_nAffiIrColor),
                             Flag(s.m_nAffiAlarmHost), Flag(s.m_nAffiPtzWiper), Flag(s.m_nAffiGps));
    for (size_t i = 0; i < targets.size() && !control.Stopped(); ++i) {
        if (targets[i].target.soc_family) continue;
        if (!send(i, equipment)) break;  // the step ends at the first failed send
    }

    if (s.BootStep()) {
        std::string boot = command::kBootargsSetHead;
        std::string refused;
        // Board kinds outside 1 to 4 get neither the sensor nor the maximum-height part.
        const bool board = s.m_nAffiBoardKind >= 1 && s.m_nAffiBoardKind <= 4;
        if (s.m_bAffiSensorSet != 0 && board) {
            const auto part = command::BootargsSensorPart(s.m_strAffiSensor);
            if (part.Ok()) {
                boot += part.text;
            } else {
                // The boot text is shared by the devices, so one refused part holds back this pass
                // for each device it reaches. If both parts are refused, the later reason is kept.
                refused = part.error;
            }
        }
        if (s.m_bAffiMaxHeightSet != 0 && board) {
            const auto part = command::BootargsMaxHeightPart(s.m_strAffiMaxHeight);
            if (part.Ok()) {
                boot += part.text;
            } else {
                refused = part.error;
            }
        }
        bool lens_appended = false;
        for (size_t i = 0; i < targets.size() && !control.Stopped(); ++i) {
            const AffiTarget& t = targets[i];
            if (!refused.empty()) {
                Fail(results[i], Status::kRefused, refused);
                continue;
            }
            if (!s.m_strAffiDevType.empty() && s.m_strAffiDevType != t.dev_type) {
                // Sent only when a type was chosen and the device does not already have it. It
                // goes before the boot query, which follows even if this command fails.
                const auto type = command::VersionSetTypeSelect(s.m_strAffiDevType);
                if (type.Ok()) {
                    send(i, type.text);
                } else {
                    Fail(results[i], Status::kRefused, type.error);
                }
            }
            // Once appended the lens part stays for the devices after this one.
            if (t.target.soc_family && s.m_nAffiLensIrCut != -1 &&
                s.m_nAffiLensIrCut != t.lens_ircut && !lens_appended) {
                boot += command::BootargsLensIrCutPart(s.m_nAffiLensIrCut);
                lens_appended = true;
            }
            std::string reply;
            if (channel.QueryCommand(t.target.id, t.target.address, boot, reply) ==
                command::ChannelStatus::kOk) {
                LORVEX_LOG(256, "设置附加功能%s, %s, (%s)", t.target.id.c_str(), boot.c_str(),
                           reply.c_str());
            } else {
                Fail(results[i], Status::kNoReply);
                LORVEX_LOG(256, "设置附加功能失败%s, %s", t.target.id.c_str(), boot.c_str());
            }
            // Follows each device that was queried, answered or not, so ten devices take at least
            // 30 seconds. The stop flag is next looked at after the pause.
            clock.SleepMs(kBootStepPauseMs);
        }
    }
    for (auto& r : results) {
        if (r.status == Status::kSucceeded) r.message_id = kMsgAffiSucceeded;
        if (control.progress) control.progress(r);
    }
    return results;
}

}  // namespace operations
