/*
 * Brings the program up and down, and looks for an active host firewall on the way.
 * CLorvexApp::OnInit builds the secret store and the settings store, runs PrepareStartup and opens
 * the main window, which works on the settings store by reference. The firewall decision reaches
 * the system through the two functions of a FirewallProbe: ActiveHostFirewall asks the tools,
 * AddFirewallException turns the answer into a number, and PrepareStartup logs the warning. OnExit
 * frees the two stores in the reverse order of their creation.
 */
#include "lorvex/ui/wx/CLorvexApp.h"

#include <sstream>

#include "common/debuglog/DebugLog.h"
#include "common/platform/FileIo.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/settings/LanguageChoice.h"
#include "lorvex/ui/wx/CLorvexDlg.h"

namespace ui::wx {
namespace {

constexpr uint32_t kFirewallToolTimeoutMs = 2000;
constexpr const char* kUfwConfig = "/etc/ufw/ufw.conf";

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// ufw keeps "ENABLED=yes" in its configuration while it filters.
bool UfwConfigSaysEnabled(const std::string& config) {
    std::istringstream lines(config);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // The first line that starts with the key decides, and lines after it are not read.
        // compare stops at the end of a shorter line, so a short line fails the test without an
        // exception.
        if (line.compare(start, 8, "ENABLED=") == 0) {
            // For ENABLED="yes" the rest is "yes" with its quotes, 5 characters; cutting one at
            // each end leaves yes.
            std::string value = line.substr(start + 8);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            return value == "yes";
        }
    }
    return false;
}

}  // namespace

FirewallProbe FirewallProbe::System() {
    FirewallProbe probe;
    probe.run = [](const std::vector<std::string>& argv) {
        FirewallToolRun run;
        if (argv.empty()) return run;
        const std::string tool = platform::FindSystemTool(argv.front());
        if (tool.empty()) return run;
        std::vector<std::string> args = argv;
        args.front() = tool;
        platform::ProcessOptions options;
        options.wait = true;
        options.capture_output = true;
        options.timeout_ms = kFirewallToolTimeoutMs;
        const platform::ProcessResult result = platform::StartProcess(args, options);
        // A tool that ran out of time counts as not started, so half-written output is not judged.
        // The early returns above leave the same state for an absent tool.
        run.started = result.started && !result.timed_out;
        run.exit_code = result.exit_code;
        run.output = result.output;
        return run;
    };
    probe.read_file = [](const std::string& path) -> std::optional<std::string> {
        platform::FileContent content = platform::ReadFile(path);
        if (!content) return std::nullopt;
        return std::move(content.bytes);
    };
    return probe;
}

std::string ActiveHostFirewall(const FirewallProbe& probe) {
    const FirewallToolRun ufw = probe.run({"ufw", "status"});
    if (ufw.started) {
        if (Contains(ufw.output, "Status: active")) return "ufw";
        // Without root rights ufw tells nothing (or in another language): its configuration
        // file, readable by everyone, says whether it filters.
        if (!Contains(ufw.output, "Status: inactive") && probe.read_file) {
            if (const auto config = probe.read_file(kUfwConfig);
                config && UfwConfigSaysEnabled(*config))
                return "ufw";
        }
    }
    // "running" with status 0, "not running" with another.
    const FirewallToolRun firewalld = probe.run({"firewall-cmd", "--state"});
    // Here the exit status decides, while for ufw the output does.
    if (firewalld.started && firewalld.exit_code == 0) return "firewalld";
    return {};
}

int AddFirewallException(const FirewallProbe& probe) {
    const std::string active = ActiveHostFirewall(probe);
    if (active.empty()) return 1;
    LORVEX_LOG(kLogInfo, "host firewall %s is active; replies to port 2010 may be dropped",
               active.c_str());
    return 0;
}

void PrepareStartup(settings::CSettingsStore& store, const FirewallProbe& probe) {
    if (AddFirewallException(probe) == 0) LORVEX_LOG(kLogInfo, "%s", kFirewallWarning);
    // 0 means failure here. It is logged and the start goes on, so the window still opens.
    if (platform::CSockTool::InitWSASocket() == 0)
        LORVEX_LOG(kLogError, "Fail to CSockTool::InitWSASocket");
    settings::ChooseStartupLanguage(i18n::LanguageManager(), store.Keys(),
                                    i18n::SystemDefaultLcid());
    i18n::Messages();
}

bool CLorvexApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    SetAppName("lorvex");
    // Made before the settings store, which is given a plain pointer to it.
    m_secrets = platform::MakeDesktopSecretStore();
    m_store = std::make_unique<settings::CSettingsStore>(settings::SettingsLocations::Default(),
                                                         m_secrets.get());
    PrepareStartup(*m_store, FirewallProbe::System());
    auto* window = new CLorvexDlg(*m_store);
    SetTopWindow(window);
    window->Show();
    return true;
}

int CLorvexApp::OnExit() {
    // The window saved everything when it closed.
    m_store.reset();
    // Freed after the settings store, which was given a plain pointer to this object.
    m_secrets.reset();
    return wxApp::OnExit();
}

}  // namespace ui::wx
