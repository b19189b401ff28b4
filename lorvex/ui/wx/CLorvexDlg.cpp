#include "lorvex/ui/wx/CLorvexDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <chrono>
#include <ctime>
#include <future>
#include <mutex>

#include "common/debuglog/DebugLog.h"
#include "common/platform/Process.h"
#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/wx/AboutDlg.h"
#include "lorvex/ui/wx/CLorvexDialog.h"
#include "lorvex/ui/wx/CutTextTips.h"
#include "lorvex/ui/wx/DesignedMenus.h"
#include "lorvex/ui/wx/ToolbarImages.h"
#include "lorvex/ui/wx/WxCommandIds.h"
#include "lorvex/ui/wx/WxPrompter.h"
#include "lorvex/ui/wx/WxText.h"
#include "lorvex/ui/wx/WxTextTargets.h"
#include "sdk/qx_net.h"

namespace ui::wx {
namespace {

constexpr uint32_t kMsgSaveLog = 13340;  // "Save log…"

constexpr int kDialogId = 102;
constexpr int kMenuMain = 156;
constexpr int kMenuLog = 130;

// Decides in CreateControls which wx control is made and with what style. kRadioFirst opens a
// radio group and the kRadio entries join it, so they must follow it in the table.
enum class Kind { kLabel, kRightLabel, kEdit, kPassword, kCheck, kRadio, kRadioFirst, kButton };

// One row serves three steps: CreateControls makes the control, RecordNaturalSizes stores its
// padding, and MeasureControls works out the room it needs. The ids must be unique, as m_controls
// and m_natural are keyed by them.
struct ControlDesign {
    int id;
    Kind kind;
    // A text the control must show in full (edits), so the layout gives it room.
    const char* sample = nullptr;
};

// Every control of dialog 102 besides the two lists, in creation (tab) order.
constexpr std::array<ControlDesign, 37> kControls = {{
    {1045, Kind::kLabel},
    {ctrl::kUser, Kind::kEdit},
    {1046, Kind::kLabel},
    {ctrl::kPassword, Kind::kPassword},
    {1001, Kind::kRightLabel},
    {ctrl::kDeviceCount, Kind::kLabel, "0000"},
    {ctrl::kSelectAll, Kind::kCheck},
    {ctrl::kSelectInvert, Kind::kCheck},
    {ctrl::kAutoRefresh, Kind::kCheck},
    {ctrl::kRefreshInterval, Kind::kEdit, "60"},
    {1084, Kind::kLabel},
    {1050, Kind::kLabel},
    {1128, Kind::kEdit, "255.255.255.255"},
    {1131, Kind::kButton},
    {1136, Kind::kLabel},
    {ctrl::kRtspPort, Kind::kEdit, "65535"},
    {1134, Kind::kButton},
    {ctrl::kOsdName, Kind::kCheck},
    {ctrl::kOsdText, Kind::kEdit},
    {1141, Kind::kLabel},
    {1142, Kind::kEdit},
    {1051, Kind::kLabel},
    {1129, Kind::kEdit, "255.255.255.255"},
    {1137, Kind::kLabel},
    {ctrl::kWebPort, Kind::kEdit, "65535"},
    {ctrl::kOsdBps, Kind::kCheck},
    {1145, Kind::kRadioFirst},
    {1146, Kind::kRadio},
    {1147, Kind::kRadio},
    {1148, Kind::kRadio},
    {1151, Kind::kButton},
    {1143, Kind::kLabel},
    {1144, Kind::kEdit},
    {1135, Kind::kLabel},
    {1130, Kind::kEdit, "255.255.255.255"},
    {ctrl::kOsdTime, Kind::kCheck},
    {1150, Kind::kButton},
}};

wxString Designed(int id) {
    return ToWx(i18n::DesignedText(kDialogId, std::to_string(id)).value_or(""));
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A placement's right and bottom lie one past the window, while wxRect counts both corner points
// as inside. Left 100 and right 900 become the points 100 and 899, a width of 800. GetPlacement
// goes the other way with x + width.
wxRect ToRect(const settings::WindowPlacement& p) {
    return wxRect(wxPoint(p.left, p.top), wxPoint(p.right - 1, p.bottom - 1));
}

}  // namespace

// The core's modal messages (platform::ShowMessageBox), shown by this window. A worker that
// calls it waits until the box is closed on the UI thread, as a message box blocks the
// thread that shows it, unless the window is closing: the text then goes to the debug log,
// so that no worker waits for a window that joins it.
struct CLorvexDlg::NoticeGate {
    // Guards loop and parent, which workers read while the UI thread may be closing. The gate is
    // held by shared pointers, so a handler call that is still running keeps it alive after the
    // window is gone.
    std::mutex mutex;
    WxUiLoop* loop = nullptr;  // null once the window closes
    wxWindow* parent = nullptr;

    bool Open() {
        std::lock_guard lock(mutex);
        return loop != nullptr;
    }
    void Shut() {
        std::lock_guard lock(mutex);
        loop = nullptr;
        parent = nullptr;
    }

    // Runs on the UI thread. The parent is copied under the lock and the box opens after the lock
    // is released: a modal box runs its own event loop, and a Shut from inside that loop would
    // otherwise wait for a mutex its own thread holds.
    static void Show(const std::shared_ptr<NoticeGate>& gate, const std::string& text) {
        wxWindow* parent = nullptr;
        {
            std::lock_guard lock(gate->mutex);
            if (gate->loop == nullptr) {
                LORVEX_LOG(kLogError, "message not shown while closing: %s", text.c_str());
                return;
            }
            parent = gate->parent;
        }
        CLorvexDialog::ShowMessage(parent, text);
    }

