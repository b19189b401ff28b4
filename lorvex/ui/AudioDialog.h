#pragma once
// The audio dialog (resource 179): audio input on or off and the input type, chosen from
// "LINE-IN" and "MIC" or typed (at most 16 characters).

#include <array>
#include <string>
#include <string_view>

#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct AudioValues {
    bool enabled = false;
    std::string input_type = "MIC";
    friend bool operator==(const AudioValues&, const AudioValues&) = default;
};

class AudioDialog {
public:
    static constexpr int kDialogId = 179;
    static constexpr int kEnableCtrl = 1177;
    static constexpr int kInputTypeCtrl = 1176;
    static constexpr size_t kInputTypeMaxChars = 16;
    static constexpr const char* kCaption = "Audio";
    // The list, sorted as the combo box sorts it.
    static constexpr std::array<const char*, 2> kInputTypes = {"LINE-IN", "MIC"};

    // A typed text that names a list entry but for case or surrounding blanks becomes
    // that entry: "mic" must not switch the device to line input.
    static DialogCheck Accept(bool enable_checked, std::string_view input_text,
                              AudioValues& values);

    // The "-inputtype" value of the audio command: 0 for "MIC", 1 for anything else.
    static int InputTypeCode(const AudioValues& values) {
        return values.input_type == "MIC" ? 0 : 1;
    }
};

}  // namespace ui
