// The start-up's host firewall check on canned tool answers: it only reads, and warns in the
// debug log when a firewall front end is active.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lorvex/i18n/LangMan.h"
#include "lorvex/ui/wx/CLorvexApp.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace ui::wx {
namespace {

// Describes one machine by the answers of its tools. An empty active stands for no active firewall
// and is the result that ActiveHostFirewall should give.
struct FirewallCase {
    const char* name;
    std::optional<FirewallToolRun> ufw;        // nullopt: not installed
    std::optional<std::string> ufw_config;     // /etc/ufw/ufw.conf
    std::optional<FirewallToolRun> firewalld;  // firewall-cmd --state
    const char* active;
};

// Both functions hold a copy of the case, so the probe stays valid after the case is gone. The
// asked list is held by pointer and must outlive the probe; null turns the recording off.
FirewallProbe Canned(const FirewallCase& c, std::vector<std::string>* asked = nullptr) {
    FirewallProbe probe;
    probe.run = [c, asked](const std::vector<std::string>& argv) {
        std::string line;
        // Joins the arguments with blanks, so that ufw and status are recorded as "ufw status".
        for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
        if (asked != nullptr) asked->push_back(line);
        // Any program other than ufw gets the firewalld answer.
        const auto& answer = argv.front() == "ufw" ? c.ufw : c.firewalld;
        // A default FirewallToolRun is how a tool that is not installed looks to the check.
        return answer.value_or(FirewallToolRun{});
    };
    probe.read_file = [c](const std::string& path) -> std::optional<std::string> {
        return path == "/etc/ufw/ufw.conf" ? c.ufw_config : std::nullopt;
    };
    return probe;
}

// ufw is present but refuses to answer, which leaves its configuration file as the source to go
// by.
const FirewallToolRun kNeedsRoot{true, 1, "ERROR: You need to be root to run this script\n"};

TEST(FirewallCheck, FindsTheActiveFrontEndAndTakesAbsentToolsAsNone) {
    // A readable ufw status decides alone, so inactive wins over ENABLED=yes in the file. The file
    // counts when the status cannot be understood, and its value may be quoted or end in a
    // carriage return.
    const std::array<FirewallCase, 9> cases = {{
        {"no tools", std::nullopt, std::nullopt, std::nullopt, ""},
        {"ufw active", FirewallToolRun{true, 0, "Status: active\n\nTo Action From\n"}, std::nullopt,
         std::nullopt, "ufw"},
        {"ufw inactive, whatever its file says", FirewallToolRun{true, 0, "Status: inactive\n"},
         "ENABLED=yes\n", std::nullopt, ""},
        {"ufw without root, enabled", kNeedsRoot, "# comment\nENABLED=yes\nLOGLEVEL=low\n",
         std::nullopt, "ufw"},
        {"ufw without root, disabled", kNeedsRoot, "ENABLED=no\n", std::nullopt, ""},
        {"ufw in another language, enabled", FirewallToolRun{true, 0, "Zustand: aktiv\n"},
         "ENABLED=\"yes\"\r\n", std::nullopt, "ufw"},
        {"firewalld running", std::nullopt, std::nullopt, FirewallToolRun{true, 0, "running\n"},
         "firewalld"},
        {"firewalld not running", std::nullopt, std::nullopt,
         FirewallToolRun{true, 252, "not running\n"}, ""},
        {"a tool that hung (killed)", std::nullopt, std::nullopt, FirewallToolRun{false, 137, ""},
         ""},
    }};
    for (const FirewallCase& c : cases) {
        EXPECT_EQ(ActiveHostFirewall(Canned(c)), c.active) << c.name;
        // The return value is 1 when no firewall is active and 0 when one was found.
        EXPECT_EQ(AddFirewallException(Canned(c)), std::string(c.active).empty() ? 1 : 0) << c.name;
    }
}

TEST(FirewallCheck, OnlyAsksAndNeverChangesARule) {
    std::vector<std::string> asked;
    const FirewallCase active{"", FirewallToolRun{true, 0, "Status: active\n"}, std::nullopt,
                              std::nullopt, "ufw"};
    AddFirewallException(Canned(active, &asked));
    const FirewallCase none{"", std::nullopt, std::nullopt, std::nullopt, ""};
    AddFirewallException(Canned(none, &asked));
    // An active ufw ends the search after one question. With no tool installed both are asked,
    // which makes three entries over the two calls.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"ufw status", "ufw status", "firewall-cmd --state"}));
}

TEST(FirewallCheck, StartUpLogsTheWarningOnlyWhenAFirewallIsActive) {
    testsupport::Sandbox sandbox;
    settings::CSettingsStore store(
        {sandbox / "Varnisk.ini", sandbox / "Lorvex.ini", sandbox / "registry.ini"}, nullptr);
    testsupport::LogCapture log;
    const FirewallCase active{"", std::nullopt, std::nullopt, FirewallToolRun{true, 0, "running\n"},
                              "firewalld"};
    // The store works on files in the sandbox, so the start-up does not touch the user's settings.
    PrepareStartup(store, Canned(active));
    ASSERT_EQ(log.Count(kFirewallWarning), 1);
    // The warning has to sit on the same log line as this mark, not merely somewhere in the log.
    for (const auto& line : log.Lines()) {
        if (line.find(kFirewallWarning) != std::string::npos) {
            EXPECT_NE(line.find("$$@@4096$$@@"), std::string::npos) << line;
        }
    }

    // Drops the first run's warning, which would otherwise be counted again below.
    log.Clear();
    const FirewallCase none{"", std::nullopt, std::nullopt, std::nullopt, ""};
    PrepareStartup(store, Canned(none));
    EXPECT_EQ(log.Count(kFirewallWarning), 0);
    // The language manager is shared by the process, so the message index is put back to English
    // for the tests that follow.
    i18n::LanguageManager().SetLanguageIndex(i18n::kLangEnglish);
}

}  // namespace
}  // namespace ui::wx