    static void Handle(const std::shared_ptr<NoticeGate>& gate, const std::string& text) {
        if (wxThread::IsMain()) {
            Show(gate, text);
            return;
        }
        // Shared between this call and the posted task. The future is taken before the task can
        // run, so the end of the box cannot be missed.
        auto answered = std::make_shared<std::promise<void>>();
        std::future<void> done = answered->get_future();
        {
            // Held over both the test and the Post, so Shut cannot clear the loop between them.
            std::lock_guard lock(gate->mutex);
            // A task that is dropped unrun breaks the promise, which ends the wait too.
            if (gate->loop == nullptr || !gate->loop->Post([gate, text, answered] {
                    Show(gate, text);
                    answered->set_value();
                })) {
                LORVEX_LOG(kLogError, "message not shown while closing: %s", text.c_str());
                return;
            }
        }
        // Gives up this thread's share, which leaves the task as the promise's owner. With a share
        // kept here, dropping the task would not break the promise.
        answered.reset();
        // Wakes every 50 ms to look at the gate, since a window that closes while the task is
        // queued may not answer. The future is polled and get is not called, so a broken promise
        // raises no exception here.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (!gate->Open()) return;
        }
    }
};

CLorvexDlg::CLorvexDlg(settings::CSettingsStore& store) : CLorvexDlg(store, Options()) {}

CLorvexDlg::CLorvexDlg(settings::CSettingsStore& store, Options options)
    : wxFrame(nullptr, wxID_ANY, ToWx(kWindowTitle), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN),
      m_store(store),
      m_options(std::move(options)),
      m_notices(std::make_shared<NoticeGate>()) {
    m_bColVisible.fill(false);
    m_nColPos.fill(-1);
    wxIcon icon;
    icon.CopyFromBitmap(ToolbarBitmapForCommand(cmd::kRefresh, ToolbarImageState::kNormal));
    SetIcon(icon);

    CreateControls();
    RecordNaturalSizes();
    SetMenuBar(CreateDesignedMenuBar(kMenuMain));
    // The count of a long run; menu help texts stay out of it.
    CreateStatusBar(1);
    SetStatusBarPane(-1);
    BindEvents();
    InstallMessageBoxHandler();

    // The designed size (951 x 321 dialog units), or what the controls need, on the screen.
    LayoutControls();
    wxSize client = ConvertDialogToPixels(wxSize(951, 321));
    client.IncTo(wxSize(m_layout.min_client.width, m_layout.min_client.height));
    SetClientSize(client);
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    wxSize size = GetSize();
    size.DecTo(area.GetSize());
    size.IncTo(GetMinSize());
    SetSize(size);
    Centre();

    Prompter* prompter = m_options.prompter;
    if (prompter == nullptr) {
        m_ownPrompter = std::make_unique<WxPrompter>(this);
        prompter = m_ownPrompter.get();
    }
    ControllerServices services(*this, *prompter, m_loop, m_store);
    services.system_lcid = m_options.system_lcid.value_or(i18n::SystemDefaultLcid());
    services.open_url = m_options.open_url ? m_options.open_url : [](const std::string& url) {
        // The controller built the address from a parsed address and port only.
        if (!wxLaunchDefaultBrowser(ToWx(url)))
            LORVEX_LOG(kLogError, "cannot open %s in a browser", url.c_str());
    };
    services.copy_text = [](const std::string& text) {
        wxClipboardLocker clipboard;
        if (!clipboard || !wxTheClipboard->SetData(new wxTextDataObject(ToWx(text))))
            LORVEX_LOG(kLogError, "cannot put %zu bytes on the clipboard", text.size());
    };
    services.sdk_init = [] { return QX_NET_Init(); };
    services.sdk_cleanup = [] { return QX_NET_Cleanup(); };
    if (m_options.adjust_services) m_options.adjust_services(services);
    m_controller = std::make_unique<CLorvexController>(std::move(services));
    m_controller->OnInitDialog();
    RememberNormalRect();
}

// After an ordinary close CloseDown does nothing here. The controller is freed in the body, while
// the controls and the loop it was given still exist.
CLorvexDlg::~CLorvexDlg() {
    CloseDown();
    m_controller.reset();
}

void CLorvexDlg::CreateControls() {
    m_panel = new wxPanel(this, wxID_ANY);
    for (const ControlDesign& design : kControls) {
        const wxString text = Designed(design.id);
        wxWindow* control = nullptr;
        switch (design.kind) {
            case Kind::kLabel:
                // wxST_NO_AUTORESIZE keeps a label at the size the layout gave it when its text
                // changes; LayoutControls then decides about more room.
                control = new wxStaticText(m_panel, design.id, text, wxDefaultPosition,
                                           wxDefaultSize, wxST_NO_AUTORESIZE);
                break;
            case Kind::kRightLabel:
                control = new wxStaticText(m_panel, design.id, text, wxDefaultPosition,
                                           wxDefaultSize, wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
                break;
            case Kind::kEdit:
                control = new wxTextCtrl(m_panel, design.id, wxEmptyString);
                break;
            case Kind::kPassword:
                control = new wxTextCtrl(m_panel, design.id, wxEmptyString, wxDefaultPosition,
                                         wxDefaultSize, wxTE_PASSWORD);
                break;
            case Kind::kCheck:
                control = new wxCheckBox(m_panel, design.id, text);
                break;
            case Kind::kRadioFirst:
                control = new wxRadioButton(m_panel, design.id, text, wxDefaultPosition,
                                            wxDefaultSize, wxRB_GROUP);
                break;
            case Kind::kRadio:
                control = new wxRadioButton(m_panel, design.id, text);
                break;
            case Kind::kButton:
                control = new wxButton(m_panel, design.id, text);
                break;
        }
        m_controls[design.id] = control;
    }
    m_list = new CSortListCtrl(m_panel, dlg102::kDeviceList);
    m_log =
        new wxListCtrl(m_panel, dlg102::kLogList, wxDefaultPosition, wxDefaultSize,
                       wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);

    ShowCutTextsAsToolTips(*m_list);
    ShowCutTextsAsToolTips(*m_log);
    // These functions are asked on demand. Until the controller exists, RowDeviceId gives an empty
    // id and the busy source says false.
    m_list->SetRowIdSource([this](long row) { return RowDeviceId(row); });
    m_list->SetSortHook([this](int flag) { OnSortHook(flag); });
    m_list->EnableSorting(true);
    m_list->SetBusySource([this] { return m_controller && m_controller->IsBusy(); });
}

void CLorvexDlg::BindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &CLorvexDlg::OnCloseWindow, this);
    // One handler takes the whole range of command ids, and OnMenuCommand maps them back with
    // FromWxId. A new command must lie between kFirstCommand and kExit to arrive here.
    Bind(wxEVT_MENU, &CLorvexDlg::OnMenuCommand, this, ToWxId(kFirstCommand), ToWxId(cmd::kExit));
    Bind(wxEVT_MENU_OPEN, &CLorvexDlg::OnMenuOpen, this);
    for (const auto type : {wxEVT_CHECKBOX, wxEVT_BUTTON, wxEVT_RADIOBUTTON})
        m_panel->Bind(type, &CLorvexDlg::OnControlCommand, this);
    m_panel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        LayoutControls();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        RememberNormalRect();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        RememberNormalRect();
    });

    // A click on the position a radio button already shows is a click too; GTK reports
    // only changes.
    for (const int id : {1145, 1146, 1147, 1148}) {
        auto* radio = static_cast<wxRadioButton*>(m_controls.at(id));
        auto was_checked = std::make_shared<bool>(false);
        // The press notes whether the button was already on. If so, no change event will follow
        // and the release sends the command; if not, the change event does so through
        // OnControlCommand. One click thus gives one command, and a release outside the button
        // gives none from here.
        radio->Bind(wxEVT_LEFT_DOWN, [radio, was_checked](wxMouseEvent& event) {
            event.Skip();
            *was_checked = radio->GetValue();
        });
        radio->Bind(wxEVT_LEFT_UP, [this, radio, id, was_checked](wxMouseEvent& event) {
            event.Skip();
            if (!*was_checked || !wxRect(radio->GetClientSize()).Contains(event.GetPosition()))
                return;
            *was_checked = false;
            // Runs after the mouse event has been handled. The window may have begun to close by
            // then, so the flag is tested at that time.
            CallAfter([this, id] {
                if (!m_bClosing) m_controller->OnCommand(id);
            });
        });
    }

    wxWindow* rows = m_list->RowArea();
    rows->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        // The row is taken at the place of the click, and is -1 when the click hit no row; the
        // controller receives that too.
        const long row = m_list->HitTest(event.GetPosition(), flags);
        // After the list has moved its highlight.
        CallAfter([this, row] {
            if (!m_bClosing) m_controller->OnDeviceClick(static_cast<int>(row));
        });
    });
    rows->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        event.Skip();
        CallAfter([this] {
            if (!m_bClosing) m_controller->OnDeviceDblClk();
        });
    });
    Bind(EVT_ROW_BUTTON_CLICK, [this](wxCommandEvent& event) {
        if (!m_bClosing) m_controller->OnRowButtonClick(event.GetInt());
    });
    m_log->Bind(wxEVT_CONTEXT_MENU, &CLorvexDlg::OnLogContextMenu, this);
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CLorvexDlg::OnListRightClick, this);
    Bind(wxEVT_CHAR_HOOK, &CLorvexDlg::OnCharHook, this);
}

