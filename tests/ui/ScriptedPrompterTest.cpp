#include <gtest/gtest.h>

#include "tests/ui/ScriptedPrompter.h"

namespace ui {
namespace {

// The double the controller's tests answer dialogs with: answers come in script order and
// carry the values a user would enter.
TEST(ScriptedPrompter, AnswersInScriptOrderAndRecordsWhatWasAsked) {
    ScriptedPrompter prompter;
    prompter.AnswerOk(NvrSettingValues{true, 0x0A000005u, 9000, 30});
    prompter.AnswerCancel<EnableValues>();
    prompter.AnswerYesNo(true);

    const auto nvr = prompter.AskNvrSetting(NvrSettingValues{});
    ASSERT_TRUE(nvr.has_value());
    EXPECT_EQ(nvr->port, 9000);
    EXPECT_EQ(prompter.last_nvr_setting, NvrSettingValues{});
    EXPECT_EQ(prompter.AskEnable(EnableDialog::Defaults("DHCP")), std::nullopt);
    EXPECT_TRUE(prompter.AskYesNo("Are you sure to restore the devices to default?"));
    prompter.ShowMessage("Invalid IP");
    EXPECT_TRUE(prompter.AllAnswered());
    EXPECT_EQ(
        prompter.Questions(),
        (std::vector<std::string>{"DHCP", "Are you sure to restore the devices to default?"}));
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{"Invalid IP"}));
}

}  // namespace
}  // namespace ui
