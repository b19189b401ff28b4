// The device table without a network, beside its floor in the same run:
//  - the cost of one search reply (parse and list or refresh) by the number of listed rows,
//    against a hash set keyed by the reply's ID;
//  - peak memory while a million distinct spoofed IDs arrive in waves that time out, and
//    while a million unlisted replies report an upgrade, against a process that only ever
//    lists one wave. Each memory case runs in a child process of its own (its own peak).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/discovery/DeviceSearch.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/i18n/MessageTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy, so callers keep the order of their runs. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `v` must not be empty, since the smallest and largest values are dereferenced. The values are
// printed in run order, so a drift over the runs stays visible.
std::string Runs(const std::vector<double>& v, const char* unit, int decimals) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char head[160];
    std::snprintf(head, sizeof head, "median %.*f %s (spread %.*f-%.*f):", decimals, Median(v),
                  unit, decimals, *lo, decimals, *hi);
    std::string out = head;
    for (const double x : v) {
        char one[32];
        std::snprintf(one, sizeof one, " %.*f", decimals, x);
        out += one;
    }
    return out;
}

// A search reply as devices send it, about 400 bytes.
std::string ReplyText(const std::string& id, uint32_t n, bool with_address = true,
                      bool upgrading = false) {
    // Spreads the low 24 bits of n over three octets, so addresses stay distinct up to 16777216
    // devices: n = 70000 gives 10.1.17.112.
    const std::string ip = "10." + std::to_string((n >> 16) & 255) + "." +
                           std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
    return "KVT/1.0 200 OK\r\nDevice-Name:Camera " + std::to_string(n) +
           "\r\nDevice-Channels:1\r\nDevice-Mode:IPC\r\nDevice-RtspPort:554\r\nDevice-WebPort:80"
           "\r\nDevice-ID:" +
           id +
           "\r\nDevice-VerKernel:Linux-3.4.43\r\nDevice-VerServer:"
           "V5.2.6.200101\r\nDevice-VerWeb:V1.0.9\r\nDevice-NetType:0\r\nDevice-Config:abc\r\n"
           "Device-Update:" +
           (upgrading ? "35" : "0") + "\r\nDevice-IP:" + (with_address ? ip : "") +
           "\r\nDevice-Solution:" + (upgrading ? "grain" : "hisi") + "\r\nDevice-WIFI-IP:\r\n";
}

std::string Text(uint32_t id) {
    return i18n::GetMessage(id);
}

// ns per reply of a listed device, and of the floor, at `rows` listed rows.
void PerReply(size_t rows, int runs) {
    // All reply texts are built once, before any clock is read, and every run and the floor read
    // the same ones.
    std::vector<std::string> texts;
    std::vector<uint32_t> order(rows);
    for (uint32_t i = 0; i < rows; ++i) order[i] = i;
    // Devices answer in no particular order.
    uint32_t seed = 7;
    // A Fisher-Yates shuffle with a fixed seed, so each run of the program sees the same order.
    // The shift by 8 drops the low bits of the generator, which repeat after short periods.
    for (size_t i = rows; i > 1; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(order[i - 1], order[(seed >> 8) % i]);
    }
    for (const uint32_t n : order) texts.push_back(ReplyText("SIM" + std::to_string(n), n));
    std::vector<double> new_ns, refresh_ns, floor_ns;
    for (int run = 0; run < runs; ++run) {
        // Each run starts with an empty table, so that the first pass adds rows and the second
        // finds them. Nothing advances the virtual clock between the passes, so no device can age.
        platform::VirtualClock clock;
        discovery::NullDeviceListView view;
        discovery::CDeviceTable table(view, clock, Text);
        auto start = Clock::now();
        discovery::OnSearchReplies(table, texts, clock.TickMs());  // the fleet appears
        auto middle = Clock::now();
        discovery::OnSearchReplies(table, texts, clock.TickMs());  // and answers again
        const auto end = Clock::now();
        std::unordered_set<std::string> ids;
        const auto floor_start = Clock::now();
        for (const auto& text : texts) {
            // The key is 10 characters long, so the ID starts at `at + 10` and ends before the
            // carriage return: "Device-ID:SIM7\r" gives "SIM7".
            const size_t at = text.find("Device-ID:");
            ids.emplace(text.substr(at + 10, text.find('\r', at) - at - 10));
        }
        const double f =
            std::chrono::duration<double, std::nano>(Clock::now() - floor_start).count();
        // Every ID is distinct, so both containers must hold exactly `rows` entries; times from a
        // table that dropped or merged devices would mean nothing.
        if (table.RowCount() != static_cast<int>(rows) || ids.size() != rows) {
            std::fprintf(stderr, "wrong row count\n");
            std::exit(1);
        }
        const auto per = [&](auto a, auto b) {
            return std::chrono::duration<double, std::nano>(b - a).count() /
                   static_cast<double>(rows);
        };
        new_ns.push_back(per(start, middle));
        refresh_ns.push_back(per(middle, end));
        floor_ns.push_back(f / static_cast<double>(rows));
    }
    std::printf("%6zu rows, per reply: new device %s\n", rows, Runs(new_ns, "ns", 0).c_str());
    std::printf("              listed device %s\n", Runs(refresh_ns, "ns", 0).c_str());
    std::printf("              floor (hash set of IDs) %s\n", Runs(floor_ns, "ns", 0).c_str());
}