void CLorvexDlg::OnListRightClick(wxListEvent& event) {
    if (m_bClosing) return;
    // The controller hears of the row first, since CreateListMenu then takes the items and their
    // enabled state from it.
    m_controller->OnListRightClick(static_cast<int>(event.GetIndex()));
    std::unique_ptr<wxMenu> menu(CreateListMenu());
    PopupMenu(menu.get());
}

wxMenu* CLorvexDlg::CreateListMenu() const {
    auto* menu = new wxMenu();
    for (const auto& item : m_controller->ListMenu()) {
        if (item.separator_before) menu->AppendSeparator();
        menu->Append(ToWxId(item.command), ToWx(item.text))->Enable(item.enabled);
    }
    return menu;
}

// This event arrives before the focused control sees the key, so a key that is not skipped is lost
// to that control. F5 is taken wherever the focus is and whatever the controller answers; Escape
// is taken when the controller used it and otherwise goes on.
void CLorvexDlg::OnCharHook(wxKeyEvent& event) {
    if (m_bClosing || !m_controller) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_F5 && event.GetModifiers() == wxMOD_NONE) {
        m_controller->OnListKey(CLorvexController::ListKey::kF5);
        return;
    }
    if (key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE &&
        m_controller->OnListKey(CLorvexController::ListKey::kEscape))
        return;
    // The other keys act on the list while it has the focus.
    const wxWindow* focus = FindFocus();
    // Both the list and its row area count as the list. In an edit, space, Enter and Ctrl+A keep
    // their usual meaning.
    if (focus != m_list && focus != m_list->RowArea()) {
        event.Skip();
        return;
    }
    std::optional<CLorvexController::ListKey> list_key;
    if (event.GetModifiers() == wxMOD_CONTROL && key == 'A') {
        list_key = CLorvexController::ListKey::kCtrlA;
    } else if (event.GetModifiers() == wxMOD_NONE && key == WXK_SPACE) {
        list_key = CLorvexController::ListKey::kSpace;
    } else if (event.GetModifiers() == wxMOD_NONE &&
               (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        list_key = CLorvexController::ListKey::kEnter;
    }
    if (!list_key || !m_controller->OnListKey(*list_key)) event.Skip();
}

