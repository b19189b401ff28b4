#pragma once
// The additional-function apply: the encoder profiles, the equipment command and the boot
// settings the dialog gave, sent to every ticked device in three steps. Its results say
// per device whether everything it was sent arrived; nothing is shown from here.

#include <array>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/discovery/DeviceInfo.h"
#include "lorvex/operations/DeviceOperation.h"

namespace operations {

constexpr uint32_t kMsgAffiFailed = 2043;     // "Failed to set additional function"
constexpr uint32_t kMsgAffiSucceeded = 2045;  // "Succeeded to set additional function"
constexpr uint32_t kProfileStepPauseMs = 100;
constexpr uint32_t kBootStepPauseMs = 3000;

// The main window's members that the dialog's OK fills (names as the window keeps them).
struct AffiApplySettings {
    int m_nAffiAlarmHost = 0, m_nAffiGps = 0, m_nAffiIrCut = 0, m_nAffiPtzWiper = 0;
    int m_nAffiIrLight = 0, m_nAffiIrColor = 0;
    std::string m_strAffiSensor;
    std::string m_strAffiMaxHeight;
    std::string m_strAffiDevType;
    int m_nAffiBoardKind = 2;
    int m_bAffiSensorSet = 0;
    int m_bAffiMaxHeightSet = 0;
    int m_bAffiDevTypeChanged = 0;
    int m_bAffiLensChanged = 0;
    int m_bAffiCpuSet = 0;
    int m_nAffiLensIrCut = -1;
    std::array<discovery::StreamProfile, discovery::kStreamSizeCodes> m_affiStreams{};

    // The encoder-profile step runs.
    bool ProfileStep() const { return m_bAffiSensorSet != 0 || m_bAffiMaxHeightSet != 0; }
    // The boot-setting step runs.
    bool BootStep() const {
        return m_bAffiSensorSet != 0 || m_bAffiMaxHeightSet != 0 || m_bAffiCpuSet != 0 ||
               m_bAffiDevTypeChanged != 0 || m_bAffiLensChanged != 0;
    }
};

// One ticked device: where commands go, and what its configuration copy says of it.
struct AffiTarget {
    Target target;
    std::string dev_type;
    int lens_ircut = 0;
};

// The three steps in order, the devices in order within each. A device succeeds when every
// command of every step that concerned it was sent (and the boot query answered); a failed
// one carries message 2043.
std::vector<DeviceResult> ApplyAdditionalFunction(command::IDeviceChannel& channel,
                                                  platform::Clock& clock,
                                                  const std::vector<AffiTarget>& targets,
                                                  const AffiApplySettings& settings,
                                                  const RunControl& control);

}  // namespace operations
