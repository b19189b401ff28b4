#pragma once
// The application object: start-up before the main window (the host firewall check, the
// socket layer, the interface language and the message table), then the main window; the
// program ends when the window has closed.

#include <wx/app.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/SecretStore.h"
#include "lorvex/settings/SettingsStore.h"

namespace ui::wx {

// What a firewall tool said.
struct FirewallToolRun {
    bool started = false;
    int exit_code = -1;
    std::string output;
};

// How the firewall check reaches the system; tests give canned answers.
struct FirewallProbe {
    // Runs a tool (argv[0] is a bare name, looked up in the system's tool folders).
    std::function<FirewallToolRun(const std::vector<std::string>& argv)> run;
    // The content of a configuration file; nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> read_file;

    // The system itself: tools started without a shell, each given two seconds at most.
    static FirewallProbe System();
};

// The logged warning when a host firewall may drop the devices' replies.
inline constexpr const char* kFirewallWarning =
    "请关闭Windows防火墙，或者将搜索工具添加到防火墙放行列表，以免影响搜索！";

// The host firewall front end that is active: "ufw" or "firewalld", "" when none is (an
// absent tool counts as none).
std::string ActiveHostFirewall(const FirewallProbe& probe);

// Here the program makes no firewall rule of its own: 1 when no host firewall is active,
// else 0 (and nothing is changed).
int AddFirewallException(const FirewallProbe& probe);

// The start-up steps before the main window, in their order: firewall check (its warning
// logged, level 4096), socket layer, language choice, message table.
void PrepareStartup(settings::CSettingsStore& store, const FirewallProbe& probe);

class CLorvexApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    std::unique_ptr<platform::SecretStore> m_secrets;
    std::unique_ptr<settings::CSettingsStore> m_store;
};

}  // namespace ui::wx