void CLorvexDlg::InstallMessageBoxHandler() {
    {
        std::lock_guard lock(m_notices->mutex);
        m_notices->loop = &m_loop;
        m_notices->parent = this;
    }
    // The handler holds the gate and not the window, so a late call finds a shut gate instead of a
    // deleted window. The handler it replaces is kept for CloseDown to put back.
    m_previousMessageBox = platform::SetMessageBoxHandler(
        [gate = m_notices](const std::string& text) { NoticeGate::Handle(gate, text); });
}

void CLorvexDlg::OnCloseWindow(wxCloseEvent& /*event*/) {
    // Never vetoed: the user asked to end the program.
    if (m_bClosing) return;
    // Destroy leaves the deletion of the window for later, so whatever could still call into it is
    // stopped first.
    CloseDown();
    Destroy();
}

// Reached from the close event and again from the destructor, where m_bClosedDown makes it do
// nothing. m_bClosing stays set, so the handlers and queued calls that test it stop before they
// reach the controller.
void CLorvexDlg::CloseDown() {
    if (m_bClosedDown) return;
    m_bClosedDown = true;
    m_bClosing = true;
    // First: a worker that waits for a message box would otherwise hold up the controller,
    // which waits for the workers.
    m_notices->Shut();
    if (m_controller) {
        m_controller->OnClose();
        m_controller->OnDestroy();
    }
    // Put back after the controller has ended, so messages from workers still finishing meet the
    // shut gate, which logs them. The loop closes next, and a busy cursor left by an unfinished
    // run is given back.
    platform::SetMessageBoxHandler(std::move(m_previousMessageBox));
    m_loop.Close();
    SetBusyCursor(false);
}

void CLorvexDlg::OnMenuCommand(wxCommandEvent& event) {
    RunCommand(FromWxId(event.GetId()));
}

void CLorvexDlg::RunCommand(int command) {
    if (m_bClosing) return;
    switch (command) {
        case cmd::kExit:
            // As the application sends the close message: the same handling as the close box.
            Close();
            break;
        case cmd::kAbout:
            ShowAbout();
            break;
        default:
            m_controller->OnCommand(command);
            break;
    }
}

void CLorvexDlg::ShowAbout() {
    CAboutDlg about(this, CLorvexController::BuildVersionText(),
                    CLorvexController::ProgramVersionText());
    about.ShowModal();
}

void CLorvexDlg::OnMenuOpen(wxMenuEvent& event) {
    if (wxMenu* menu = event.GetMenu()) UpdateMenuState(*menu);
    event.Skip();
}

// Runs when a menu opens and after a change of language. The state is asked from the controller at
// that time, so changes need not be pushed to the menu items. A submenu is walked in its turn and
// its own entry is left as it is.
void CLorvexDlg::UpdateMenuState(wxMenu& menu) {
    if (!m_controller) return;
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu()) {
            UpdateMenuState(*sub);
            continue;
        }
        const int command = FromWxId(item->GetId());
        item->Enable(m_controller->IsCommandEnabled(command));
        if (item->IsCheckable()) item->Check(m_controller->IsCommandChecked(command));
    }
}

void CLorvexDlg::OnControlCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    // An id that is not in m_controls is passed on with Skip, so handlers further up can still
    // take it.
    if (m_bClosing || m_controls.count(id) == 0) {
        event.Skip();
        return;
    }
    switch (id) {
        case ctrl::kSelectAll:
            m_controller->OnSelectAll();
            break;
        case ctrl::kSelectInvert:
            m_controller->OnSelectInvert();
            break;
        case ctrl::kAutoRefresh:
            m_controller->OnAutoRefresh();
            break;
        // The panel's buttons and boxes (address, ports, OSD, device name) reach the
        // controller as commands numbered by their control ids.
        default:
            m_controller->OnCommand(id);
            break;
    }
}

wxMenu* CLorvexDlg::CreateLogMenu() const {
    wxMenu* menu = CreateDesignedPopup(kMenuLog);
    TranslateWxMenu(*menu, kMenuLog);
    // Appended after the translation, because its text comes from the message table and not from
    // the designed menu. The caller owns the finished menu.
    menu->Append(ToWxId(cmd::kSaveLog), ToWx(i18n::GetMessage(kMsgSaveLog)));
    return menu;
}

void CLorvexDlg::OnLogContextMenu(wxContextMenuEvent& /*event*/) {
    std::unique_ptr<wxMenu> menu(CreateLogMenu());
    PopupMenu(menu.get());
}

wxWindow* CLorvexDlg::Control(int control_id) const {
    if (control_id == dlg102::kDeviceList) return m_list;
    if (control_id == dlg102::kLogList) return m_log;
    const auto found = m_controls.find(control_id);
    return found == m_controls.end() ? nullptr : found->second;
}

