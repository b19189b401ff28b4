// lorvex: the installer's tool. No command-line options; settings live in the files
// described in ARCHITECTURE.md.

#include "lorvex/ui/wx/CLorvexApp.h"

wxIMPLEMENT_APP(ui::wx::CLorvexApp);
