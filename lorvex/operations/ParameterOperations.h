#pragma once
// A device's media and service settings: the enable switches (DHCP and IP adaptive of the
// network settings among them), audio, low light, the video standard, the clock, the
// encoder channels, the OSD texts, the device name and the NVR platform registration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorvex/command/Catalogue.h"
#include "lorvex/operations/CommandQueue.h"
#include "lorvex/operations/DeviceOperation.h"

namespace operations {

constexpr uint32_t kMsgTimeSynchronized = 10046;
constexpr uint32_t kMsgDeviceSet = 10042;
constexpr uint32_t kMsgOsdTooLong = 10058;
constexpr uint32_t kMsgNvrFailed = 10003;
constexpr uint32_t kMsgNvrSucceeded = 10010;
constexpr uint32_t kMsgVideoStandardSet = 10073;
constexpr uint32_t kMsgVideoStandardFailed = 10072;
constexpr size_t kOsdNameMaxUnits = 12;
constexpr uint32_t kResolutionDelayMs = 10'000;
constexpr uint32_t kCommandDelayMs = 2'000;

// The switches set through the enable dialog: one command with 0/1 per device.
enum class EnableSetting { kDhcp, kIpAdaptive, kPtz, kHk32Nvr, kNightFace };

struct EnableOperation {
    EnableSetting setting;
    const char* caption;  // the dialog's caption
    std::string (*command)(int on);
    uint32_t success_message;
    uint32_t failure_message;
};

const EnableOperation& EnableOperationOf(EnableSetting setting);

// One SendCommand per device with the outcome's message.
std::vector<DeviceResult> SendToAll(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, const std::string& command,
                                    uint32_t success_message, uint32_t failure_message,
                                    const RunControl& control = {});

std::vector<DeviceResult> SetEnable(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, EnableSetting setting,
                                    bool on, const RunControl& control = {});

// `input_type` 0 for "MIC", 1 for line-in.
std::vector<DeviceResult> SetAudio(command::IDeviceChannel& channel,
                                   const std::vector<Target>& targets, bool enabled, int input_type,
                                   const RunControl& control = {});
std::vector<DeviceResult> SetLowLight(command::IDeviceChannel& channel,
                                      const std::vector<Target>& targets, int level,
                                      const RunControl& control = {});

// The device's lamp frequency (1 PAL, 0 NTSC); nothing when it does not answer.
std::optional<int> ReadVideoStandard(command::IDeviceChannel& channel, const Target& target);
// The lamp frequency and, once that was sent, the frame rate.
std::vector<DeviceResult> SetVideoStandard(command::IDeviceChannel& channel,
                                           const std::vector<Target>& targets, int standard,
                                           int frame_rate, const RunControl& control = {});

// The PC's clock (seconds since 1970) to every device.
std::vector<DeviceResult> SyncTime(command::IDeviceChannel& channel,
                                   const std::vector<Target>& targets, int64_t seconds_since_1970,
                                   const RunControl& control = {});

// The encoder channels and the device clock, sent later by the paced command queue.
struct StreamValues {
    bool enabled = true;
    std::string name;  // "1/720P": the form the commands take, lower-cased when sent
    int code = 3;      // encoder size code
    int bit_rate = 0;
    int frame_rate = 0;
    int i_interval = 0;
    int bit_rate_mode = 0;  // 0 constant, 1 variable
    int preference = 0;     // 0 picture first, 1 frame first
};

struct DeviceSettingValues {
    bool apply_channels = false;
    StreamValues stream1;
    StreamValues stream2;
    bool apply_time = false;
    int64_t time_s = 0;
};

struct DeviceSettingPlan {
    // Every device's commands together, in order, with their delays.
    std::vector<QueuedCommand> commands;
    std::vector<DeviceResult> results;  // 10042 for a device whose commands are queued
};

// A device whose stream name cannot travel is refused whole: none of its commands is queued.
DeviceSettingPlan PlanDeviceSetting(const std::vector<Target>& targets,
                                    const DeviceSettingValues& values);

// Registration with a central monitoring server: the same command to every device, one
// after the other; the run ends at the first device it could not be sent to (10003).
struct NvrValues {
    bool enabled = false;
    uint32_t server = 0;  // host byte order
    int port = 554;
    int heartbeat_s = 5;
};
std::vector<DeviceResult> SetNvr(command::IDeviceChannel& channel,
                                 const std::vector<Target>& targets, const NvrValues& values,
                                 const RunControl& control = {});

// The OSD and identity texts, each a query per device (any reply counts). A text that
// cannot travel is refused for every device and nothing is sent.
enum class OsdCorner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// 0, or 10058 for a name longer than 12 UTF-16 code units.
uint32_t CheckOsdName(const std::string& name_utf8);
std::vector<DeviceResult> QueryToAll(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets,
                                     const command::Sentence& sentence,
                                     const RunControl& control = {});
std::vector<DeviceResult> SetOsdName(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, bool shown,
                                     const std::string& name_utf8, const RunControl& control = {});
std::vector<DeviceResult> SetOsdBps(command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, bool shown,
                                    const RunControl& control = {});
std::vector<DeviceResult> SetOsdTime(command::IDeviceChannel& channel,
                                     const std::vector<Target>& targets, bool shown,
                                     const RunControl& control = {});
// Shows the name at a corner of a frame taken as 1920 x 1080.
std::vector<DeviceResult> SetOsdPosition(command::IDeviceChannel& channel,
                                         const std::vector<Target>& targets, OsdCorner corner,
                                         const std::string& name_utf8,
                                         const RunControl& control = {});
std::vector<DeviceResult> ApplyOsdName(command::IDeviceChannel& channel,
                                       const std::vector<Target>& targets,
                                       const std::string& name_utf8,
                                       const RunControl& control = {});
std::vector<DeviceResult> ApplyDeviceName(command::IDeviceChannel& channel,
                                          const std::vector<Target>& targets,
                                          const std::string& name_utf8,
                                          const std::string& type_utf8,
                                          const RunControl& control = {});

}  // namespace operations
