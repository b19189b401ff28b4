// lorvex-cli: the device tool without a window, for production lines and scripts.

#include <cstdio>
#include <cstring>
#include <optional>

#include "lorvex/cli/Commands.h"

namespace {

// Subcommands that their own function registers alone, by name.
struct SingleCommand {
    const char* name;
    void (*add)(CLI::App&, cli::CliContext&);
};
constexpr SingleCommand kSingleCommands[] = {
    {"discover", cli::AddDiscoverCommand},
    {"query", cli::AddQueryCommand},
    {"qr", cli::AddQrCommand},
    {"inventory", cli::AddInventoryCommand},
};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> code = cli::RunPlainQr(argc, argv)) return *code;
    CLI::App app{"lorvex-cli: find, query and configure IP cameras and recorders on the LAN"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "lorvex-cli 0.1.0");
    cli::CliContext context;
    // A line that prints one label per call pays for building every subcommand's options at
    // each start: when the first argument names one of these, only that one is built.
    const SingleCommand* single = nullptr;
    for (const SingleCommand& c : kSingleCommands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) single = &c;
    if (single != nullptr) {
        single->add(app, context);
    } else {
        cli::AddDiscoverCommand(app, context);
        cli::AddQueryCommand(app, context);
        cli::AddQrCommand(app, context);
        cli::AddBatchCommands(app, context);
        cli::AddUpgradeCommand(app, context);
        cli::AddInventoryCommand(app, context);
    }
    app.footer(
        "Exit status: 0 success; 1 the work failed (no reply, a file, the network); 2 bad "
        "arguments, or a text refused as unsafe or unencodable.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return cli::kExitBadInput;
    }
    return context.exit_code;
}
