// lorvex-gui-gallery: opens each of the GUI building blocks on its own, for looking at them
// and for screenshots. No network, no devices.
//
//   lorvex-gui-gallery [--lang en|zh|tr] [--screenshots FOLDER]
//
// With --screenshots every dialog and the list are written as PNG files and the program ends.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/cmdline.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/wrapsizer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/ui/CommandIds.h"
#include "lorvex/ui/DeviceColumns.h"
#include "lorvex/ui/wx/CAudioDlg.h"
#include "lorvex/ui/wx/CChannelSettingDlg.h"
#include "lorvex/ui/wx/CEnableDlg.h"
#include "lorvex/ui/wx/CIpSettingDlg.h"
#include "lorvex/ui/wx/CListStyleDlg.h"
#include "lorvex/ui/wx/CLowLightDlg.h"
#include "lorvex/ui/wx/CNvrSettingDlg.h"
#include "lorvex/ui/wx/CSortListCtrl.h"
#include "lorvex/ui/wx/CVideoStandardDlg.h"
#include "lorvex/ui/wx/ScreenCapture.h"
#include "lorvex/ui/wx/ToolbarImages.h"
#include "lorvex/ui/wx/WxText.h"

namespace {

using namespace ui;
using namespace ui::wx;

// One made-up list row. List items point at these records, and an empty p2p means no button for
// the row.
struct DemoRow {
    std::string ip, id, p2p;
};

// One entry of the dialog table; id and label make the button text, and id also names the
// screenshot. make returns a new dialog that its caller has to delete.
struct GalleryDialog {
    int id;
    const char* label;
    std::function<CLorvexDialog*(wxWindow*)> make;
};

// Builds the table afresh on each call, once for the buttons and once for the screenshots. The
// lambdas outlive this function, so they capture now and visible by value.
std::vector<GalleryDialog> Dialogs() {
    ColumnFlags visible;
    visible.fill(false);
    ForceStartupVisibility(visible);
    const int64_t now = platform::SystemClock().WallSeconds();
    return {
        {132, "IP setting", [](wxWindow* p) { return new CIpSettingDlg(p, 0xC0A80140u); }},
        {174, "Enable",
         [](wxWindow* p) { return new CEnableDlg(p, EnableDialog::Defaults("DHCP")); }},
        {179, "Audio", [](wxWindow* p) { return new CAudioDlg(p, AudioValues{}); }},
        {180, "Low light", [](wxWindow* p) { return new CLowLightDlg(p, LowLightValues{}); }},
        {178, "NTSC/PAL",
         [](wxWindow* p) { return new CVideoStandardDlg(p, VideoStandardValues{}); }},
        {146, "NVR setting", [](wxWindow* p) { return new CNvrSettingDlg(p, NvrSettingValues{}); }},
        {172, "Channel setting",
         [now](wxWindow* p) {
             return new CChannelSettingDlg(p, ChannelSettingValues::Defaults(now));
         }},
        {157, "List style", [visible](wxWindow* p) { return new CListStyleDlg(p, visible); }},
    };
}

class GalleryFrame : public wxFrame {
public:
    GalleryFrame()
        : wxFrame(nullptr, wxID_ANY, "Lorvex GUI gallery", wxDefaultPosition, wxSize(900, 520)) {
        AddToolbarButtons(*CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT));
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* buttons = new wxWrapSizer(wxHORIZONTAL);
        for (const GalleryDialog& dialog : Dialogs()) {
            auto* open =
                new wxButton(this, wxID_ANY, wxString::Format("%d %s", dialog.id, dialog.label));
            // The table is a temporary that ends with the loop, so the handler keeps its own copy
            // of make. The unique_ptr deletes the dialog as soon as its modal loop has returned.
            open->Bind(wxEVT_BUTTON, [this, make = dialog.make](wxCommandEvent&) {
                std::unique_ptr<CLorvexDialog> shown(make(this));
                shown->ShowModal();
            });
            buttons->Add(open, 0, wxALL, 4);
        }
        top->Add(buttons, 0, wxEXPAND | wxALL, 4);
        m_list = new CSortListCtrl(this, 1000);
        const ColumnPositions positions = ComputeColumnPositions(StyleDialogColumns());
        for (int logical : kColumnInsertionOrder) {
            // Indexed by logical column, this gives the place on screen; a negative place means
            // the column is left out. The cells below are set through the same table, not by
            // logical number.
            const int position = positions[static_cast<size_t>(logical)];
            if (position < 0) continue;
            m_list->InsertColumn(position, ToWx(DeviceColumnTitle(logical)), wxLIST_FORMAT_LEFT,
                                 kDeviceColumns[static_cast<size_t>(logical)].width_px);
        }
        for (int i = 0; i < 30; ++i) {
            // Stepping by 7 modulo 40 gives 30 different but unordered last numbers: rows 0 to 6
            // end in 2, 9, 16, 23, 30, 37 and 4. Every third row has a p2p value, ten in all.
            m_rows.push_back(DemoRow{"192.168.1." + std::to_string(i * 7 % 40 + 2),
                                     "CAM" + std::to_string(5000 + i),
                                     i % 3 == 0 ? "P2P" + std::to_string(880000 + i) : ""});
        }
        // Items are filled only once m_rows is complete, because a push_back can move the records
        // and leave the pointers stored below dangling. The vector must not change size afterwards
        // either.
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const auto row = static_cast<long>(i);
            m_list->InsertItem(row, ToWx(m_rows[i].ip));
            m_list->SetItem(row, positions[kColumnId], ToWx(m_rows[i].id));
            m_list->SetItem(row, positions[kColumnP2p], ToWx(m_rows[i].p2p));
            m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(&m_rows[i]));
        }
        // The id is looked up through the item's own pointer, so it stays with its record when
        // sorting moves the row.
        m_list->SetRowIdSource([this](long row) {
            return reinterpret_cast<const DemoRow*>(m_list->GetItemData(row))->id;
        });
        m_list->EnableSorting(true);
        // Reads the record from the item rather than from m_rows[row], since sorting is already on
        // and row numbers need not match the vector.
        for (long row = 0; row < m_list->GetItemCount(); ++row) {
            const auto* record = reinterpret_cast<const DemoRow*>(m_list->GetItemData(row));
            if (!record->p2p.empty())
                m_list->AddRowButton(true, row, positions[kColumnP2p], record->id, "Device QR");
        }
        top->Add(m_list, 1, wxEXPAND);
        SetSizer(top);
    }

    static ColumnFlags StyleDialogColumns() {
        ColumnFlags visible;
        visible.fill(false);
        ForceStyleDialogVisibility(visible);
        return visible;
    }

