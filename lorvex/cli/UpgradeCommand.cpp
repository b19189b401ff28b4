// lorvex-cli upgrade: one upgrade worker per selected device (the same workers as the
// window's), progress on standard error, a final table, and the firmware version after the
// reboot compared with the one before.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceDiscovery.h"
#include "lorvex/cli/OptionChecks.h"
#include "lorvex/cli/ResultOutput.h"
#include "lorvex/cli/UpgradeSdkModule.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/DeviceOperation.h"
#include "lorvex/upgrade/UpdateThread.h"

namespace cli {

namespace {

using operations::DeviceResult;
using operations::Status;
using upgrade::UpgradeEvent;

constexpr size_t kMaxDevicesAtOnce = 20;
constexpr uint32_t kMsgFailedToConnect = 2037;
constexpr uint32_t kMsgTooMany = 10014;
// Each round is a full discovery, so with the default 3 seconds the wait for rebooted devices
// lasts up to about 24 seconds.
constexpr int kVersionRounds = 8;

std::atomic<bool> g_upgrade_stop{false};

extern "C" void OnUpgradeInterrupt(int) {
    g_upgrade_stop = true;
}

struct Options {
    std::string package;
    std::vector<std::string> ids;
    bool all = false;
    std::string user = "admin";
    std::string password_file;
    bool wait_reboot = false;
    bool json = false;
    double seconds = 3.0;
    bool verbose = false;
};

// What the table shows for a worker's last status.
uint32_t MessageOf(int status) {
    switch (status) {
        case upgrade::UPDATE_FILE_INVALID:
            return 10016;
        case upgrade::UPDATE_CONNECTING:
            return 10017;
        case upgrade::UPDATE_NOT_CONNECTED:
            return kMsgFailedToConnect;
        case upgrade::UPDATE_CONNECTED:
            return 10019;
        case upgrade::UPDATE_UPDATING:
            return 10020;
        case upgrade::UPDATE_FAILED:
            return 10021;
        case upgrade::UPDATE_TRANSFERRED:
            return 10015;
        case upgrade::UPDATE_SUCCEEDED:
            return 10044;
        // 0 stands for "no message": Line then shows "Waiting", and the plain-line output prints
        // nothing.
        default:
            return 0;
    }
}

// One selected device and its upgrade. The record and key are fixed before the workers start;
// after that the worker's callback writes status, progress, sent, total and detail under
// RunUpgrade's mutex, and `shown` is used by the drawing code alone.
struct DeviceRun {
    discovery::DeviceInfo record;
    std::string key;  // the worker's primary address
    int status = 0;
    // Stays negative until the worker reports progress; until then the percentage comes from the
    // bytes sent.
    int progress = -1;
    uint64_t sent = 0;
    uint64_t total = 0;
    std::string detail;
    std::string shown;  // the last plain line printed
    std::unique_ptr<upgrade::CUpdateThread> worker;
};

// Only `error` tells a failure: an empty path and an empty first line both give an empty password
// without one. Anything after the first line is ignored.
std::string ReadPassword(const std::string& path, std::string& error) {
    if (path.empty()) return {};
    std::ifstream in(path == "-" ? "/dev/stdin" : path);
    if (!in) {
        error = "cannot read the password file";
        return {};
    }
    std::string line;
    std::getline(in, line);
    // getline removes the line feed but leaves the carriage return of a file with CRLF line ends,
    // which would become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string Bar(int percent) {
    // Twenty cells of 5% each: 47 gives 9 filled and 11 empty. The clamp keeps both lengths from
    // going negative.
    const int filled = std::clamp(percent, 0, 100) / 5;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(20 - filled), '.') + "]";
}

int PercentOf(const DeviceRun& run) {
    if (run.progress >= 0) return run.progress;  // the reboot watch
    // While the total is unknown there is nothing to divide by, so any byte sent counts as 100 and
    // none as 0. Otherwise 35 of 100 bytes give 35, rounded down.
    return run.total == 0 ? (run.sent > 0 ? 100 : 0) : static_cast<int>(run.sent * 100 / run.total);
}

// Reads fields the workers write, so the caller must hold the mutex, as draw does.
std::string Line(const DeviceRun& run) {
    std::string text = run.record.ID + "  " + run.key + "  ";
    const uint32_t message = MessageOf(run.status);
    std::string status = message ? i18n::GetMessage(message) : std::string("Waiting");
    // Reported progress belongs to the reboot watch, so the last status text would be out of date;
    // only the two final statuses are still shown as they are.
    if (run.progress >= 0 && run.status != upgrade::UPDATE_SUCCEEDED &&
        run.status != upgrade::UPDATE_FAILED)
        status = "Rebooting";
    return text + Bar(PercentOf(run)) + " " + std::to_string(PercentOf(run)) + "%  " + status;
}

int RunUpgrade(const Options& o) {
    const std::string prefix = "lorvex-cli upgrade: ";
    if (o.ids.empty() && !o.all) {
        std::cerr << prefix << "choose the devices with --id or --all\n";
        return kExitBadInput;
    }
    std::string error;
    const std::string password = ReadPassword(o.password_file, error);
    if (!error.empty()) {
        std::cerr << prefix << error << "\n";
        return kExitBadInput;
    }
    const auto devices = DiscoverDevices({o.seconds, 2, o.verbose, !o.json}, "upgrade");
    if (!devices) return kExitFailure;
    std::vector<DeviceResult> results;
    std::vector<DeviceRun> runs;
    std::set<std::string> seen;
    auto add = [&](const discovery::DeviceInfo& d) {
        DeviceRun run;
        run.record = d;
        run.key = d.IP.empty() ? d.WifiIP : d.IP;
        runs.push_back(std::move(run));
    };
    if (!o.ids.empty()) {
        for (const auto& id : o.ids) {
            if (!seen.insert(id).second) continue;
            const auto it = std::find_if(devices->begin(), devices->end(),
                                         [&](const auto& d) { return d.ID == id; });
            if (it == devices->end()) {
                results.push_back({id, "", Status::kNotReached, 0, "not found"});
            } else {
                add(*it);
            }
        }
    } else {
        for (const auto& d : *devices) add(d);
    }
    if (runs.empty() && results.empty()) {
        std::cerr << prefix << "no device found in the selection\n";
        return kExitFailure;
    }
    if (runs.size() > kMaxDevicesAtOnce) {
        std::cerr << prefix << i18n::GetMessage(kMsgTooMany) << " (" << runs.size() << "; at most "
                  << kMaxDevicesAtOnce << " at once)\n";
        return kExitBadInput;
    }

    std::mutex mutex;
    std::map<std::string, size_t> by_key;
    for (size_t i = 0; i < runs.size(); ++i) by_key[runs[i].key] = i;
    std::string sdk_error;
    const auto sdk = LoadUpgradeSdk(sdk_error);
    if (!sdk) {
        std::cerr << prefix << "cannot load " << kQxNetModuleFile << ": " << sdk_error << "\n";
        return kExitFailure;
    }
    const bool plain_lines = !o.json && ::isatty(STDERR_FILENO) == 0;
    for (auto& run : runs) {
        upgrade::UpgradeTask task;
        task.package_path = o.package;
        task.ip = run.key;
        task.wifi_ip = run.record.IP.empty() ? std::string() : run.record.WifiIP;
        task.rescue = run.record.Rescue != 0;
        // A rescue system reboots into the firmware, whose upgrade port is another: such a
        // device is found again by its search reply alone.
        task.wait_reboot = o.wait_reboot && !task.rescue;
        task.login = {o.user, password,
                      static_cast<uint16_t>(std::atoi(run.record.RtspPort.c_str()))};
        if (task.login.rtsp_port == 0) task.login.rtsp_port = 554;
        // Progress may carry the Wi-Fi address: every event goes to the worker's own run.
        DeviceRun* target = &run;
        run.worker = std::make_unique<upgrade::CUpdateThread>(
            [&mutex, target, plain_lines](const UpgradeEvent& event) {
                std::lock_guard lock(mutex);
                switch (event.kind) {
                    case UpgradeEvent::Kind::kStatus:
                        target->status = event.value;
                        if (!event.detail.empty()) target->detail = event.detail;
                        if (plain_lines && MessageOf(event.value) != 0) {
                            std::fprintf(stderr, "%s %s: %s\n", target->record.ID.c_str(),
                                         target->key.c_str(),
                                         i18n::GetMessage(MessageOf(event.value)).c_str());
                        }
                        break;
                    case UpgradeEvent::Kind::kProgress:
                        target->progress = event.value;
                        break;
                    case UpgradeEvent::Kind::kSent:
                        target->sent = event.sent;
                        target->total = event.total;
                        break;
                }
            },
            sdk, std::move(task));
    }
    const auto previous = std::signal(SIGINT, OnUpgradeInterrupt);
    for (auto& run : runs) run.worker->Resume();

    const bool terminal = !o.json && !plain_lines;
    size_t drawn = 0;
    auto draw = [&] {
        std::lock_guard lock(mutex);
        if (terminal) {
            if (drawn > 0) std::fprintf(stderr, "\033[%zuA", drawn);
            for (const auto& run : runs) std::fprintf(stderr, "\r\033[K%s\n", Line(run).c_str());
            drawn = runs.size();
        } else if (!o.json) {
            // Plain lines: every status as it comes (printed by the workers' callback), the
            // bytes every 10%.
            for (auto& run : runs) {
                if (run.total == 0 || run.progress >= 0) continue;
                const std::string state = std::to_string(PercentOf(run) / 10 * 10) + "%";
                if (state != run.shown) {
                    std::fprintf(stderr, "%s %s: %s\n", run.record.ID.c_str(), run.key.c_str(),
                                 state.c_str());
                    run.shown = state;
                }
            }
        }
        std::fflush(stderr);
    };
    for (;;) {
        bool all_done = true;
        for (const auto& run : runs) all_done = all_done && run.worker->Finished();
        if (all_done || g_upgrade_stop) break;
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto& run : runs) run.worker.reset();  // joins; a stop ends them at once
    draw();
    std::signal(SIGINT, previous);

    // After the reboot: the version the device now reports, against the one it had.
    auto rebooted = [&](const DeviceRun& r) {
        return o.wait_reboot && (r.status == upgrade::UPDATE_SUCCEEDED ||
                                 (r.status == upgrade::UPDATE_TRANSFERRED && r.record.Rescue));
    };
    std::optional<std::vector<discovery::DeviceInfo>> after;
    // A few rounds, until every rebooted device answers again with its version.
    for (int round = 0; round < kVersionRounds && !g_upgrade_stop; ++round) {
        bool missing = false;
        for (const auto& run : runs) {
            if (!rebooted(run)) continue;
            missing = missing || !after ||
                      std::none_of(after->begin(), after->end(),
                                   [&](const auto& d) { return d.ID == run.record.ID; });
        }
        if (!missing) break;
        after = DiscoverDevices({o.seconds, 2, o.verbose, false}, "upgrade");
    }
    for (const auto& run : runs) {
        DeviceResult result;
        result.id = run.record.ID;
        result.address = run.key;
        result.message_id = MessageOf(run.status);
        result.detail = run.detail;
        const bool ok =
            run.status == upgrade::UPDATE_TRANSFERRED || run.status == upgrade::UPDATE_SUCCEEDED;
        result.status = g_upgrade_stop && !ok ? Status::kNotReached
                        : ok                  ? Status::kSucceeded
                                              : Status::kFailed;
        if (rebooted(run) && after) {
            const auto it = std::find_if(after->begin(), after->end(),
                                         [&](const auto& d) { return d.ID == run.record.ID; });
            if (it == after->end()) {
                result.detail = "not found again after the reboot";
                result.status = Status::kNoReply;
            } else if (it->VerServer == run.record.VerServer) {
                result.detail = "came back with the old version " + it->VerServer;
                result.status = Status::kFailed;
            } else {
                result.detail = "now runs " + it->VerServer + " (was " + run.record.VerServer + ")";
            }
        }
        results.push_back(std::move(result));
    }
    std::cout << (o.json ? FormatResultJson(results) : FormatResultTable(results));
    if (!o.json) {
        const auto succeeded = std::count_if(results.begin(), results.end(),
                                             [](const auto& r) { return r.Succeeded(); });
        std::cerr << succeeded << " of " << results.size() << " devices succeeded\n";
    }
    return ExitCodeOf(results);
}

}  // namespace

