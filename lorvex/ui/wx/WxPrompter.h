#pragma once
// The Prompter over real dialogs and message boxes, modal to `parent` (the main window).
// A call from a worker thread is carried out on the UI thread while the worker waits for
// the answer, as a message box of a worker thread blocks that thread.

#include <wx/window.h>

#include "lorvex/ui/Prompter.h"

namespace ui::wx {

class WxPrompter : public Prompter {
public:
    explicit WxPrompter(wxWindow* parent) : m_parent(parent) {}

    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    std::optional<IpSettingValues> AskIpSetting(uint32_t address) override;
    std::optional<EnableValues> AskEnable(const EnableValues& values) override;
    std::optional<AudioValues> AskAudio(const AudioValues& values) override;
    std::optional<LowLightValues> AskLowLight(const LowLightValues& values) override;
    std::optional<VideoStandardValues> AskVideoStandard(const VideoStandardValues& values) override;
    std::optional<NvrSettingValues> AskNvrSetting(const NvrSettingValues& values) override;
    std::optional<ChannelSettingValues> AskChannelSetting(
        const ChannelSettingValues& values) override;
    std::optional<ColumnFlags> AskListStyle(const ColumnFlags& visible) override;
    std::optional<DevAffiFunValues> AskDevAffiFun(const DevAffiFunValues& values) override;
    void ShowP2pPage(const std::string& page_path) override;
    std::optional<std::string> AskSavePath(const std::string& default_name) override;
    std::optional<std::string> AskPackagePath() override;

private:
    wxWindow* m_parent;
};

}  // namespace ui::wx