private:
    CSortListCtrl* m_list;
    std::vector<DemoRow> m_rows;
};

class GalleryApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        wxCmdLineParser parser(argc, argv);
        parser.AddOption("", "lang", "en, zh or tr");
        parser.AddOption("", "screenshots", "write every picture into this folder and end");
        parser.AddSwitch("h", "help", "this text", wxCMD_LINE_OPTION_HELP);
        // Parse gives 0 only when the program should go on; after the help text or a bad option,
        // returning false ends it before any window opens.
        if (parser.Parse() != 0) return false;
        wxString lang = "en";
        parser.Found("lang", &lang);
        const uint32_t lcid = lang == "zh"   ? i18n::kLcidChinese
                              : lang == "tr" ? i18n::kLcidTurkish
                                             : i18n::kLcidEnglish;
        // The language is chosen before the frame is built, because the frame's constructor
        // fetches the column titles.
        i18n::CLangMan& manager = i18n::LanguageManager();
        manager.LoadLanguages(i18n::kLanguageResourceType, lcid);
        manager.SetLanguageIndex(i18n::LanguageIndexFromLcid(lcid));

        auto* frame = new GalleryFrame();
        frame->Show();
        wxString folder;
        if (!parser.Found("screenshots", &folder)) return true;
        const std::filesystem::path out = FromWx(folder);
        std::filesystem::create_directories(out);
        const std::string suffix = lang == "en" ? "" : "-" + FromWx(lang);
        bool written = SaveWindowPicture(*frame, (out / ("gallery" + suffix + ".png")).string());
        for (const GalleryDialog& dialog : Dialogs()) {
            std::unique_ptr<CLorvexDialog> shown(dialog.make(frame));
            // Shown without a modal loop, which would wait here for somebody to close the dialog.
            shown->Show();
            // The save stands before && so that a picture is still taken after an earlier one
            // failed, while written stays false from the first failure on.
            written =
                SaveWindowPicture(
                    *shown,
                    (out / ("dialog-" + std::to_string(dialog.id) + suffix + ".png")).string()) &&
                written;
            shown->Hide();
        }
        // Destroy puts the deletion off until the main loop runs, so OnInit still returns true;
        // the loop ends when this last window is gone.
        frame->Destroy();
        m_exitCode = written ? 0 : 1;
        return true;
    }
    int OnExit() override { return m_exitCode; }

private:
    int m_exitCode = 0;
};

}  // namespace

wxIMPLEMENT_APP(GalleryApp);
