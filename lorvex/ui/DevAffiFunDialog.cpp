/*
 * Holds the logic of the additional-function dialog apart from its window. FromConfig loads a
 * device copy into the values, Opening puts the four editable ones in the controls, Accept checks
 * the controls and writes them back, and ToApplySettings turns the values into members and flags
 * for the apply. Values without a control are carried only in the values object, so the same
 * object has to serve from opening to apply.
 */
#include "lorvex/ui/DevAffiFunDialog.h"

#include "lorvex/command/NameTables.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/ConfigDisplay.h"

namespace ui {

namespace {

constexpr int kImx122MaxHeight = 1080;
constexpr int kNoSensorMaxHeight = 720;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The maximum height, device type, lens and board kind are not set here and keep their defaults.
// The sensor is looked up by code in the same name table that fills SensorItems.
DevAffiFunValues DevAffiFunValues::FromConfig(const discovery::DeviceInfo& copy) {
    DevAffiFunValues values;
    values.ir_cut = copy.IrCut;
    values.ir_light = copy.IrLight;
    values.ir_color = copy.IrColor;
    values.alarm_host = copy.AlarmHost;
    values.ptz_wiper = copy.PtzWiper;
    values.gps = copy.Gps;
    values.sensor = command::SensorName(copy.SensorType);
    values.cpu = copy.Cpu;
    values.streams = copy.Streams;
    return values;
}

DevAffiFunControls DevAffiFunDialog::Opening(const DevAffiFunValues& values) {
    return DevAffiFunControls{values.sensor, values.max_height, values.dev_type, values.lens};
}

std::string DevAffiFunDialog::Caption() {
    return i18n::GetMessage(kCaptionMessage);
}

std::vector<std::string> DevAffiFunDialog::SensorItems() {
    std::vector<std::string> items;
    for (int code = 0; code < command::kSensorNameCount; ++code)
        items.push_back(command::SensorName(code));
    return items;
}

std::vector<std::string> DevAffiFunDialog::MaxHeightItems() {
    std::vector<std::string> items;
    for (int code = 0; code < command::kMaxHeightNameCount; ++code)
        items.push_back(command::MaxHeightName(code));
    return items;
}

std::vector<std::string> DevAffiFunDialog::LensItems() {
    // The order must follow the lens codes 0, 1 and 2, as in LensIrCutName, because the picked
    // index is stored as the code.
    return {i18n::GetMessage(kMsgLensNotDefined), i18n::GetMessage(kMsgLensSmall),
            i18n::GetMessage(kMsgLensLarge)};
}

std::string DevAffiFunDialog::HeightRefusal(const std::string& sensor, const std::string& height) {
    // Each language has a whole sentence, as the sensor and height stand in different places.
    switch (i18n::Messages().GetLanguageIndex()) {
        case i18n::kLangChinese:
        case i18n::kLangTraditionalChinese:
            return sensor + "不支持最大高度" + height;
        case i18n::kLangTurkish:
            return sensor + " azami " + height + " yüksekliğini desteklemiyor";
        default:
            return sensor + " does not support a maximum height of " + height;
    }
}

DialogCheck DevAffiFunDialog::Accept(const DevAffiFunControls& controls, DevAffiFunValues& values) {
    if (!controls.max_height.empty()) {
        const int height = discovery::TextToInt(controls.max_height);
        // The sensor name may stand anywhere in the box's text, and case counts. IMX122 passes
        // with 1080 and is refused with 1200; NONE is refused with 1080. An empty height skips the
        // test.
        const bool refused = (Contains(controls.sensor, "IMX122") && height > kImx122MaxHeight) ||
                             (Contains(controls.sensor, "NONE") && height > kNoSensorMaxHeight);
        if (refused) {
            return DialogCheck::Refuse(kMaxHeightCombo,
                                       HeightRefusal(controls.sensor, controls.max_height));
        }
    }
    // Reached only after the check, so a refusal leaves the values as they were.
    values.sensor = controls.sensor;
    values.max_height = controls.max_height;
    values.dev_type = controls.dev_type;
    values.lens = controls.lens >= 0 && controls.lens <= 2 ? controls.lens : -1;
    return DialogCheck::Accept();
}

AffiApplySettings DevAffiFunDialog::ToApplySettings(const DevAffiFunValues& v,
                                                    const discovery::DeviceInfo& copy) {
    AffiApplySettings s;
    s.m_nAffiAlarmHost = v.alarm_host;
    s.m_nAffiGps = v.gps;
    s.m_nAffiIrCut = v.ir_cut;
    s.m_nAffiPtzWiper = v.ptz_wiper;
    s.m_nAffiIrLight = v.ir_light;
    s.m_nAffiIrColor = v.ir_color;
    s.m_strAffiSensor = v.sensor;
    s.m_strAffiMaxHeight = v.max_height;
    s.m_strAffiDevType = v.dev_type;
    s.m_nAffiBoardKind = v.board_kind;
    s.m_bAffiSensorSet = v.sensor.empty() ? 0 : 1;
    s.m_bAffiMaxHeightSet = v.max_height.empty() ? 0 : 1;
    // This flag and the lens flag compare with the device's copy, while the Set flags only tell
    // whether a text is present. Lens 1 against a copy with LensIrCut 0 gives 1; equal codes give
    // 0.
    s.m_bAffiDevTypeChanged = v.dev_type != copy.DevType ? 1 : 0;
    s.m_bAffiLensChanged = v.lens != copy.LensIrCut ? 1 : 0;
    s.m_bAffiCpuSet = v.cpu.empty() ? 0 : 1;
    s.m_nAffiLensIrCut = v.lens;
    s.m_affiStreams = v.streams;
    return s;
}

}  // namespace ui