// An empty id stands for a row without a record and for the time before the controller exists.
std::string CLorvexDlg::RowDeviceId(long row) const {
    if (!m_controller) return {};
    const discovery::DeviceInfo* record = m_controller->Table().Row(static_cast<int>(row));
    return record != nullptr ? record->ID : std::string();
}

// A flag other than 0 comes before the sort, 0 after it. Reading the stored indexes from top to
// bottom then tells where each row came from: if the last of three rows ends on top and the others
// keep their order, the result is 2, 0, 1. EndSort gets this list to bring the table into the same
// order.
void CLorvexDlg::OnSortHook(int flag) {
    const long rows = m_list->GetItemCount();
    if (flag != 0) {
        m_controller->BeginSort();
        // Each row carries its table index through the sort.
        for (long row = 0; row < rows; ++row)
            m_list->SetItemPtrData(row, static_cast<wxUIntPtr>(row));
        return;
    }
    std::vector<int> order;
    order.reserve(static_cast<size_t>(rows));
    for (long row = 0; row < rows; ++row)
        order.push_back(static_cast<int>(m_list->GetItemData(row)));
    m_controller->EndSort(order);
}

// ---------------------------------------------------------------------------------------
// Layout

void CLorvexDlg::RecordNaturalSizes() {
    // Asked once, before the layout sizes anything: GTK answers later questions with the
    // size a control was given.
    for (const ControlDesign& design : kControls) {
        const wxWindow* control = m_controls.at(design.id);
        const wxSize best = control->GetBestSize();
        const bool edit = dynamic_cast<const wxTextCtrl*>(control) != nullptr;
        // What remains beside the label's text is the room for the check mark, borders and
        // margins, which is reused for other texts. A best width of 120 with 96 of text leaves 24.
        // For edits the whole best width is stored, but MeasureControls uses just their height.
        const int text = edit ? 0 : control->GetTextExtent(control->GetLabel()).x;
        m_natural[design.id] = {std::max(0, best.x - text), best.y};
    }
}

MainWindowMetrics CLorvexDlg::MeasureControls() const {
    MainWindowMetrics metrics;
    // A large size is converted and divided because the conversion gives whole pixels. If 400
    // units become 700 pixels, one unit is 1.75; converting a single unit would lose the fraction.
    const wxSize dlu = ConvertDialogToPixels(wxSize(400, 800));
    metrics.dlu_x = dlu.x / 400.0;
    metrics.dlu_y = dlu.y / 800.0;
    for (const ControlDesign& design : kControls) {
        const wxWindow* control = m_controls.at(design.id);
        const LayoutExtent natural = m_natural.at(design.id);  // padding around the text, height
        LayoutExtent need{0, natural.height};
        // An edit without a sample keeps a needed width of 0, which leaves its width to the
        // layout.
        if (const auto* edit = dynamic_cast<const wxTextCtrl*>(control)) {
            // An edit's own width is a guess of the toolkit's; what counts is its content.
            if (design.sample != nullptr)
                need.width =
                    edit->GetSizeFromTextSize(control->GetTextExtent(design.sample).x + 4).x;
        } else {
            // The present label is measured anew, so a translation counts: 130 of text and 24 of
            // padding need 154. A sample sets a lower limit, such as four digits for the device
            // count.
            need.width = control->GetTextExtent(control->GetLabel()).x + natural.width;
            if (design.sample != nullptr)
                need.width =
                    std::max(need.width, control->GetTextExtent(design.sample).x + natural.width);
        }
        metrics.needed[design.id] = need;
    }
    return metrics;
}

void CLorvexDlg::LayoutControls() {
    if (m_list == nullptr) return;
    const wxSize client = m_panel->GetClientSize();
    m_layout = ComputeMainWindowLayout({client.x, client.y}, MeasureControls());
    for (const auto& [id, box] : m_layout.boxes) {
        if (wxWindow* control = Control(id)) control->SetSize(box.x, box.y, box.width, box.height);
    }
    // Below this something would be cut; the toolbar and menu are outside the panel.
    const wxSize min_client(m_layout.min_client.width, m_layout.min_client.height);
    const wxSize frame_extra = GetSize() - GetClientSize();
    const wxSize min_frame = min_client + frame_extra;
    // Setting the size can raise size events that lead back into this method. The minimum is
    // stored first, so the nested call finds it unchanged and does not resize again.
    if (GetMinSize() != min_frame) {
        SetMinSize(min_frame);
        wxSize size = GetSize();
        size.IncTo(min_frame);
        if (size != GetSize()) SetSize(size);
    }
    m_list->PlaceRowButtons();
    m_list->Refresh();
}

// ---------------------------------------------------------------------------------------
// Device list

bool CLorvexDlg::IsRow(int row) const {
    return row >= 0 && row < m_list->GetItemCount();
}

// Gives the place on the screen, or -1 for an unknown or hidden column and for a stored place the
// list does not have. Callers therefore need one test for a negative result.
int CLorvexDlg::ColumnPosition(int logical_column) const {
    if (logical_column < 0 || logical_column >= kDeviceColumnCount) return -1;
    const auto k = static_cast<size_t>(logical_column);
    if (!m_bColVisible[k]) return -1;
    const int position = m_nColPos[k];
    return position >= 0 && position < m_list->GetColumnCount() ? position : -1;
}

void CLorvexDlg::InsertListRow(int position) {
    const long rows = m_list->GetItemCount();
    // A place outside the list becomes its end: with 5 rows, both -1 and 9 insert at 5.
    if (position < 0 || position > rows) position = static_cast<int>(rows);
    m_list->InsertItem(position, wxString());
}

