/*
 * Drives the additional-function dialog through its static functions. FromConfig turns a device
 * configuration into values, Opening turns those into control contents, Accept checks the edited
 * controls and writes them back, and ToApplySettings compares the result with the configuration to
 * decide which settings and steps are needed. The calls build on each other in that order, and
 * values the dialog does not show travel through unchanged. Captions and refusals depend on the
 * one shared message language.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/DevAffiFunDialog.h"

namespace ui {
namespace {

using discovery::DeviceInfo;
using D = DevAffiFunDialog;

class DevAffiFunDialogTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::Messages().SetLanguageIndex(i18n::kLangEnglish); }
    // The message table is shared by the whole process, so a language set in one test would
    // otherwise stay in force for the next.
    void TearDown() override { i18n::Messages().SetLanguageIndex(i18n::kLangEnglish); }

    static DeviceInfo Camera() {
        DeviceInfo c;
        c.ID = "CAM1";
        c.Solution = "hisi";
        c.IrCut = 1;
        c.IrLight = 1;
        c.Gps = 1;
        c.SensorType = 2;
        c.Cpu = "8135S";
        c.DevType = "IPC";
        c.LensIrCut = 0;
        // These numbers differ from the default profile 3, level 5, itype 2, so a stream table
        // that got lost on the way would not compare equal.
        c.Streams[4] = {1, 2, 0};
        return c;
    }

    // Opens the dialog for `copy`, lets `edit` change the controls, presses OK.
    template <typename Edit>
    static std::pair<DialogCheck, DevAffiFunValues> Run(const DeviceInfo& copy, Edit edit) {
        DevAffiFunValues values = DevAffiFunValues::FromConfig(copy);
        DevAffiFunControls controls = D::Opening(values);
        edit(controls);
        const DialogCheck check = D::Accept(controls, values);
        return {check, values};
    }
};

TEST_F(DevAffiFunDialogTest, OpensWithTheDeviceAndCarriesWhatItDoesNotShow) {
    const DeviceInfo copy = Camera();
    const DevAffiFunValues values = DevAffiFunValues::FromConfig(copy);
    const DevAffiFunControls controls = D::Opening(values);
    EXPECT_EQ(controls.sensor, "IMX122");
    EXPECT_EQ(controls.max_height, "");
    // The device reports IPC and a lens of 0, yet both boxes open without a choice. What they hold
    // on OK is therefore not what the device reported.
    EXPECT_EQ(controls.dev_type, "");
    EXPECT_EQ(controls.lens, -1);

    const auto [check, accepted] = Run(copy, [](DevAffiFunControls&) {});
    ASSERT_TRUE(check.accepted);
    const AffiApplySettings s = D::ToApplySettings(accepted, copy);
    EXPECT_EQ(s.m_strAffiSensor, "IMX122");
    // The sensor was not touched either, but a text that is not empty is enough to raise its flag.
    EXPECT_EQ(s.m_bAffiSensorSet, 1);
    EXPECT_EQ(s.m_bAffiMaxHeightSet, 0);
    EXPECT_EQ(s.m_nAffiIrCut, 1);
    EXPECT_EQ(s.m_nAffiIrLight, 1);
    EXPECT_EQ(s.m_nAffiGps, 1);
    EXPECT_EQ(s.m_nAffiIrColor, 0);
    EXPECT_EQ(s.m_nAffiBoardKind, 2);
    EXPECT_EQ(s.m_affiStreams, copy.Streams);
    EXPECT_EQ(s.m_bAffiCpuSet, 1) << "the CPU text travels through from the copy";
    // Not touching the lens box for a lens of 0 still counts as a change.
    EXPECT_EQ(s.m_nAffiLensIrCut, -1);
    EXPECT_EQ(s.m_bAffiLensChanged, 1);
    EXPECT_TRUE(s.ProfileStep());
    EXPECT_TRUE(s.BootStep());
}

TEST_F(DevAffiFunDialogTest, NothingChangedSetsNoFlag) {
    DeviceInfo copy = Camera();
    // Emptied because a CPU text raises its flag just by being present, as the test above shows.
    copy.Cpu.clear();
    copy.LensIrCut = 1;
    const auto [check, accepted] = Run(copy, [&](DevAffiFunControls& c) {
        c.sensor.clear();
        c.max_height.clear();
        // The box opens on -1, which would count as a change from the device's 1, so it has to be
        // set to match.
        c.lens = copy.LensIrCut;
        c.dev_type = copy.DevType;
    });
    ASSERT_TRUE(check.accepted);
    const AffiApplySettings s = D::ToApplySettings(accepted, copy);
    EXPECT_EQ(s.m_bAffiSensorSet + s.m_bAffiMaxHeightSet + s.m_bAffiDevTypeChanged +
                  s.m_bAffiLensChanged + s.m_bAffiCpuSet,
              0);
    EXPECT_FALSE(s.ProfileStep());
    EXPECT_FALSE(s.BootStep()) << "only the equipment command is sent";
}

TEST_F(DevAffiFunDialogTest, DeviceTypeComparesExactly) {
    const DeviceInfo copy = Camera();
    // Upper and lower case and a trailing blank both count as a change.
    for (const auto& [typed, changed] :
         std::array<std::pair<const char*, int>, 3>{{{"IPC", 0}, {"ipc", 1}, {"IPC ", 1}}}) {
        // Clang 14 cannot capture a structured binding.
        const char* const type = typed;
        const auto [check, accepted] = Run(copy, [&](DevAffiFunControls& c) { c.dev_type = type; });
        EXPECT_EQ(D::ToApplySettings(accepted, copy).m_bAffiDevTypeChanged, changed) << typed;
    }
}

TEST_F(DevAffiFunDialogTest, RefusesHeightsTheSensorCannotGive) {
    struct Case {
        const char* sensor;
        const char* height;
        bool accepted;
    };
    // IMX122 is refused 1296 and NONE is refused 960, while an empty height passes for both. The
    // height need not be a clean number: 1080p is still refused for NONE, and abc, which has no
    // digits, passes.
    const std::array cases = {
        Case{"IMX122", "1296", false},     Case{"IMX122", "1080", true}, Case{"IMX122", "", true},
        Case{"NONE", "960", false},        Case{"NONE", "720", true},    Case{"NONE", "", true},
        Case{"my IMX122b", "1296", false},  // the sensor text is searched, not compared
        Case{"IMX222", "1296", true},      Case{"NONE", "1080p", false}, Case{"NONE", "abc", true},
    };
    for (const auto& c : cases) {
        DevAffiFunValues values = DevAffiFunValues::FromConfig(Camera());
        const DevAffiFunValues before = values;
        const DialogCheck check = D::Accept({c.sensor, c.height, "", 1}, values);
        EXPECT_EQ(check.accepted, c.accepted) << c.sensor << " " << c.height;
        if (c.accepted) {
            EXPECT_EQ(values.sensor, c.sensor);
            EXPECT_EQ(values.max_height, c.height);
            EXPECT_EQ(values.lens, 1);
        } else {
            EXPECT_EQ(values, before) << "a refusal keeps the dialog open and changes nothing";
            EXPECT_EQ(check.focus_control, D::kMaxHeightCombo);
        }
    }
}

TEST_F(DevAffiFunDialogTest, RefusalNamesSensorAndHeightInTheLanguage) {
    DevAffiFunValues values;
    // Sensor and height are put into the sentence, whose language is the one set at the time of
    // the call, so the same controls give another text after a switch.
    EXPECT_EQ(D::Accept({"IMX122", "1296", "", -1}, values).message,
              "IMX122 does not support a maximum height of 1296");
    i18n::Messages().SetLanguageIndex(i18n::kLangChinese);
    EXPECT_EQ(D::Accept({"IMX122", "1296", "", -1}, values).message, "IMX122不支持最大高度1296");
    i18n::Messages().SetLanguageIndex(i18n::kLangTurkish);
    EXPECT_EQ(D::Accept({"NONE", "960", "", -1}, values).message,
              "NONE azami 960 yüksekliğini desteklemiyor");
}

TEST_F(DevAffiFunDialogTest, ListsInCodeOrder) {
    // The position in the list is the code: item 2 is IMX122, the name shown for sensor type 2.
    // Inserting or moving an item would shift the codes behind it.
    const std::vector<std::string> sensors = D::SensorItems();
    ASSERT_EQ(sensors.size(), 9u);
    EXPECT_EQ(sensors[0], "");
    EXPECT_EQ(sensors[2], "IMX122");
    EXPECT_EQ(sensors[8], "IMX222");
    EXPECT_EQ(D::MaxHeightItems(), (std::vector<std::string>{"", "720", "960", "1080", "1296"}));
    EXPECT_EQ(D::LensItems(), (std::vector<std::string>{"Not defined", "Samll Len", "Large Len"}));
    EXPECT_EQ(D::Caption(), "Set Addtional Function");
    i18n::Messages().SetLanguageIndex(i18n::kLangTurkish);
    EXPECT_EQ(D::LensItems()[2], "Büyük Lens");
}

TEST_F(DevAffiFunDialogTest, ALensOutsideTheListIsNone) {
    // The lens list has positions 0 to 2, so 3 is the first one past its end. The empty sensor and
    // height keep the height check from refusing.
    for (const int lens : {-1, 3, 42}) {
        DevAffiFunValues values;
        ASSERT_TRUE(D::Accept({"", "", "", lens}, values).accepted);
        EXPECT_EQ(values.lens, -1) << lens;
    }
}

}  // namespace
}  // namespace ui
