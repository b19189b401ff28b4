#include <iostream>

#include "lorvex/cli/Commands.h"

namespace cli {

void AddQrCommand(CLI::App& app, CliContext& context) {
    auto* qr = app.add_subcommand("qr", "Write a QR code image of a text");
    qr->callback([&context] {
        std::cerr << "lorvex-cli qr: not available yet\n";
        context.exit_code = kExitFailure;
    });
}

}  // namespace cli