void CLorvexDlg::DeleteListRow(int row) {
    if (!IsRow(row)) return;
    m_list->DeleteItem(row);
    // The table counts only when devices arrive; the label never shows a removed one.
    ShowDeviceCount(m_list->GetItemCount());
}

void CLorvexDlg::SetCellText(int row, int logical_column, const std::string& text) {
    // From a worker the call repeats itself on the UI thread with its own copy of the text. Column
    // and row are tested there, at the time of writing, and a hidden column or a row past the end
    // drops the text.
    if (!wxThread::IsMain()) {
        m_loop.Post([this, row, logical_column, text] { SetCellText(row, logical_column, text); });
        return;
    }
    const int position = ColumnPosition(logical_column);
    if (position < 0 || !IsRow(row)) return;
    const wxString value = ToWx(text);
    // An equal text is not written again, which spares the list needless work.
    if (m_list->GetItemText(row, position) != value) m_list->SetItem(row, position, value);
}

void CLorvexDlg::RemoveRowButton(const std::string& device_id) {
    // Most devices have no button: no walk over the rows for them.
    if (m_list->RowButton(device_id) == nullptr) return;
    const long rows = m_list->GetItemCount();
    for (long row = 0; row < rows; ++row) {
        // The list finds a button by device id but removes it by row, so the row is looked up
        // through the table.
        if (RowDeviceId(row) == device_id) {
            m_list->RemoveRowButton(row);
            return;
        }
    }
}

void CLorvexDlg::PlaceRowButtons() {
    m_list->PlaceRowButtons();
}

void CLorvexDlg::ShowDeviceCount(int count) {
    auto* label = static_cast<wxStaticText*>(m_controls.at(ctrl::kDeviceCount));
    const wxString text = wxString::Format("%d", count);
    if (label->GetLabel() == text) return;
    label->SetLabel(text);
    // The label does not grow by itself, so a number that no longer fits needs a new layout.
    if (label->GetBestSize().x > label->GetSize().x) LayoutControls();
}

bool CLorvexDlg::IsRowTicked(int row) const {
    return IsRow(row) && m_list->IsItemChecked(row);
}

void CLorvexDlg::SetRowTicked(int row, bool ticked) {
    if (IsRow(row) && m_list->IsItemChecked(row) != ticked) m_list->CheckItem(row, ticked);
}

int CLorvexDlg::HighlightedRow() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

std::vector<int> CLorvexDlg::SelectedRows() const {
    std::vector<int> rows;
    // GetNextItem looks after the item it is given, so -1 starts at row 0, and the -1 returned at
    // the end stops the loop. The rows come out in ascending order.
    for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int>(item));
    return rows;
}

