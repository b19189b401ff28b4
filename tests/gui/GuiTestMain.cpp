// The main of the GUI tests: a private Xvfb, then wxWidgets, then the tests. Listing the
// tests (CTest's discovery) needs neither.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "tests/gui/XvfbServer.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    guitest::XvfbServer server;
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "cannot start a private X server: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus in a test
    setenv("GTK_THEME", "Adwaita", 1);

    wxApp::SetInstance(new wxApp());
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "cannot initialise wxWidgets on %s\n", server.Display().c_str());
        return 1;
    }
    // A failed wx assertion fails the running test; its dialog would wait for a click.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& message) {
        ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion " << cond.utf8_str() << " in "
                                              << func.utf8_str() << ": " << message.utf8_str();
    });
    wxInitAllImageHandlers();
    // The pointer starts in the middle of the screen, where dialogs open: out of the way,
    // or screenshots show whatever lies under it highlighted.
    wxUIActionSimulator().MouseMove(1279, 1023);
    std::setlocale(LC_NUMERIC, "C");
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    server.Stop();
    return result;
}
