#pragma once
// The low-light dialog (resource 180): the enhancement level on a slider from 0 to 100,
// with a label that shows the level while the slider moves.

#include <algorithm>
#include <string>

#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct LowLightValues {
    int level = 50;
    friend bool operator==(const LowLightValues&, const LowLightValues&) = default;
};

class LowLightDialog {
public:
    static constexpr int kDialogId = 180;
    static constexpr int kLevelSlider = 1179;
    static constexpr int kLevelLabel = 1180;
    static constexpr int kMinLevel = 0;
    static constexpr int kMaxLevel = 100;
    static constexpr const char* kCaption = "LowLight";

    // The slider's own range holds a caller's value.
    static int SliderPosition(const LowLightValues& values) {
        return std::clamp(values.level, kMinLevel, kMaxLevel);
    }
    static std::string LevelLabel(int position) { return std::to_string(position); }
    static DialogCheck Accept(int slider_position, LowLightValues& values) {
        values.level = std::clamp(slider_position, kMinLevel, kMaxLevel);
        return DialogCheck::Accept();
    }
};

}  // namespace ui
