#include "tools/sembrix-view/ViewerFrame.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include <cmath>
#include <utility>

namespace sembrixview {

ViewerFrame::ViewerFrame(Setup setup)
    : wxFrame(nullptr, wxID_ANY, "sembrix-view", wxDefaultPosition, wxSize(1024, 760)),
      m_setup(std::move(setup)) {
    auto* view = new wxMenu();
    view->AppendRadioItem(kGrid1, "&1 view\tCtrl+1");
    view->AppendRadioItem(kGrid4, "&4 views\tCtrl+4");
    view->AppendRadioItem(kGrid9, "&9 views\tCtrl+9");
    auto* file = new wxMenu();
    file->Append(wxID_EXIT, "&Quit\tCtrl+Q");
    auto* bar = new wxMenuBar();
    bar->Append(file, "&File");
    bar->Append(view, "&View");
    SetMenuBar(bar);
    CreateStatusBar();
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    for (const auto& [id, grid] : {std::pair{kGrid1, 1}, {kGrid4, 4}, {kGrid9, 9}})
        Bind(
            wxEVT_MENU, [this, grid = grid](wxCommandEvent&) { SetGrid(grid); }, id);

    m_grid = new wxPanel(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_grid, 1, wxEXPAND);
    SetSizer(top);
    BuildGrid();

    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        for (ViewPanel* panel : m_panels) panel->OnTick();
    });
    m_timer.Start(kTickMs);
}

ViewerFrame::~ViewerFrame() {
    m_timer.Stop();
}

ViewPanel* ViewerFrame::View(int index) const {
    return index >= 0 && index < ViewCount() ? m_panels[static_cast<size_t>(index)] : nullptr;
}

void ViewerFrame::SetGrid(int grid) {
    if (!IsGrid(grid) || grid == Grid()) return;
    m_setup.settings.grid = grid;
    BuildGrid();
    Remember();
}

void ViewerFrame::BuildGrid() {
    // Each panel ends its point as it goes.
    m_grid->DestroyChildren();
    m_panels.clear();
    const int grid = Grid();
    const int side = static_cast<int>(std::lround(std::sqrt(grid)));
    auto* sizer = new wxGridSizer(side, side, 4, 4);
    auto& views = m_setup.settings.views;
    if (views.size() < static_cast<size_t>(grid)) views.resize(static_cast<size_t>(grid));
    for (int i = 0; i < grid; ++i) {
        ViewPanel::Context context;
        context.media_dir = m_setup.media_dir;
        context.report = [this](const wxString& line) { Report(line); };
        context.source_changed = [this](int index, const std::optional<ViewSource>& source) {
            m_setup.settings.views[static_cast<size_t>(index)] = source;
            Remember();
        };
        auto* panel = new ViewPanel(m_grid, i, std::move(context));
        sizer->Add(panel, 1, wxEXPAND);
        m_panels.push_back(panel);
    }
    m_grid->SetSizer(sizer, true);
    m_grid->Layout();
    for (int i = 0; i < grid; ++i)
        m_panels[static_cast<size_t>(i)]->SetSource(views[static_cast<size_t>(i)]);
    GetMenuBar()->Check(grid == 1 ? kGrid1 : grid == 4 ? kGrid4 : kGrid9, true);
    SetTitle(wxString::FromUTF8("sembrix-view — ") +
             wxString::Format("%d view%s", grid, grid == 1 ? "" : "s"));
}

void ViewerFrame::Remember() {
    if (!m_setup.remember) return;
    if (const std::string error = SaveSettings(m_setup.settings_path, m_setup.settings);
        !error.empty()) {
        Report("Cannot remember the views: " + wxString::FromUTF8(error.c_str()));
    }
}

void ViewerFrame::Report(const wxString& line) {
    m_lastReport = line;
    SetStatusText(line);
}

}  // namespace sembrixview
