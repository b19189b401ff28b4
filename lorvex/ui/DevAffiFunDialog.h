#pragma once
// The additional-function dialog (resource 131): the boot settings of a camera (sensor,
// largest picture height, device type, lens IR-cut type), opened with the configuration
// copy of the first ticked device. Its equipment flags, CPU text and encoder profiles pass
// through unchanged. On OK the values become the main window's additional-function members,
// which the apply reads.

#include <array>
#include <string>
#include <vector>

#include "lorvex/discovery/DeviceInfo.h"
#include "lorvex/operations/AdditionalFunctionApply.h"
#include "lorvex/ui/DialogCheck.h"

namespace ui {

struct DevAffiFunValues {
    std::string sensor;
    std::string max_height;
    std::string dev_type;
    int lens = -1;  // -1 none picked, else 0 … 2
    int ir_cut = 0, ir_light = 0, ir_color = 0, alarm_host = 0, ptz_wiper = 0, gps = 0;
    std::string cpu;
    std::array<discovery::StreamProfile, discovery::kStreamSizeCodes> streams{};
    int board_kind = 2;
    friend bool operator==(const DevAffiFunValues&, const DevAffiFunValues&) = default;

    // What the dialog opens with for a device: its equipment, sensor name, CPU and
    // profiles; height and device type empty, no lens picked.
    static DevAffiFunValues FromConfig(const discovery::DeviceInfo& copy);
};

// The controls as the user left them: the boxes' edit texts and the lens selection.
struct DevAffiFunControls {
    std::string sensor;
    std::string max_height;
    std::string dev_type;
    int lens = -1;
};

// The main window's members that the apply reads.
using AffiApplySettings = operations::AffiApplySettings;

class DevAffiFunDialog {
public:
    static constexpr int kDialogId = 131;
    static constexpr uint32_t kCaptionMessage = 2050;
    static constexpr int kBootGroup = 1042;
    static constexpr int kSensorCombo = 1033, kSensorLabel = 1038;
    static constexpr int kMaxHeightCombo = 1032, kMaxHeightLabel = 1054;
    static constexpr int kDevTypeEdit = 1118, kDevTypeLabel = 1119;
    static constexpr int kLensCombo = 1030, kLensLabel = 1047;
    // Window = group box plus this; OK and Cancel below the group.
    static constexpr int kExtraWidthPx = 40, kExtraHeightPx = 80;
    static constexpr int kOkLeftPx = 40, kButtonTopPx = 10, kButtonGapPx = 10;
    static constexpr int kButtonWidthPx = 70, kButtonHeightPx = 20;

    static DevAffiFunControls Opening(const DevAffiFunValues& values);
    static std::string Caption();
    // The entries of the three lists, in code order (index = code).
    static std::vector<std::string> SensorItems();
    static std::vector<std::string> MaxHeightItems();
    static std::vector<std::string> LensItems();

    // Refuses a height the sensor cannot give (IMX122 above 1080, NONE above 720); the
    // dialog then stays open. The lens box has no free text: its index is taken as it is,
    // -1 when nothing is picked.
    static DialogCheck Accept(const DevAffiFunControls& controls, DevAffiFunValues& values);
    // The refusal's text for a sensor and height, in the current message language.
    static std::string HeightRefusal(const std::string& sensor, const std::string& height);

    // The members OK leaves for the apply; the flags compare with `copy`, the first ticked
    // device's configuration copy.
    static AffiApplySettings ToApplySettings(const DevAffiFunValues& values,
                                             const discovery::DeviceInfo& copy);
};

}  // namespace ui
