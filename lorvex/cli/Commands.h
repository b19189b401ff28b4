#pragma once
// The subcommands of lorvex-cli. Each lives in its own source file and registers itself
// on the application; its callback sets the exit code.

#include <CLI/CLI.hpp>
#include <optional>

namespace cli {

// Exit codes shared by every subcommand, for scripts.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the work failed: no reply, a file, the network
constexpr int kExitBadInput = 2;  // bad arguments, or a text refused as unsafe or unencodable

struct CliContext {
    int exit_code = kExitOk;
};

void AddDiscoverCommand(CLI::App& app, CliContext& context);
void AddQueryCommand(CLI::App& app, CliContext& context);
void AddQrCommand(CLI::App& app, CliContext& context);
// `qr --out FILE TEXT` and `qr TEXT --out FILE` (or -o), run without building the option
// parser: a line printing one label per call pays for that at every start. Nullopt for any
// other command line (help and errors included), which goes through the parser.
std::optional<int> RunPlainQr(int argc, char** argv);
// set-ip, dhcp, ports, restore ... over a selection of the devices found.
void AddBatchCommands(CLI::App& app, CliContext& context);
// upgrade: the firmware of the selected devices from a package.
void AddUpgradeCommand(CLI::App& app, CliContext& context);
// discovery and the configuration read-out of every device found.
void AddInventoryCommand(CLI::App& app, CliContext& context);

}  // namespace cli
