#pragma once
// The subcommands of lorvex-cli. Each lives in its own source file and registers itself
// on the application; its callback sets the exit code.

#include <CLI/CLI.hpp>

namespace cli {

// Exit codes shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the work failed (network, files)
constexpr int kExitBadInput = 2;  // bad arguments or input that cannot be handled; no reply

struct CliContext {
    int exit_code = kExitOk;
};

void AddDiscoverCommand(CLI::App& app, CliContext& context);
void AddQueryCommand(CLI::App& app, CliContext& context);
void AddQrCommand(CLI::App& app, CliContext& context);

}  // namespace cli
