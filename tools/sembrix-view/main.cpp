// sembrix-view: a small viewer of cameras and recorder channels on libsembrix, written the
// way a host program of the library would be. `sembrix-view --help` lists its options.

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/platform/Paths.h"
#include "tools/sembrix-view/ViewerFrame.h"
#include "tools/sembrix-view/ViewerOptions.h"

namespace {

// Filled in by main before wxEntry, because wx creates the app object itself and so nothing can be
// passed to its constructor. OnInit moves the contents out, so they are not to be read after that.
sembrixview::ViewerFrame::Setup g_setup;

class ViewerApp final : public wxApp {
public:
    bool OnInit() override {
        // wx's own command-line parser would refuse our options: they were read in main.
        auto* frame = new sembrixview::ViewerFrame(std::move(g_setup));
        frame->Show();
        return true;
    }
};

}  // namespace

// Registers ViewerApp as the class wxEntry creates, without generating a main, since this program
// has its own.
wxIMPLEMENT_APP_NO_MAIN(ViewerApp);

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sembrixview::OptionsResult parsed = sembrixview::ParseOptions(args);
    // Errors, help and version all end the program here, before settings are read or wx is
    // started.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "sembrix-view: %s\n", parsed.error.c_str());
        return 2;
    }
    const sembrixview::ViewerOptions& options = parsed.options;
    if (options.help) {
        std::fputs(sembrixview::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("sembrix-view %s\n", SEMBRIX_VIEW_VERSION);
        return 0;
    }

    g_setup.settings_path =
        options.settings.empty() ? sembrixview::DefaultSettingsPath() : options.settings;
    g_setup.media_dir =
        options.media_dir.empty() ? platform::UserDataDir("sembrix-view") : options.media_dir;
    g_setup.remember = options.remember;
    // Views on the command line replace the remembered ones entirely: the settings file is not
    // even read then. Five views, for example, give a grid of 9.
    if (options.views.empty()) {
        const sembrixview::LoadedSettings loaded = sembrixview::LoadSettings(g_setup.settings_path);
        for (const std::string& problem : loaded.problems)
            std::fprintf(stderr, "sembrix-view: %s\n", problem.c_str());
        g_setup.settings = loaded.settings;
    } else {
        g_setup.settings.views.assign(options.views.begin(), options.views.end());
        g_setup.settings.grid = sembrixview::GridFor(options.views.size());
    }
    // An explicit grid wins over both the loaded and the computed one, and has to be applied
    // before the save below to be remembered with the views.
    if (options.grid) g_setup.settings.grid = *options.grid;
    if (!options.views.empty() && options.remember) {
        const std::string error =
            sembrixview::SaveSettings(g_setup.settings_path, g_setup.settings);
        // A failed save is only a warning; the viewer still starts with the given views.
        if (!error.empty())
            std::fprintf(stderr, "sembrix-view: cannot remember the views: %s\n", error.c_str());
    }
    // wx gets the program name alone, so it never sees the options already parsed above.
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    return wxEntry(wx_argc, wx_argv);
}
