#pragma once
// The main window (dialog 102) in wx: the toolbar, the top row of login, count, selection
// and refresh controls, the device list (1000), the panel of single-device fields and the
// log list (1002), under the main menu (156). It lays the controls out, implements the
// views the controller writes to, and forwards every event, timer and posted message to
// the toolkit-free CLorvexController, which holds the state and does the work.
//
// A frame rather than a dialog: only a frame carries a menu bar and a toolbar in wx. Enter
// and Escape do nothing here; every way of closing (close box, system menu, Exit) runs the
// controller's close handling before the window goes.

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/platform/UserNotice.h"
#include "lorvex/settings/SettingsStore.h"
#include "lorvex/ui/LorvexController.h"
#include "lorvex/ui/MainWindowView.h"
#include "lorvex/ui/Prompter.h"
#include "lorvex/ui/wx/CSortListCtrl.h"
#include "lorvex/ui/wx/MainWindowLayout.h"
#include "lorvex/ui/wx/WxUiLoop.h"

namespace ui::wx {

class CLorvexDlg : public wxFrame, public IMainWindowView {
public:
    struct Options {
        // Who answers the controller's questions; null: the real dialogs (WxPrompter).
        Prompter* prompter = nullptr;
        // Opens a device's web page; null: the desktop's browser (xdg-open), no shell.
        std::function<void(const std::string& url)> open_url;
        // The user's language, for a first start without a stored one.
        std::optional<uint32_t> system_lcid;
        // Lets a caller adjust the controller's services before the controller is made.
        std::function<void(ControllerServices&)> adjust_services;
    };

    // Builds the window and runs the controller's start-up (OnInitDialog); the caller shows
    // it. `store` must outlive the window.
    explicit CLorvexDlg(settings::CSettingsStore& store);
    CLorvexDlg(settings::CSettingsStore& store, Options options);
    ~CLorvexDlg() override;

    // What tests and the application reach.
    CLorvexController& Controller() { return *m_controller; }
    CSortListCtrl& DeviceList() { return *m_list; }
    wxListCtrl& LogList() { return *m_log; }
    // One of the window's own controls by its designed id (not the row buttons); null when
    // the window has none.
    wxWindow* Control(int control_id) const;
    WxUiLoop& Loop() { return m_loop; }
    const MainWindowLayout& CurrentLayout() const { return m_layout; }
    // The log list's context menu, translated, as a right click shows it.
    wxMenu* CreateLogMenu() const;
    // The device list's own menu, from the controller's items.
    wxMenu* CreateListMenu() const;
    // Check marks and enabled states of a menu's items (and its submenus), as when it opens.
    void UpdateMenuState(wxMenu& menu);
    // Runs a menu or toolbar command as the menu would.
    void RunCommand(int command);
    bool IsClosing() const { return m_bClosing; }

    // discovery::IDeviceListView
    void InsertListRow(int position) override;
    void DeleteListRow(int row) override;
    void SetCellText(int row, int logical_column, const std::string& text) override;
    void AddLog(const std::string& text) override;
    void AddLogLines(const std::vector<std::string>& lines) override;
    void BeginListUpdate() override;
    void EndListUpdate() override;
    void RemoveRowButton(const std::string& device_id) override;
    void PlaceRowButtons() override;
    void ShowDeviceCount(int count) override;

    // IMainWindowView
    bool IsRowTicked(int row) const override;
    void SetRowTicked(int row, bool ticked) override;
    int HighlightedRow() const override;
    std::vector<int> SelectedRows() const override;
    void SetRowSelected(int row, bool selected) override;
    int ColumnWidth(int logical_column) const override;
    void SetColumnWidth(int logical_column, int width_px) override;
    std::string CellText(int row, int logical_column) const override;
    void RebuildColumns(const ColumnFlags& visible, const ColumnPositions& positions) override;
    void SetColumnTitle(int logical_column, const std::string& title) override;
    void RemoveAllRowButtons() override;
    void AddRowButton(int row, int logical_column, const std::string& device_id,
                      const std::string& caption) override;
    int RowOfButton(int control_id) const override;
    void SetLogTitles(const std::string& time, const std::string& log) override;
    void ClearLog() override;
    std::vector<std::string> LogLines() const override;
    std::string ControlText(int control_id) const override;
    void SetControlText(int control_id, const std::string& text) override;
    bool IsChecked(int control_id) const override;
    void SetChecked(int control_id, bool checked) override;
    void FocusControl(int control_id) override;
    void EnableControl(int control_id, bool enabled) override;
    void EnableCommand(int command_id, bool enabled) override;
    void SetBusyCursor(bool busy) override;
    void TranslateWindow() override;
    using wxFrame::SetTitle;
    void SetTitle(const std::string& title) override;
    void SetRunProgress(const std::string& text) override;
    void CreateToolbar() override;
    void LayoutControls() override;
    std::optional<settings::WindowPlacement> GetPlacement() const override;
    void ApplyPlacement(const settings::WindowPlacement& placement) override;
    void Hide() override;
    bool IsVisible() const override;

private:
    struct NoticeGate;

    void CreateControls();
    void BindEvents();
    void InstallMessageBoxHandler();
    // The close handling, once: the controller's close and destroy steps, then the loop.
    void CloseDown();
    void RecordNaturalSizes();
    MainWindowMetrics MeasureControls() const;
    void RememberNormalRect();
    bool IsRow(int row) const;
    // The list position of a shown logical column, -1 otherwise.
    int ColumnPosition(int logical_column) const;
    std::string RowDeviceId(long row) const;
    void OnSortHook(int flag);
    void ShowAbout();

    void OnCloseWindow(wxCloseEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnControlCommand(wxCommandEvent& event);
    void OnLogContextMenu(wxContextMenuEvent& event);
    void OnListRightClick(wxListEvent& event);
    void OnCharHook(wxKeyEvent& event);

    settings::CSettingsStore& m_store;
    Options m_options;
    WxUiLoop m_loop;
    std::unique_ptr<Prompter> m_ownPrompter;
    std::shared_ptr<NoticeGate> m_notices;
    platform::MessageBoxHandler m_previousMessageBox;

    wxPanel* m_panel = nullptr;
    CSortListCtrl* m_list = nullptr;
    wxListCtrl* m_log = nullptr;
    int m_listUpdates = 0;                // nesting of BeginListUpdate
    std::map<int, wxWindow*> m_controls;  // by designed id
    MainWindowLayout m_layout;
    // What each control adds around its text, and its height, as the toolkit first said.
    std::map<int, LayoutExtent> m_natural;

    ColumnFlags m_bColVisible{};
    ColumnPositions m_nColPos{};
    // The window's rectangle when last neither maximised nor minimised.
    wxRect m_normalRect;
    std::optional<settings::WindowPlacement> m_placementAtHide;
    bool m_bBusyCursor = false;
    bool m_bClosing = false;
    bool m_bClosedDown = false;

    std::unique_ptr<CLorvexController> m_controller;
};

}  // namespace ui::wx
