// lorvex-cli inventory: a discovery, then the configuration read-out of every device found,
// printed with the column texts of the window (English): a table, JSON keyed by the column
// titles, or CSV for spreadsheets.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceDiscovery.h"
#include "lorvex/cli/DeviceOutput.h"
#include "lorvex/cli/OptionChecks.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/ConfigReadoutOperation.h"
#include "lorvex/ui/DeviceListExport.h"

namespace cli {

namespace {

// Runs discovery first, then reads each found device's configuration into a second copy of the
// list, and turns the two lists into rows for one of three printers. The table, JSON or CSV goes
// to standard output, while progress, errors and the closing count go to standard error, so the
// output can be piped. This flag links the interrupt handler to the read-out, which gets its
// address through the run control.
std::atomic<bool> g_inventory_stop{false};

// Only stores to an atomic: a signal handler may not lock, allocate or print.
extern "C" void OnInventoryInterrupt(int) {
    g_inventory_stop = true;
}

struct InventoryOptions {
    double seconds = 3.0;
    bool json = false;
    bool csv = false;
    std::string columns;
    bool verbose = false;
};

// The window's column order, without Status (nothing was done to the devices).
std::vector<int> DefaultColumns() {
    std::vector<int> columns;
    for (const int k : ui::kColumnInsertionOrder)
        if (k != ui::kColumnStatus) columns.push_back(k);
    return columns;
}

int RunInventory(const InventoryOptions& o) {
    // Columns are settled before the discovery, so a bad --columns list ends with exit code 2
    // without waiting for the network.
    std::vector<int> columns = DefaultColumns();
    if (!o.columns.empty()) {
        std::string error;
        const auto chosen = ui::ParseColumnList(o.columns, error);
        if (!chosen) {
            std::cerr << "lorvex-cli inventory: --columns: " << error << "\n";
            return kExitBadInput;
        }
        columns = *chosen;
    }
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    const auto found = DiscoverDevices({o.seconds, 2, o.verbose, progress}, "inventory");
    // Only a search that could not start ends here; an empty list goes on and prints no rows.
    if (!found) return kExitFailure;
    // The read-out works on the copies, and *found keeps the values as discovered, because each
    // row is built from both.
    std::vector<discovery::DeviceInfo> copies = *found;
    for (auto& copy : copies) copy.ConfigDone = 0;

    discovery::LocalIpList interfaces;
    discovery::InitLocalIP(interfaces);
    command::CDeviceChannel channel(interfaces);
    operations::RunControl control;
    control.stop = &g_inventory_stop;
    control.parallel = operations::kReadoutParallel;
    size_t done = 0;
    if (progress) {
        control.progress = [&](const operations::DeviceResult&) {
            std::fprintf(stderr, "\rread %zu/%zu devices", ++done, copies.size());
        };
    }
    // Our handler is in place only during the read-out; the previous one returns before anything
    // is printed.
    const auto previous = std::signal(SIGINT, OnInventoryInterrupt);
    const auto results =
        operations::ReadConfigurations(channel, copies, control, command::NameLanguage::kEnglish);
    std::signal(SIGINT, previous);
    // Wipes the progress line, which has no newline of its own.
    if (progress) std::fprintf(stderr, "\r\033[K");

    std::vector<ui::RowTexts> rows;
    // Pairs the two lists by index, so neither may be reordered or shortened before this.
    for (size_t i = 0; i < copies.size(); ++i)
        rows.push_back(ui::DeviceRowTexts((*found)[i], copies[i], i18n::kLangEnglish));
    const ui::ExportTable table = ui::SelectColumns(rows, columns, i18n::kLangEnglish);
    if (o.json) {
        std::cout << ui::FormatJson(table);
    } else if (o.csv) {
        std::cout << ui::FormatCsv(table);
    } else {
        std::cout << FormatTextTable(table.titles, table.rows);
    }
    // Any status but kSucceeded counts as silent. With 5 devices and 2 such results it prints "5
    // devices read, 2 without an answer" and returns 1; with no devices it returns 0.
    size_t silent = 0;
    for (const auto& r : results) silent += r.status == operations::Status::kSucceeded ? 0 : 1;
    std::cerr << copies.size() << (copies.size() == 1 ? " device" : " devices") << " read";
    if (silent != 0) std::cerr << ", " << silent << " without an answer";
    std::cerr << "\n";
    return silent == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void AddInventoryCommand(CLI::App& app, CliContext& context) {
    // Shared with the callback, because the parser writes into these fields and runs the callback
    // after this function has returned. The context is held by reference and must outlive parsing.
    auto options = std::make_shared<InventoryOptions>();
    auto* inventory = app.add_subcommand(
        "inventory", "Find the devices and read their configuration, as the window's columns");
    inventory->add_option("--seconds", options->seconds, "How long the discovery listens")
        ->check(NumberIn(0.5, 3600.0))
        ->capture_default_str();
    auto* json = inventory->add_flag("--json", options->json,
                                     "Print a JSON array keyed by the column titles");
    inventory->add_flag("--csv", options->csv, "Print CSV (RFC 4180, UTF-8) for spreadsheets")
        ->excludes(json);
    inventory->add_option("--columns", options->columns,
                          "Columns to print, by title or number (e.g. \"IP,ID,CPU,P2P\")");
    inventory->add_flag("-v,--verbose", options->verbose,
                        "Print the discovery log on standard error");
    inventory->footer(
        "Exit status: 0 every device answered; 1 some device did not answer (its columns hold "
        "the defaults) or the search could not start; 2 bad arguments.");
    inventory->callback([options, &context] { context.exit_code = RunInventory(*options); });
}

}  // namespace cli
