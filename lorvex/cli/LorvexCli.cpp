// lorvex-cli: the device tool without a window, for production lines and scripts.

#include <cstdio>

#include "lorvex/cli/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"lorvex-cli: find, query and configure IP cameras and recorders on the LAN"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "lorvex-cli 0.1.0");
    cli::CliContext context;
    cli::AddDiscoverCommand(app, context);
    cli::AddQueryCommand(app, context);
    cli::AddQrCommand(app, context);
    cli::AddBatchCommands(app, context);
    cli::AddInventoryCommand(app, context);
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
