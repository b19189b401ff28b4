#pragma once
// The channel-setting dialog (resource 172): the two encoder streams and the device clock
// of the device-setting operation. Two check boxes switch the channel part and the time
// part on; a part that is off has its controls disabled but still read and checked on OK.

#include <array>
#include <string>

#include "lorvex/ui/DialogCheck.h"
#include "lorvex/ui/LocalDateTime.h"

namespace ui {

struct StreamSetting {
    bool enabled = true;
    std::string resolution;  // as the list shows it: "720P"
    std::string name;        // set on OK: "1/" + resolution, the form the commands use
    int code = 3;            // set on OK: the encoder size code of the resolution
    int bit_rate = 0;
    int frame_rate = 0;
    int i_interval = 0;
    int bit_rate_mode = 0;  // 0 constant (CBR), 1 variable (VBR)
    int preference = 0;     // 0 picture first, 1 frame first
    friend bool operator==(const StreamSetting&, const StreamSetting&) = default;
};

struct ChannelSettingValues {
    bool apply_channels = false;
    StreamSetting stream1{true, "720P", "", 3, 8192, 25, 25, 0, 0};
    StreamSetting stream2{true, "VGA", "", 7, 512, 15, 15, 0, 0};
    bool apply_time = false;
    LocalDateTime time;  // the time at construction, see Defaults
    bool sync_with_pc = false;
    friend bool operator==(const ChannelSettingValues&, const ChannelSettingValues&) = default;

    static ChannelSettingValues Defaults(int64_t now_s);
};

// One stream's controls as the user left them.
struct StreamControls {
    bool enabled = true;
    std::string resolution;
    std::string bit_rate;
    std::string frame_rate;
    std::string i_interval;
    int bit_rate_mode = 0;
    int preference = 0;
};

struct ChannelSettingControls {
    bool apply_channels = false;
    StreamControls stream1;
    StreamControls stream2;
    bool apply_time = false;
    std::string time;  // as the picker shows it, FormatLocalDateTime
    bool sync_with_pc = false;
};

class ChannelSettingDialog {
public:
    static constexpr int kDialogId = 172;
    static constexpr uint32_t kCaptionMessage = 10053;

    static constexpr int kApplyChannelsCheck = 1122;
    static constexpr int kStream1Enable = 1070;
    static constexpr int kStream2Enable = 1062;
    static constexpr int kStream1Size = 1057;
    static constexpr int kStream2Size = 1063;
    static constexpr int kStream1BitRate = 1094;
    static constexpr int kStream2BitRate = 1097;
    static constexpr int kStream1FrameRate = 1093;
    static constexpr int kStream2FrameRate = 1096;
    static constexpr int kStream1IInterval = 1092;
    static constexpr int kStream2IInterval = 1095;
    static constexpr int kStream1Cbr = 1098, kStream1Vbr = 1099;
    static constexpr int kStream2Cbr = 1102, kStream2Vbr = 1103;
    static constexpr int kStream1PictureFirst = 1100, kStream1FrameFirst = 1101;
    static constexpr int kStream2PictureFirst = 1104, kStream2FrameFirst = 1105;
    static constexpr int kApplyTimeCheck = 1123;
    static constexpr int kTimePicker = 1124;
    static constexpr int kSyncWithPcCheck = 1125;
    static constexpr int kSyncTimerId = 200;
    static constexpr int kSyncIntervalMs = 1000;

    // The controls that follow the apply-channels box.
    static constexpr std::array<int, 18> kStreamControls = {1070, 1057, 1092, 1093, 1094, 1098,
                                                            1099, 1100, 1101, 1062, 1063, 1095,
                                                            1096, 1097, 1102, 1103, 1104, 1105};
    // The controls that follow the apply-time box.
    static constexpr std::array<int, 2> kTimeControls = {kTimePicker, kSyncWithPcCheck};

    static constexpr std::array<const char*, 7> kStream1Sizes = {"4M",   "3M", "1080P", "960P",
                                                                 "720P", "D1", "VGA"};
    static constexpr std::array<const char*, 4> kStream2Sizes = {"D1", "VGA", "CIF", "QVGA"};

    static constexpr int kMinBitRate = 10, kMaxBitRate = 80000;
    static constexpr int kMinFrameRate = 5, kMaxFrameRate = 60;
    static constexpr int kMinIInterval = 5, kMaxIInterval = 1000;

    static ChannelSettingControls Opening(const ChannelSettingValues& values);
    static std::string Caption();

    // Reads every control (also those of a part that is off), stream 1 before stream 2,
    // each in the order I-frame interval, frame rate, bit rate. The stream 2 size is an
    // editable list: a typed size must name an encoder size ("cif" reads as "CIF"); an
    // empty or unknown text is refused rather than sent as 720P.
    static DialogCheck Accept(const ChannelSettingControls& controls, ChannelSettingValues& values);

    // Timer 200: while "Sync. with PC" is checked the picker follows the clock.
    // (Checking the box also sets it at once rather than a second later.)
    static void OnSyncTimer(ChannelSettingControls& controls, int64_t now_s);
};

// The standard message for a typed value that is none of those offered.
std::string UnknownChoiceMessage(const std::string& typed);
// The standard message for a date and time that does not read as one.
std::string DateTimeFormatMessage();

}  // namespace ui
