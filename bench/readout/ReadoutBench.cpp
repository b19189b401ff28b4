// The configuration read-out of a listed fleet with silent devices: the bounded parallel
// read-out beside the one-device-after-another read-out, the same fleet in the same run,
// each checked for what it read (every answering device read, every silent one not).
// Runs only on the test LAN (bench/readout/run.sh).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/platform/EventLoop.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/ConfigReadoutOperation.h"
#include "tests/net/support/Camsim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so setting the wall clock during a long read-out cannot bend the result.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts a copy for the median and the two ends, then prints the values in the order they ran, so a
// drift from run to run stays visible. An even count takes the upper middle value: four runs give
// index 4 / 2 = 2, the third smallest.
std::string Runs(std::vector<double> v) {
    // front() and back() below need at least one value; --runs 0 arrives here with none.
    if (v.empty()) return "no runs";
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    char head[160];
    std::snprintf(head, sizeof head, "median %.2f s (spread %.2f-%.2f):", sorted[sorted.size() / 2],
                  sorted.front(), sorted.back());
    std::string out = head;
    for (const double x : v) {
        char one[32];
        std::snprintf(one, sizeof one, " %.2f", x);
        out += one;
    }
    return out;
}

// Fills a table from search replies until it has the asked number of rows or loop.Run returns
// without them. A shortfall is not reported here: the caller must compare the size of the result.
std::vector<discovery::DeviceInfo> ListFleet(const discovery::LocalIpList& interfaces,
                                             size_t devices) {
    platform::EventLoop loop;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, platform::SystemClock(),
                                  [](uint32_t id) { return i18n::GetMessage(id); });
    // The handler holds table and loop by reference; both are declared before the search and so
    // outlive it. It counts table rows, not reply texts.
    discovery::CDeviceSearch search(
        interfaces, loop, platform::SystemClock(),
        discovery::CDeviceSearch::ReplyBatchHandler([&](std::span<const std::string> texts) {
            discovery::OnSearchReplies(table, texts, platform::SystemClock().TickMs());
            if (static_cast<size_t>(table.RowCount()) >= devices) loop.Quit();
        }));
    search.StartSearchReceiver();
    loop.Run(10'000);
    search.StopSearchReceiver();
    std::vector<discovery::DeviceInfo> records;
    // Copied by value, because the table is local and ends with this function.
    for (int row = 0; row < table.RowCount(); ++row) records.push_back(*table.Row(row));
    return records;
}

// One read-out of the fleet; false when it read a silent device or missed an answering one.
bool ReadOnce(command::IDeviceChannel& channel, const std::vector<discovery::DeviceInfo>& fleet,
              const std::set<std::string>& silent, size_t parallel, double& seconds) {
    // Each run starts from the records as the search left them. Fields filled by one run would
    // otherwise still be set in the next and pass the completeness check below.
    std::vector<discovery::DeviceInfo> copies = fleet;
    operations::RunControl control;
    control.parallel = parallel;
    const auto start = Clock::now();
    const auto results =
        operations::ReadConfigurations(channel, copies, control, command::NameLanguage::kEnglish);
    // Taken before the checks, so that only the read-out is timed.
    seconds = SecondsSince(start);
    bool ok = true;
    for (size_t i = 0; i < copies.size(); ++i) {
        const bool quiet = silent.count(copies[i].ID) != 0;
        const bool read = results[i].status == operations::Status::kSucceeded;
        // An answering device is read in full: its last group came back.
        const bool complete = copies[i].LampFrequency == 1 && copies[i].P2pQueried == 1 &&
                              (!copies[i].IsSocFamily() || copies[i].MainVencSize != -1);
        // quiet == read holds when a silent device was read (both true) or an answering one was
        // not (both false). The second half catches a device reported as succeeded whose last
        // values are still missing. The loop goes on after a failure, so each bad device is named.
        if (quiet == read || (!quiet && !complete)) {
            std::fprintf(stderr, "  %s: %s\n", copies[i].ID.c_str(),
                         operations::StatusName(results[i].status));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the interfaces are listed or a search is sent; exit code 2 is kept for this
    // refusal, 1 for a short listing or a failed check.
    if (testsupport::Env("LORVEX_TESTLAN") != "1") {
        std::fprintf(stderr, "run me on the test LAN: bench/readout/run.sh\n");
        return 2;
    }
    size_t devices = 500;
    size_t silent_count = 50;
    int runs = 5;
    // Options come in pairs of name and value. A last name without a value is ignored, and so is
    // an unknown pair.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--devices") == 0)
            devices = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--silent") == 0)
            silent_count = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    discovery::LocalIpList interfaces;
    discovery::InitLocalIP(interfaces);
    const std::vector<discovery::DeviceInfo> fleet = ListFleet(interfaces, devices);
    // More rows fail as well as fewer: the loop below computes its step from devices but indexes
    // fleet.
    if (fleet.size() != devices) {
        std::fprintf(stderr, "listed %zu of %zu devices\n", fleet.size(), devices);
        return 1;
    }
    // Every tenth device stops answering commands (searches still list it).
    std::set<std::string> silent;
    nlohmann::json ids = nlohmann::json::array();
    // The step is an integer division: 500 / 50 = 10 takes rows 0, 10 and so on to 490.
    for (size_t i = 0; i < silent_count; ++i) {
        silent.insert(fleet[i * (devices / silent_count)].ID);
        ids.push_back(fleet[i * (devices / silent_count)].ID);
    }
    // Sent after the listing and before the first timed run, so each run meets the same silent
    // devices.
    testsupport::CamsimControl({{"cmd", "silence"}, {"device", ids}, {"what", "command"}});

    command::CDeviceChannel channel(interfaces);
    std::vector<double> parallel_s;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        double s = 0;
        // ReadOnce stands left of && so that it runs even after an earlier failure; the other way
        // round it would be skipped and s would stay 0.
        ok = ReadOnce(channel, fleet, silent, operations::kReadoutParallel, s) && ok;
        parallel_s.push_back(s);
    }
    double sequential_s = 0;
    // Only the limit of 1 differs from the runs above; channel, fleet and silent set are the same.
    ok = ReadOnce(channel, fleet, silent, 1, sequential_s) && ok;
    // The answering count is a subtraction, 500 - 50 = 450, not a measurement; the checked result
    // is the yes or NO.
    std::printf("read-out of %zu devices, %zu silent (%zu answering devices read in full: %s)\n",
                fleet.size(), silent.size(), fleet.size() - silent.size(), ok ? "yes" : "NO");
    std::printf("  %zu at once       %s\n", operations::kReadoutParallel, Runs(parallel_s).c_str());
    std::printf("  one after another  %.2f s (one run)\n", sequential_s);
    return ok ? 0 : 1;
}
