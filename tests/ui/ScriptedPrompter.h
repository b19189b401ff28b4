/*
 * Replaces the dialogs with a first-in, first-out script. The Answer methods append typed entries,
 * and each Ask method first records what it was given and then calls Next, which takes the front
 * entry and checks that its type fits the question. Recording comes first, so a question is on
 * record even when its answer is missing or of the wrong kind. Messages and P2P pages are only
 * recorded and use up no answer.
 */
#pragma once
// A Prompter for tests of the controller: every question is answered from a script the test
// sets up beforehand, and everything asked is recorded. A question without a scripted answer
// fails the test and is answered with Cancel (No for yes/no).

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorvex/ui/Prompter.h"

namespace ui {

// The variant's alternative identifies the kind of dialog an answer belongs to. A new kind of
// question needs its own result type in Answer, or Next cannot look for it.
class ScriptedPrompter : public Prompter {
public:
    // What the dialog returns: the values (OK) or std::nullopt (Cancel).
    using Answer = std::variant<bool, std::optional<IpSettingValues>, std::optional<EnableValues>,
                                std::optional<AudioValues>, std::optional<LowLightValues>,
                                std::optional<VideoStandardValues>, std::optional<NvrSettingValues>,
                                std::optional<ChannelSettingValues>, std::optional<ColumnFlags>,
                                std::optional<DevAffiFunValues>, std::optional<std::string>>;

    // Queues the answer to the next question, in the order the questions come.
    template <typename T>
    void AnswerOk(T values) {
        // Wrapped in an optional because that is the type the matching Ask method looks for.
        m_answers.emplace_back(std::optional<T>(std::move(values)));
    }
    template <typename T>
    void AnswerCancel() {
        // Even an empty answer carries its type, so a cancel scripted for one dialog does not pass
        // for another. T cannot be deduced and has to be named by the caller.
        m_answers.emplace_back(std::optional<T>());
    }
    void AnswerYesNo(bool yes) { m_answers.emplace_back(yes); }

    // Message boxes in the order shown; questions (yes/no texts and dialog captions).
    const std::vector<std::string>& Messages() const { return m_messages; }
    // Only yes/no, enable, save path and package questions are listed here; the other dialogs
    // leave their trace in the last_ fields alone.
    const std::vector<std::string>& Questions() const { return m_questions; }
    // The pre-filled values of the last dialog of each kind.
    std::optional<uint32_t> last_ip_address;
    // Empty until the dialog is first asked for, which lets a test tell "never opened" from
    // "opened with defaults". A later call overwrites the value.
    std::optional<EnableValues> last_enable;
    std::optional<AudioValues> last_audio;
    std::optional<LowLightValues> last_low_light;
    std::optional<VideoStandardValues> last_video_standard;
    std::optional<NvrSettingValues> last_nvr_setting;
    std::optional<ChannelSettingValues> last_channel_setting;
    std::optional<ColumnFlags> last_list_style;
    std::optional<DevAffiFunValues> last_dev_affi_fun;
    // The P2P pages shown, in order.
    std::vector<std::string> p2p_pages;

    // Nothing in the class checks this by itself. A test that must notice a dialog that never
    // opened has to ask at its end.
    bool AllAnswered() const { return m_answers.empty(); }

    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        m_questions.push_back(text);
        return Next<bool>("yes/no", false);
    }
    std::optional<IpSettingValues> AskIpSetting(uint32_t address) override {
        last_ip_address = address;
        return Next<std::optional<IpSettingValues>>("IP setting", std::nullopt);
    }
    std::optional<EnableValues> AskEnable(const EnableValues& values) override {
        last_enable = values;
        // The caption is kept as a question too, so that enable dialogs can be told apart, for
        // example by "DHCP".
        m_questions.push_back(values.caption);
        return Next<std::optional<EnableValues>>("enable", std::nullopt);
    }
    std::optional<AudioValues> AskAudio(const AudioValues& values) override {
        last_audio = values;
        return Next<std::optional<AudioValues>>("audio", std::nullopt);
    }
    std::optional<LowLightValues> AskLowLight(const LowLightValues& values) override {
        last_low_light = values;
        return Next<std::optional<LowLightValues>>("low light", std::nullopt);
    }
    std::optional<VideoStandardValues> AskVideoStandard(
        const VideoStandardValues& values) override {
        last_video_standard = values;
        return Next<std::optional<VideoStandardValues>>("NTSC/PAL", std::nullopt);
    }
    std::optional<NvrSettingValues> AskNvrSetting(const NvrSettingValues& values) override {
        last_nvr_setting = values;
        return Next<std::optional<NvrSettingValues>>("NVR setting", std::nullopt);
    }
    std::optional<ChannelSettingValues> AskChannelSetting(
        const ChannelSettingValues& values) override {
        last_channel_setting = values;
        return Next<std::optional<ChannelSettingValues>>("channel setting", std::nullopt);
    }
    std::optional<ColumnFlags> AskListStyle(const ColumnFlags& visible) override {
        last_list_style = visible;
        return Next<std::optional<ColumnFlags>>("list style", std::nullopt);
    }
    std::optional<DevAffiFunValues> AskDevAffiFun(const DevAffiFunValues& values) override {
        last_dev_affi_fun = values;
        return Next<std::optional<DevAffiFunValues>>("additional function", std::nullopt);
    }
    void ShowP2pPage(const std::string& page_path) override { p2p_pages.push_back(page_path); }
    // Save path and package path share one answer type, so a mix-up between them passes Next's
    // type check; only the script order keeps them apart.
    std::optional<std::string> AskSavePath(const std::string& default_name) override {
        m_questions.push_back(default_name);
        return Next<std::optional<std::string>>("save path", std::nullopt);
    }
    std::optional<std::string> AskPackagePath() override {
        // There is no argument to record, so a fixed word marks the place in the sequence.
        m_questions.push_back("package");
        return Next<std::optional<std::string>>("package", std::nullopt);
    }

private:
    // ADD_FAILURE marks the test as failed without stopping it, so a fallback value is still
    // needed for the caller to carry on with.
    template <typename T>
    T Next(const char* question, T unanswered) {
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected " << question << " question";
            return unanswered;
        }
        // Moved out before pop_front, which destroys the front element.
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        // get_if gives null when the entry holds another alternative. The entry is already gone by
        // then: with an NVR answer and a yes queued, AskEnable fails and uses up the NVR answer,
        // and a following AskYesNo still gets its yes.
        if (T* value = std::get_if<T>(&answer)) return std::move(*value);
        ADD_FAILURE() << "the " << question
                      << " question got an answer scripted for another question";
        return unanswered;
    }

    std::deque<Answer> m_answers;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
};

}  // namespace ui