// VmHWM is the peak resident memory of the process in KiB. It does not fall when memory is freed,
// so two cases in one process would hide each other. Without such a line the result is -1.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// One memory case in this process; prints "peak_kib rows_at_most entries_after".
void FloodCase(const std::string& kind, size_t ids, size_t wave) {
    platform::VirtualClock clock;
    discovery::NullDeviceListView view;
    discovery::CDeviceTable table(view, clock, Text);
    size_t most_rows = 0;
    for (size_t first = 0; first < ids; first += wave) {
        // The texts live for one wave only, so the peak includes a single wave of them, in the
        // floor case and the long cases alike.
        std::vector<std::string> texts;
        // The last wave may be short: 25000 IDs in waves of 10000 give 10000, 10000 and 5000.
        for (size_t i = first; i < std::min(ids, first + wave); ++i)
            texts.push_back(ReplyText("SPOOF" + std::to_string(i), static_cast<uint32_t>(i),
                                      kind != "unlisted", kind == "unlisted"));
        discovery::OnSearchReplies(table, texts, clock.TickMs());
        // Taken before the time-out below, while the wave is still listed.
        most_rows = std::max(most_rows, static_cast<size_t>(table.RowCount()));
        // Automatic refresh every 10 s: silent devices leave after 20 s.
        clock.Advance(30'000);
        table.OnDeviceTimeoutTimer(true, 10);
    }
    // The three numbers and their order must match the sscanf in Flood, which reads this line
    // through a pipe.
    std::printf("%ld %zu %zu\n", PeakKiB(), most_rows, table.MapEntries());
}

void Flood(const char* self, size_t ids, int runs) {
    // Must equal the wave size that main hands to FloodCase; only then is the first case exactly
    // one wave.
    constexpr size_t kWave = 10'000;
    struct Case {
        const char* kind;
        size_t ids;
        const char* what;
    };
    const Case cases[] = {
        {"listed", kWave, "floor: one wave of 10 000 listed, then gone"},
        {"listed", ids, "distinct IDs in waves of 10 000 that time out"},
        {"unlisted", ids, "unlisted replies reporting an upgrade"},
    };
    for (const auto& c : cases) {
        std::vector<double> peak_mib;
        std::string detail;
        for (int run = 0; run < runs; ++run) {
            int out[2];
            if (pipe(out) != 0) return;
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(out[1], STDOUT_FILENO);
                // A new program image starts its own memory peak; a child that was only forked
                // would begin with the pages of this process.
                execl(self, self, "--case", c.kind, "--ids", std::to_string(c.ids).c_str(),
                      static_cast<char*>(nullptr));
                // Reached only when execl failed. _exit leaves the stdio buffers copied from the
                // parent unflushed, so no output appears twice.
                _exit(127);
            }
            // The parent must drop its write end, or read() would never see the end of the pipe
            // when a child dies without printing.
            close(out[1]);
            char buffer[128] = {};
            const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
            close(out[0]);
            waitpid(pid, nullptr, 0);
            long peak = 0;
            size_t rows = 0, entries = 0;
            // A child that printed nothing or something else ends all the memory cases here,
            // without a line for the current one.
            if (n <= 0 || std::sscanf(buffer, "%ld %zu %zu", &peak, &rows, &entries) != 3) return;
            peak_mib.push_back(static_cast<double>(peak) / 1024.0);
            // Overwritten by each run, so the printed row and entry counts are those of the last
            // one, while the peaks of all runs are kept.
            detail = "at most " + std::to_string(rows) + " rows listed, " +
                     std::to_string(entries) + " map entries left";
        }
        std::printf("%zu IDs, %s: peak %s; %s\n", c.ids, c.what, Runs(peak_mib, "MiB", 1).c_str(),
                    detail.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string kase;
    size_t ids = 1'000'000;
    int runs = 5;
    // Options come in pairs of name and value, so a last name without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--case") == 0) kase = argv[i + 1];
        if (std::strcmp(argv[i], "--ids") == 0) ids = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    // This is the child started by Flood. It must return here, or each child would run the whole
    // benchmark and start children of its own.
    if (!kase.empty()) {
        FloodCase(kase, ids, 10'000);
        return 0;
    }
    for (const size_t rows : {size_t{100}, size_t{1000}, size_t{5000}, size_t{20000}})
        PerReply(rows, runs);
    // The memory cases have a fixed count of 3 runs; --runs changes only the timing part.
    Flood("/proc/self/exe", ids, 3);
    return 0;
}
