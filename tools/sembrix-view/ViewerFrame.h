#pragma once
// sembrix-view's window: a grid of 1, 4 or 9 views, a menu to change the grid, and a status
// bar for what the views report. The views' sources are remembered (without passwords)
// whenever they change.

#include <wx/frame.h>
#include <wx/timer.h>

#include <filesystem>
#include <vector>

#include "tools/sembrix-view/ViewPanel.h"
#include "tools/sembrix-view/ViewerSettings.h"

namespace sembrixview {

class ViewerFrame final : public wxFrame {
public:
    struct Setup {
        ViewerSettings settings;
        std::filesystem::path media_dir;
        std::filesystem::path settings_path;
        bool remember = true;
    };

    explicit ViewerFrame(Setup setup);
    ~ViewerFrame() override;

    int Grid() const { return m_setup.settings.grid; }
    void SetGrid(int grid);
    int ViewCount() const { return static_cast<int>(m_panels.size()); }
    ViewPanel* View(int index) const;
    wxString LastReport() const { return m_lastReport; }

    static constexpr int kTickMs = 250;
    enum ControlId { kGrid1 = wxID_HIGHEST + 200, kGrid4, kGrid9 };

private:
    void BuildGrid();
    void Remember();
    void Report(const wxString& line);

    Setup m_setup;
    wxPanel* m_grid = nullptr;
    std::vector<ViewPanel*> m_panels;
    wxTimer m_timer;
    wxString m_lastReport;
};

}  // namespace sembrixview
