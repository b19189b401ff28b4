/*
 * Searches the local network for devices and prints the rows as a table, JSON or CSV.
 * DiscoverDevices ties a search, an event loop and a device table together: batches of replies go
 * from the search into the table, a timer on the loop sends further probes, and the rows are
 * copied out once the loop has run its time. RunDiscover turns that outcome into output and an
 * exit code. Rows go to standard output and everything else to standard error, so a script can
 * pipe the rows.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/platform/EventLoop.h"
#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceDiscovery.h"
#include "lorvex/cli/DeviceOutput.h"
#include "lorvex/cli/OptionChecks.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/i18n/MessageTable.h"

namespace cli {

namespace {

constexpr int kTimerProbe = 1;

// The table's view for a program without a list: rows live in the table itself; the user
// log goes to standard error when asked for.
class ConsoleView : public discovery::IDeviceListView {
public:
    explicit ConsoleView(bool verbose) : m_verbose(verbose) {}
    void InsertListRow(int) override {}
    void DeleteListRow(int) override {}
    void SetCellText(int, int, const std::string&) override {}
    void AddLog(const std::string& text) override {
        if (m_verbose) std::fprintf(stderr, "%s\n", text.c_str());
    }
    void RemoveRowButton(const std::string&) override {}
    void PlaceRowButtons() override {}
    // Kept because the progress line reads it back through Count() on each timer tick.
    void ShowDeviceCount(int count) override { m_count = count; }
    int Count() const { return m_count; }

private:
    bool m_verbose;
    int m_count = 0;
};

struct DiscoverOptions {
    double seconds = 3.0;
    int probes = 2;
    bool json = false;
    bool csv = false;
    bool verbose = false;
};

}  // namespace

// Returns nullopt when no search could run, and an empty vector when one ran and nothing answered,
// so callers can tell the two apart. `command` only names the subcommand in the error messages.
std::optional<std::vector<discovery::DeviceInfo>> DiscoverDevices(const DiscoverySettings& options,
                                                                  const char* command) {
    discovery::LocalIpList interfaces;
    if (!discovery::InitLocalIP(interfaces)) {
        std::cerr << "lorvex-cli " << command << ": this machine has no usable IPv4 interface\n";
        return std::nullopt;
    }
    platform::Clock& clock = platform::SystemClock();
    platform::EventLoop loop(clock);
    ConsoleView view(options.verbose);
    discovery::CDeviceTable table(view, clock, [](uint32_t id) { return i18n::GetMessage(id); });
    // The table keeps one row per ID; a second device with a listed ID is worth a word.
    table.SetDuplicateIdHandler(
        [](const std::string& id, const std::string& listed, const std::string& other) {
            std::fprintf(stderr,
                         "warning: device ID %s answered from %s and from %s: two devices share "
                         "it, only one is listed\n",
                         id.c_str(), listed.c_str(), other.c_str());
        });
    // Declared after the table, so it is destroyed first: its handler holds references to the
    // table and the clock.
    discovery::CDeviceSearch search(
        interfaces, loop, clock,
        discovery::CDeviceSearch::ReplyBatchHandler([&](std::span<const std::string> texts) {
            discovery::OnSearchReplies(table, texts, clock.TickMs());
        }));
    // The receive loop sends the first probes itself, as soon as it listens.
    if (search.StartSearchReceiver() == 0) {
        std::cerr << "lorvex-cli " << command << ": cannot listen on UDP port "
                  << discovery::kReplyPort << " (is another discovery tool running?)\n";
        return std::nullopt;
    }
    // The line is redrawn with a carriage return and an erase sequence, which would only clutter a
    // log file, so it needs both the caller's wish and a terminal.
    const bool progress = options.progress && ::isatty(STDERR_FILENO) != 0;
    // Starts at 1 because the receiver sends the first probe. With 2 probes, the first tick sends
    // the second one and later ticks only refresh the count.
    int probes_sent = 1;
    loop.SetTimerHandler([&](int id) {
        if (id != kTimerProbe) return;
        if (progress) std::fprintf(stderr, "\rsearching... %d devices", view.Count());
        if (probes_sent < options.probes) {
            search.SearchDevices();
            ++probes_sent;
        }
    });
    loop.SetTimer(kTimerProbe, 1000);
    // 3.0 seconds become 3000 ms. The option limit of 3600 seconds gives 3600000, well within 32
    // bits. This time also bounds the probes: ones whose tick would come later are not sent.
    loop.Run(static_cast<uint32_t>(options.seconds * 1000));
    // Stopping comes before RunPending, so that work still queued on the loop is done before the
    // rows are read and nothing new joins it.
    search.StopSearchReceiver();
    loop.RunPending();
    if (progress) std::fprintf(stderr, "\r\033[K");
    if (search.DroppedDatagrams() != 0)
        std::cerr << "note: " << search.DroppedDatagrams()
                  << " empty or oversized datagrams on the reply port were ignored\n";
    std::vector<discovery::DeviceInfo> devices;
    // The rows are copied because the table ends with this function.
    for (int i = 0; i < table.RowCount(); ++i) devices.push_back(*table.Row(i));
    return devices;
}

namespace {

int RunDiscover(const DiscoverOptions& options) {
    const auto found = DiscoverDevices(
        {options.seconds, options.probes, options.verbose, !options.json}, "discover");
    if (!found) return kExitFailure;
    const std::vector<discovery::DeviceInfo>& devices = *found;
    if (options.json) {
        std::cout << FormatDeviceJson(devices);
    } else {
        // On a terminal the CSV is escaped, since a device's text could otherwise act as a control
        // sequence there; a file or a pipe gets the texts unchanged.
        std::cout << (options.csv ? FormatDeviceCsv(devices, ::isatty(STDOUT_FILENO) != 0)
                                  : FormatDeviceTable(devices));
        std::cerr << devices.size() << (devices.size() == 1 ? " device" : " devices") << " found\n";
    }
    return kExitOk;
}

}  // namespace

void AddDiscoverCommand(CLI::App& app, CliContext& context) {
    // Shared with the callback, which runs during parsing, after this function has returned; CLI11
    // also writes the parsed values into this object until then.
    auto options = std::make_shared<DiscoverOptions>();
    auto* discover = app.add_subcommand("discover", "Find the devices on the local network");
    discover->add_option("--seconds", options->seconds, "How long to listen for replies")
        ->check(NumberIn(0.5, 3600.0))
        ->capture_default_str();
    discover->add_option("--probes", options->probes, "Search cycles, one per second")
        ->check(NumberIn(1, 3600))
        ->capture_default_str();
    auto* json =
        discover->add_flag("--json", options->json, "Print a JSON array instead of a table");
    discover->add_flag("--csv", options->csv, "Print CSV (RFC 4180, UTF-8) instead of a table")
        ->excludes(json);
    discover->add_flag("-v,--verbose", options->verbose,
                       "Print the discovery log on standard error");
    discover->callback([options, &context] { context.exit_code = RunDiscover(*options); });
}

}  // namespace cli