void CLorvexDlg::SetRowSelected(int row, bool selected) {
    // The last argument is a mask, so the selected bit changes and the focus stays where it is.
    if (IsRow(row))
        m_list->SetItemState(row, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

int CLorvexDlg::ColumnWidth(int logical_column) const {
    const int position = ColumnPosition(logical_column);
    return position < 0 ? -1 : m_list->GetColumnWidth(position);
}

void CLorvexDlg::SetColumnWidth(int logical_column, int width_px) {
    const int position = ColumnPosition(logical_column);
    // wx reads certain negative widths as a request to size the column itself, so the -1 that
    // ColumnWidth gives for a hidden column must not get through.
    if (position >= 0 && width_px > 0) m_list->SetColumnWidth(position, width_px);
}

std::string CLorvexDlg::CellText(int row, int logical_column) const {
    const int position = ColumnPosition(logical_column);
    if (position < 0 || !IsRow(row)) return {};
    return FromWx(m_list->GetItemText(row, position));
}

void CLorvexDlg::RebuildColumns(const ColumnFlags& visible, const ColumnPositions& positions) {
    // Buttons go first, while their rows still exist, then the rows, then the columns. The rows
    // are not put back here, so the caller has to fill the list again.
    m_list->RemoveAllRowButtons();
    m_list->DeleteAllItems();
    ShowDeviceCount(0);
    m_list->DeleteAllColumns();
    m_bColVisible = visible;
    m_nColPos = positions;
    for (const int logical : kColumnInsertionOrder) {
        const auto k = static_cast<size_t>(logical);
        if (!visible[k]) continue;
        const wxString title = ToWx(DeviceColumnTitle(logical));
        // The designed width is the least. A title of 90 pixels in a column designed for 80 makes
        // it 106 wide.
        int width = std::max(kDeviceColumns[k].width_px, m_list->GetTextExtent(title).x + 16);
        // An address shows whole, beside the check box in the first column.
        if (logical == kColumnIp || logical == kColumnWifiIp) {
            const int checkbox = m_list->GetColumnCount() == 0
                                     ? wxRendererNative::Get().GetCheckBoxSize(m_list).x + 8
                                     : 0;
            width = std::max(width, m_list->GetTextExtent("255.255.255.255").x + 16 + checkbox);
        }
        // The count before the insertion is the new column's place, so visible columns are
        // numbered from 0 without gaps. The caller's positions thus remain in force for hidden
        // columns alone, which ColumnPosition refuses anyway.
        m_nColPos[k] = m_list->GetColumnCount();
        m_list->InsertColumn(m_nColPos[k], title, wxLIST_FORMAT_LEFT, width);
    }
    m_list->SetNaturalOrderColumn(ColumnPosition(kColumnName));
}

void CLorvexDlg::SetColumnTitle(int logical_column, const std::string& title) {
    const int position = ColumnPosition(logical_column);
    if (position < 0) return;
    wxListItem column;
    // With just the text in the mask, SetColumn leaves width and alignment as they are. The column
    // is widened below when needed but not narrowed, so a width that is already enough is kept.
    column.SetMask(wxLIST_MASK_TEXT);
    column.SetText(ToWx(title));
    m_list->SetColumn(position, column);
    // A longer title in another language gets the room it needs.
    const int needed = m_list->GetTextExtent(column.GetText()).x + 16;
    if (m_list->GetColumnWidth(position) < needed) m_list->SetColumnWidth(position, needed);
}

void CLorvexDlg::AddRowButton(int row, int logical_column, const std::string& device_id,
                              const std::string& caption) {
    const int position = ColumnPosition(logical_column);
    if (position < 0 || !IsRow(row)) return;
    m_list->AddRowButton(true, row, position, device_id, caption);
}

void CLorvexDlg::EnableControl(int control_id, bool enabled) {
    // FindWindow searches the windows nested inside this one too, so it can reach controls that
    // are not in m_controls.
    if (wxWindow* control = FindWindow(control_id)) control->Enable(enabled);
}

int CLorvexDlg::RowOfButton(int control_id) const {
    return static_cast<int>(m_list->FindRowOfButton(control_id));
}

void CLorvexDlg::RemoveAllRowButtons() {
    m_list->RemoveAllRowButtons();
}

// ---------------------------------------------------------------------------------------
// Log list

void CLorvexDlg::AddLog(const std::string& text) {
    AddLogLines({text});
}

void CLorvexDlg::AddLogLines(const std::vector<std::string>& lines) {
    // The lines are copied into the posted task. They get their time when it runs on the UI
    // thread, not when the worker called.
    if (!wxThread::IsMain()) {
        m_loop.Post([this, lines] { AddLogLines(lines); });
        return;
    }
    if (lines.empty()) return;
    const long rows = m_log->GetItemCount();
    // Read before the insertion, which changes what the last line is. With 5 lines, a highlight on
    // row 4 moves along with new lines, while one on row 2 stays, so older lines can be read in
    // peace.
    const long highlighted = m_log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The log follows new lines while its last line is highlighted (or it was empty).
    const bool follow = highlighted == rows - 1 || (highlighted == -1 && rows == 0);
    const bool many = lines.size() > 1;
    if (many) m_log->Freeze();
    const wxString time = ToWx(LocalTimeText());
    long row = rows;
    long next = rows;
    for (const auto& text : lines) {
        row = m_log->InsertItem(next++, time);
        // The text column exists once SetLogTitles has run; without it a row takes the time alone.
        if (m_log->GetColumnCount() > 1) m_log->SetItem(row, 1, ToWx(text));
    }
    if (follow) {
        // The log allows a single selection, so this moves the highlight to the last new line, and
        // the next call follows again.
        m_log->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_log->EnsureVisible(row);
    }
    if (many) m_log->Thaw();
}

void CLorvexDlg::BeginListUpdate() {
    // Calls may nest: two begins and two ends count 1, 2, 1, 0 and give one Freeze and one Thaw.
    if (m_listUpdates++ == 0) m_list->Freeze();
}

void CLorvexDlg::EndListUpdate() {
    // An end without a begin is ignored, which keeps the counter at 0 so that the next begin
    // freezes.
    if (m_listUpdates == 0 || --m_listUpdates > 0) return;
    m_list->Thaw();
}

void CLorvexDlg::SetLogTitles(const std::string& time, const std::string& log) {
    // The first call makes the two columns. Later calls replace just the titles, so the lines and
    // the column widths stay.
    if (m_log->GetColumnCount() < 2) {
        m_log->DeleteAllColumns();
        const int time_width = std::max(140, m_log->GetTextExtent("0000-00-00 00:00:00").x + 16);
        m_log->InsertColumn(0, ToWx(time), wxLIST_FORMAT_LEFT, time_width);
        m_log->InsertColumn(1, ToWx(log), wxLIST_FORMAT_LEFT, 800);
        return;
    }
    const std::array<std::string, 2> titles = {time, log};
    for (int position = 0; position < 2; ++position) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        column.SetText(ToWx(titles[static_cast<size_t>(position)]));
        m_log->SetColumn(position, column);
    }
}

void CLorvexDlg::ClearLog() {
    m_log->DeleteAllItems();
}

std::vector<std::string> CLorvexDlg::LogLines() const {
    std::vector<std::string> lines;
    const bool two_columns = m_log->GetColumnCount() > 1;
    for (long row = 0; row < m_log->GetItemCount(); ++row) {
        std::string line = FromWx(m_log->GetItemText(row, 0));
        if (two_columns) line += "\t" + FromWx(m_log->GetItemText(row, 1));
        lines.push_back(std::move(line));
    }
    return lines;
}

// ---------------------------------------------------------------------------------------
// The window's own controls

std::string CLorvexDlg::ControlText(int control_id) const {
    const wxWindow* control = Control(control_id);
    if (control == nullptr) return {};
    if (const auto* edit = dynamic_cast<const wxTextCtrl*>(control))
        return FromWx(edit->GetValue());
    return FromWx(control->GetLabel());
}

void CLorvexDlg::SetControlText(int control_id, const std::string& text) {
    wxWindow* control = Control(control_id);
    if (control == nullptr) return;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        // Unlike SetValue, ChangeValue sends no text event, so a text set by the program is not
        // taken for typing.
        edit->ChangeValue(ToWx(text));
        return;
    }
    control->SetLabel(ToWx(text));
    // A label's needed width depends on its text; an edit's does not, which is why the branch
    // above returns without a layout.
    LayoutControls();
}

