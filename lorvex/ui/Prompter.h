#pragma once
// What the controller asks the user: message boxes, a yes/no question, and each parameter
// dialog as a function that takes the pre-filled values and returns the entered ones, or
// nothing on Cancel. The wx binding shows real dialogs; tests answer from a script.
// Called on the UI thread; the wx binding also accepts calls from a worker thread, which
// then waits until the user has answered on the UI thread.

#include <optional>
#include <string>

#include "lorvex/ui/AudioDialog.h"
#include "lorvex/ui/ChannelSettingDialog.h"
#include "lorvex/ui/DevAffiFunDialog.h"
#include "lorvex/ui/DeviceColumns.h"
#include "lorvex/ui/EnableDialog.h"
#include "lorvex/ui/IpSettingDialog.h"
#include "lorvex/ui/LowLightDialog.h"
#include "lorvex/ui/NvrSettingDialog.h"
#include "lorvex/ui/VideoStandardDialog.h"

namespace ui {

class Prompter {
public:
    virtual ~Prompter() = default;

    // A modal message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal Yes/No box; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;

    // Dialog 132; the address is pre-filled, mask and gateway are proposed from it.
    virtual std::optional<IpSettingValues> AskIpSetting(uint32_t address) = 0;
    // Dialog 174 with the caller's caption.
    virtual std::optional<EnableValues> AskEnable(const EnableValues& values) = 0;
    // Dialog 179.
    virtual std::optional<AudioValues> AskAudio(const AudioValues& values) = 0;
    // Dialog 180.
    virtual std::optional<LowLightValues> AskLowLight(const LowLightValues& values) = 0;
    // Dialog 178.
    virtual std::optional<VideoStandardValues> AskVideoStandard(
        const VideoStandardValues& values) = 0;
    // Dialog 146.
    virtual std::optional<NvrSettingValues> AskNvrSetting(const NvrSettingValues& values) = 0;
    // Dialog 172; pre-fill with ChannelSettingValues::Defaults(now) for the designed defaults.
    virtual std::optional<ChannelSettingValues> AskChannelSetting(
        const ChannelSettingValues& values) = 0;
    // Dialog 157: the column visibility after OK, forced columns applied.
    virtual std::optional<ColumnFlags> AskListStyle(const ColumnFlags& visible) = 0;
    // Dialog 131, opened with DevAffiFunValues::FromConfig of the first ticked device.
    virtual std::optional<DevAffiFunValues> AskDevAffiFun(const DevAffiFunValues& values) = 0;
    // Dialog 173 showing the P2P page written at `page_path`, until the user closes it.
    virtual void ShowP2pPage(const std::string& page_path) = 0;
    // A save-file dialog for a CSV file; nothing on Cancel.
    virtual std::optional<std::string> AskSavePath(const std::string& default_name) = 0;
    // An open-file dialog for an existing firmware package (*.tgz); nothing on Cancel.
    virtual std::optional<std::string> AskPackagePath() = 0;
};

}  // namespace ui
