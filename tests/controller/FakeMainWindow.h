#pragma once
// The main window and the prompter as plain data, for the controller's tests: every cell,
// tick, control and message is recorded; the prompter answers from a script.

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorvex/ui/MainWindowView.h"
#include "lorvex/ui/Prompter.h"
#include "tests/discovery/FakeListView.h"

namespace testsupport {

class FakeMainWindow : public ui::IMainWindowView {
public:
    // IDeviceListView, with the hidden-column rule of the real list.
    void InsertListRow(int position) override;
    void DeleteListRow(int row) override;
    void SetCellText(int row, int logical, const std::string& text) override;
    void AddLog(const std::string& text) override { log.push_back(text); }
    void RemoveRowButton(const std::string&) override {}
    void PlaceRowButtons() override {}
    void ShowDeviceCount(int count) override { device_count = count; }

    bool IsRowTicked(int row) const override { return rows.at(static_cast<size_t>(row)).ticked; }
    void SetRowTicked(int row, bool ticked) override { rows.at(static_cast<size_t>(row)).ticked = ticked; }
    int HighlightedRow() const override { return highlighted; }
    std::string CellText(int row, int logical) const override;
    void RebuildColumns(const ui::ColumnFlags& visible, const ui::ColumnPositions& positions) override;
    void SetColumnTitle(int logical, const std::string& title) override;
    void RemoveAllRowButtons() override {}
    void SetLogTitles(const std::string& time, const std::string& log_title) override {
        log_titles = {time, log_title};
    }
    void ClearLog() override { log.clear(); }
    std::string ControlText(int id) const override;
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    bool IsChecked(int id) const override { return checks.count(id) != 0 && checks.at(id); }
    void SetChecked(int id, bool checked) override { checks[id] = checked; }
    void FocusControl(int id) override { focused = id; }
    void EnableCommand(int id, bool enabled) override { enabled_commands[id] = enabled; }
    void SetBusyCursor(bool busy) override { busy_cursor = busy; }
    void TranslateWindow() override { ++translations; }
    void SetTitle(const std::string& text) override { title = text; }
    void CreateToolbar() override { ++toolbars; }
    void LayoutControls() override { ++layouts; }
    std::optional<settings::WindowPlacement> GetPlacement() const override { return std::nullopt; }
    void ApplyPlacement(const settings::WindowPlacement&) override {}
    void Hide() override { visible = false; }
    bool IsVisible() const override { return visible; }

    std::string Cell(int row, int logical) const { return CellText(row, logical); }
    void TickRows(std::initializer_list<int> which) {
        for (const int row : which) SetRowTicked(row, true);
    }

    struct Row {
        std::map<int, std::string> cells;  // by logical column
        bool ticked = false;
    };
    std::vector<Row> rows;
    ui::ColumnFlags shown{};
    std::map<int, std::string> column_titles;  // by logical column
    std::vector<std::string> log;
    std::vector<std::string> log_titles;
    std::map<int, std::string> texts;
    std::map<int, bool> checks;
    std::map<int, bool> enabled_commands;
    int highlighted = -1;
    int device_count = -1;
    int focused = 0;
    int translations = 0;
    int toolbars = 0;
    int layouts = 0;
    int rebuilds = 0;
    bool busy_cursor = false;
    bool visible = true;
    std::string title;
};

// Answers the dialogs from a script: each Ask* pops the next answer for its dialog
// (nullopt is Cancel); a dialog without a scripted answer is a test failure.
class ScriptedPrompter : public ui::Prompter {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        messages.push_back(text);
        return yes;
    }
    std::optional<ui::IpSettingValues> AskIpSetting(uint32_t) override { return Pop(ip); }
    std::optional<ui::EnableValues> AskEnable(const ui::EnableValues& values) override {
        asked_enable.push_back(values);
        return Pop(enable);
    }
    std::optional<ui::AudioValues> AskAudio(const ui::AudioValues&) override { return Pop(audio); }
    std::optional<ui::LowLightValues> AskLowLight(const ui::LowLightValues&) override { return Pop(low_light); }
    std::optional<ui::VideoStandardValues> AskVideoStandard(const ui::VideoStandardValues& values) override {
        asked_video.push_back(values);
        return Pop(video);
    }
    std::optional<ui::NvrSettingValues> AskNvrSetting(const ui::NvrSettingValues&) override { return Pop(nvr); }
    std::optional<ui::ChannelSettingValues> AskChannelSetting(const ui::ChannelSettingValues&) override {
        return Pop(channel);
    }
    std::optional<ui::ColumnFlags> AskListStyle(const ui::ColumnFlags&) override { return Pop(style); }

    std::vector<std::string> messages;
    bool yes = true;
    std::vector<ui::EnableValues> asked_enable;
    std::vector<ui::VideoStandardValues> asked_video;
    std::deque<std::optional<ui::IpSettingValues>> ip;
    std::deque<std::optional<ui::EnableValues>> enable;
    std::deque<std::optional<ui::AudioValues>> audio;
    std::deque<std::optional<ui::LowLightValues>> low_light;
    std::deque<std::optional<ui::VideoStandardValues>> video;
    std::deque<std::optional<ui::NvrSettingValues>> nvr;
    std::deque<std::optional<ui::ChannelSettingValues>> channel;
    std::deque<std::optional<ui::ColumnFlags>> style;

private:
    template <typename T>
    std::optional<T> Pop(std::deque<std::optional<T>>& script);
};

}  // namespace testsupport