bool CLorvexDlg::IsChecked(int control_id) const {
    const wxWindow* control = Control(control_id);
    if (const auto* box = dynamic_cast<const wxCheckBox*>(control)) return box->GetValue();
    if (const auto* radio = dynamic_cast<const wxRadioButton*>(control)) return radio->GetValue();
    return false;
}

void CLorvexDlg::SetChecked(int control_id, bool checked) {
    wxWindow* control = Control(control_id);
    // SetValue raises no command event, so this does not come back through OnControlCommand.
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(checked);
    if (auto* radio = dynamic_cast<wxRadioButton*>(control)) radio->SetValue(checked);
}

void CLorvexDlg::FocusControl(int control_id) {
    wxWindow* control = Control(control_id);
    if (control == nullptr) return;
    control->SetFocus();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) edit->SelectAll();
}

void CLorvexDlg::EnableCommand(int command_id, bool enabled) {
    wxToolBar* toolbar = GetToolBar();
    // There may be no toolbar yet, or no button for the command, and both cases are passed over.
    // Menu items are left alone, since UpdateMenuState asks for their state.
    if (toolbar != nullptr && toolbar->FindById(ToWxId(command_id)) != nullptr)
        toolbar->EnableTool(ToWxId(command_id), enabled);
}

void CLorvexDlg::SetBusyCursor(bool busy) {
    // wx counts busy cursors, so a begin needs exactly one end. The flag turns repeated calls into
    // one pair and lets CloseDown call this without knowing the state.
    if (busy == m_bBusyCursor) return;
    m_bBusyCursor = busy;
    // Shown at once on every window, also while a run holds the UI thread.
    if (busy) {
        wxBeginBusyCursor();
    } else {
        wxEndBusyCursor();
    }
}

void CLorvexDlg::TranslateWindow() {
    TranslateWxDialog(*this, kDialogId);
    if (wxMenuBar* bar = GetMenuBar()) {
        TranslateWxMenu(*bar, kMenuMain);
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) UpdateMenuState(*bar->GetMenu(i));
        bar->Refresh();
    }
    if (wxToolBar* toolbar = GetToolBar()) RelabelToolbarButtons(*toolbar);
    // Comes last, when the labels have their new texts, because the layout measures them.
    LayoutControls();
}

void CLorvexDlg::SetTitle(const std::string& title) {
    wxFrame::SetTitle(ToWx(title));
}

void CLorvexDlg::SetRunProgress(const std::string& text) {
    if (wxStatusBar* bar = GetStatusBar()) bar->SetStatusText(ToWx(text));
}

void CLorvexDlg::CreateToolbar() {
    if (GetToolBar() != nullptr) return;
    // Taken before the bar exists, as the bar takes its height from the client area.
    const wxSize client = GetClientSize();
    AddToolbarButtons(*CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT));
    // The window grows by the bar, so the controls keep their room.
    SetClientSize(client);
    LayoutControls();
}

// ---------------------------------------------------------------------------------------
// Placement and visibility

void CLorvexDlg::RememberNormalRect() {
    // A maximised or minimised window has a rectangle the user did not choose, so the last normal
    // one is kept for GetPlacement.
    if (!IsMaximized() && !IsIconized()) m_normalRect = GetRect();
}

std::optional<settings::WindowPlacement> CLorvexDlg::GetPlacement() const {
    // After Hide the answer is the placement stored at that moment, not one read from the hidden
    // window.
    if (!IsShown() && m_placementAtHide) return m_placementAtHide;
    settings::WindowPlacement placement;
    placement.show_cmd = IsIconized()    ? settings::WindowPlacement::kShowMinimized
                         : IsMaximized() ? settings::WindowPlacement::kShowMaximized
                                         : settings::WindowPlacement::kShowNormal;
    const wxRect normal = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
    placement.left = normal.x;
    placement.top = normal.y;
    placement.right = normal.x + normal.width;
    placement.bottom = normal.y + normal.height;
    return placement;
}

void CLorvexDlg::ApplyPlacement(const settings::WindowPlacement& placement) {
    wxRect rect = ToRect(placement);
    // An empty or reversed rectangle is ignored, and the window keeps its present place.
    if (rect.width <= 0 || rect.height <= 0) return;
    // A window saved on a screen that is gone comes back on the primary one, whole.
    int display = wxDisplay::GetFromPoint(rect.GetPosition() + rect.GetSize() / 2);
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // The minimum wins over the screen here too. A saved width of 2000 on a screen of 1280 becomes
    // 1280 with a minimum of 900, but 1400 with a minimum of 1400.
    rect.width = std::max(rect.width, GetMinSize().x);
    rect.height = std::max(rect.height, GetMinSize().y);
    if (rect.width > area.width) rect.width = std::max(area.width, GetMinSize().x);
    if (rect.height > area.height) rect.height = std::max(area.height, GetMinSize().y);
    if (display == wxNOT_FOUND || !area.Contains(rect.GetPosition())) rect = rect.CentreIn(area);
    SetSize(rect);
    // Stored before Maximize, so GetPlacement later has the normal rectangle and not the maximised
    // one.
    m_normalRect = rect;
    // A window closed while minimised opens normal: a program that starts minimised looks
    // as if it had not started.
    if (placement.show_cmd == settings::WindowPlacement::kShowMaximized) Maximize();
}

void CLorvexDlg::Hide() {
    // Read while the window is still shown. A second Hide gets the stored placement back and keeps
    // it.
    m_placementAtHide = GetPlacement();
    wxFrame::Show(false);
}

bool CLorvexDlg::IsVisible() const {
    return IsShown();
}

}  // namespace ui::wx
