#pragma once
// The NTSC/PAL dialog (resource 178): the video standard by two radio buttons, and a frame
// rate edit that stays hidden, so the rate returned is the one the caller set (25).

#include <string>
#include <string_view>

#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct VideoStandardValues {
    int standard = 1;  // 1 PAL, 0 NTSC
    int frame_rate = 25;
    friend bool operator==(const VideoStandardValues&, const VideoStandardValues&) = default;
};

struct VideoStandardControls {
    bool pal_checked = true;
    std::string frame_rate;  // text of the hidden edit 1172
};

class VideoStandardDialog {
public:
    static constexpr int kDialogId = 178;
    static constexpr int kPalRadio = 1170;
    static constexpr int kNtscRadio = 1171;
    static constexpr int kFrameRateEdit = 1172;
    static constexpr int kFrameRateLabel = 1174;
    static constexpr const char* kCaption = "NTSC/PAL";

    // Any standard but 0 shows PAL, as the lamp frequency read from the device does.
    static VideoStandardControls Opening(const VideoStandardValues& values) {
        return VideoStandardControls{values.standard != 0, std::to_string(values.frame_rate)};
    }
    static DialogCheck Accept(const VideoStandardControls& controls, VideoStandardValues& values);
};

}  // namespace ui