void AddUpgradeCommand(CLI::App& app, CliContext& context) {
    // The callback shares ownership, as it runs after this function has returned.
    auto o = std::make_shared<Options>();
    auto* sub =
        app.add_subcommand("upgrade", "Upgrade the firmware of the devices from a .tgz package");
    sub->add_option("--package", o->package, "The firmware package (.tgz)")
        ->required()
        ->check(CLI::ExistingFile);
    // Each --id takes exactly one value. A vector option would otherwise go on taking the words
    // that follow it; several devices are given by repeating the option.
    auto* id = sub->add_option("--id", o->ids, "The devices with these IDs (repeatable)")
                   ->check(DeviceId())
                   ->type_size(1)
                   ->allow_extra_args(false);
    sub->add_flag("--all", o->all, "Every device found (at most 20)")->excludes(id);
    sub->add_option("--user", o->user, "The login user of the devices")->capture_default_str();
    sub->add_option("--password-file", o->password_file,
                    "A file whose first line is the devices' password ('-': standard input)");
    sub->add_flag("--wait-reboot", o->wait_reboot,
                  "Wait until each device has rebooted and compare its firmware version");
    sub->add_option("--seconds", o->seconds, "How long the discovery listens")
        ->check(NumberIn(0.5, 3600.0))
        ->capture_default_str();
    sub->add_flag("--json", o->json, "Print the results as a JSON array");
    sub->add_flag("-v,--verbose", o->verbose, "Print the discovery log on standard error");
    sub->footer(
        "Exit status: 0 every selected device succeeded; 1 some device failed; 2 bad "
        "arguments.");
    sub->callback([&context, o] { context.exit_code = RunUpgrade(*o); });
}

}  // namespace cli
