// camsim: simulates a fleet of IP cameras and recorders on a (private) network. It answers
// search probes, runs the command language against each device's state, takes address
// changes and misbehaves on demand; a control socket changes all that while it runs.
// Run it only inside a private network namespace (tests/net/testlan).

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/FileIo.h"
#include "common/platform/LocalSocket.h"
#include "common/platform/NetInterfaces.h"
#include "tools/camsim/Fleet.h"
#include "tools/camsim/Server.h"

namespace {

// A share between 0 and 1. CLI::Range alone lets NaN through: every comparison with it is false.
const CLI::Validator kShare(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        // strtod leaves end at the first character it could not use, so "0.5x" stops at the x and
        // is refused, while "0.5" ends on the NUL and passes.
        const double value = std::strtod(text.c_str(), &end);
        // Empty text needs its own test: strtod consumes nothing there, so end already points at
        // the NUL and the value would pass as 0.
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0 || value > 1)
            return "a number from 0 to 1 is needed, not " + text;
        return {};
    },
    "0 .. 1");

using json = nlohmann::json;

// Exit status for input that cannot be used: a bad option, fleet or bind address, or a control
// socket that does not connect. Failures after that point return 1.
constexpr int kExitUsage = 2;

// Raw values of the options that describe one generated group. Zero or empty means the option was
// not given, and GroupEntry then leaves the key out so that the fleet builder applies its own
// default.
struct GroupOptions {
    uint64_t count = 0;
    std::vector<std::string> subnets;
    std::vector<std::string> wifi_subnets;
    std::string solutions;
    std::string net;
    double p2p = 0;
    std::string id_prefix;
    std::string name;
    std::vector<std::string> channels;
    std::vector<std::string> mode;
    uint64_t duplicate_ids = 0;
    std::string link;
};

json GroupEntry(const GroupOptions& group) {
    json entry = {{"count", group.count}};
    // The subnet is written even when no option gave one; the keys below appear only when set.
    entry["subnet"] =
        group.subnets.empty() ? std::vector<std::string>{"192.168.77.128/24"} : group.subnets;
    if (!group.wifi_subnets.empty()) entry["wifi_subnet"] = group.wifi_subnets;
    if (!group.solutions.empty()) entry["solutions"] = group.solutions;
    if (!group.net.empty()) entry["net"] = group.net;
    if (group.p2p > 0) entry["p2p"] = group.p2p;
    if (!group.id_prefix.empty()) entry["id_prefix"] = group.id_prefix;
    if (!group.name.empty()) entry["name"] = group.name;
    if (!group.channels.empty()) entry["channels"] = group.channels;
    if (!group.mode.empty()) entry["mode"] = group.mode;
    if (group.duplicate_ids > 0) entry["duplicate_ids"] = group.duplicate_ids;
    if (!group.link.empty()) entry["link"] = group.link;
    return entry;
}

// camsim ctl SOCKET [JSON ...]: sends each command (or each line of standard input) and
// prints the answers; exit status 0 when every answer says "ok": true.
int RunControlClient(const std::string& path, std::vector<std::string> commands) {
    // Standard input is read to its end before the connection is made, so commands typed by hand
    // are sent together, not one at a time.
    if (commands.empty()) {
        for (std::string line; std::getline(std::cin, line);) commands.push_back(line);
    }
    auto control = platform::LocalStreamSocket::Connect(path);
    if (!control.Valid()) {
        std::fprintf(stderr, "camsim ctl: cannot connect to %s: %s\n", path.c_str(),
                     std::strerror(platform::LastSocketError()));
        return kExitUsage;
    }
    std::string request;
    // The newline ends a command on the wire, and the count of answers is later compared with the
    // number of commands, so each element should be a single line.
    for (const auto& command : commands) request += command + "\n";
    if (!control.SendAll(request, 30'000)) {
        std::fprintf(stderr, "camsim ctl: send failed: %s\n",
                     std::strerror(platform::LastSocketError()));
        return 1;
    }
    // Closing only the sending side marks the end of the commands while answers can still arrive.
    // The loop below runs until the peer closes its side or an error occurs.
    control.ShutdownSend();
    std::string answers;
    char buffer[65536];
    for (;;) {
        // The 30 s limit applies to each wait, not to the whole exchange, so a long run of answers
        // may take longer as long as data keeps coming.
        const long n = control.Receive(buffer, 30'000);
        // A timeout has to be told apart from the other results: it returns at once, and answers
        // collected so far are not printed.
        if (n < 0 && platform::LastSocketError() == platform::sockerr::kTimedOut) {
            std::fprintf(stderr, "camsim ctl: no answer within 30 s\n");
            return 1;
        }
        // Zero is the peer's orderly close. Other errors end the loop too, and what did arrive is
        // still printed and judged by the count below.
        if (n <= 0) break;
        answers.append(buffer, static_cast<size_t>(n));
    }
    std::fwrite(answers.data(), 1, answers.size(), stdout);
    bool all_ok = true;
    size_t count = 0;
    // Only text ended by a newline counts as an answer. A cut-off last line is printed above but
    // not counted, so the exit status becomes 1.
    for (size_t start = 0, end; (end = answers.find('\n', start)) != std::string::npos;
         start = end + 1) {
        ++count;
        // The false argument turns off exceptions: text that is not JSON gives a discarded value,
        // which is not an object. That test must come before value(), which throws on anything but
        // an object. A missing "ok" counts as false.
        const json answer = json::parse(answers.substr(start, end - start), nullptr, false);
        all_ok = all_ok && answer.is_object() && answer.value("ok", false);
    }
    // Both conditions are needed: if three commands get two good answers, all_ok is still true but
    // count is 2, so the result is 1.
    return all_ok && count == commands.size() ? 0 : 1;
}

}  // namespace

// Runs in stages, each of which may end the program: parse the options, hand over to the control
// client for "ctl", build the fleet, merge the settings, create the simulator, print it for
// --check, and otherwise serve until Run returns.
int main(int argc, char** argv) {
    CLI::App app{
        "camsim: a simulated fleet of IP cameras and recorders on the device port.\n"
        "Run it only inside a private network namespace (tests/net/testlan)."};
    // The subcommand is optional; without "ctl" the program simulates.
    app.require_subcommand(0, 1);

    std::string fleet_path;
    GroupOptions group;
    std::string bind = "0.0.0.0";
    uint16_t port = camsim::kDevicePort;
    camsim::ServerOptions server;
    // Optional values keep "not given" apart from a given 0, so --drop 0 or --reboot-ms 0 can
    // override a fleet file. For silent and garbage the empty string means "not given", and an
    // explicit "none" replaces the file's setting.
    std::optional<uint32_t> reply_spread_ms, reboot_ms, restore_reboot_ms, delay_ms, garbage_size;
    std::optional<uint64_t> seed;
    std::optional<double> drop;
    std::string silent, garbage, reply_source = "device";
    bool check = false, quiet = false;

    app.add_option("--fleet", fleet_path, "fleet description (JSON); see tools/camsim/README.md")
        ->check(CLI::ExistingFile);
    // The group is added only when --count is given; the other options here merely describe it.
    auto* generated = app.add_option_group("generated devices",
                                           "one more group of devices, after the fleet file's");
    // The lower bound of 1 leaves 0 free to mean that no group was asked for.
    generated->add_option("--count", group.count, "number of devices to generate")
        ->check(CLI::Range(1, 1'000'000));
    generated->add_option("--subnet", group.subnets,
                          "FIRST/PREFIX of a wired subnet, repeatable (default 192.168.77.128/24)");
    generated->add_option("--wifi-subnet", group.wifi_subnets,
                          "FIRST/PREFIX for Wi-Fi addresses, repeatable");
    generated->add_option("--solutions", group.solutions,
                          "solution mix, e.g. nxp:3,grain,ingenic,anyka,mstar,vatics,hisi");
    generated->add_option("--net", group.net,
                          "network mix of wired, wifi, dual, e.g. wired:3,wifi");
    generated->add_option("--p2p", group.p2p, "share of devices with a P2P ID (0 .. 1)")
        ->check(kShare);
    generated->add_option("--id-prefix", group.id_prefix,
                          "device IDs are PREFIX and a number (default SIM)");
    generated->add_option("--name", group.name,
                          "device name; {n} is the device number (default \"Camera {n}\")");
    generated->add_option("--channels", group.channels,
                          "\"Device-Channels\" text; repeat it to give devices turns");
    generated->add_option("--mode", group.mode,
                          "\"Device-Mode\" text; repeat it to give devices turns");
    generated->add_option("--duplicate-ids", group.duplicate_ids,
                          "the last N devices repeat the first N IDs");
    generated->add_option("--link", group.link,
                          "interface (name or address) the devices sit on; * for all");

    app.add_option("--bind", bind, "address of the device port (default 0.0.0.0)");
    app.add_option("--port", port, "device port (default 8002; 0 picks a free one)");
    app.add_option("--log", server.log_path, "JSON line per received datagram");
    app.add_flag("--log-sent", server.log_sent, "also log every datagram sent");
    app.add_option("--state", server.state_path, "state file, written on \"dump\" and at exit");
    app.add_option("--control", server.control_path, "Unix socket of the control channel");
    app.add_option("--ready-file", server.ready_path,
                   "written once camsim serves; removed at exit");
    app.add_option("--reply-spread-ms", reply_spread_ms,
                   "spread the search replies to one probe over this time");
    app.add_option("--reboot-ms", reboot_ms,
                   "how long a reboot keeps a device silent (default 3000)");
    app.add_option("--restore-reboot-ms", restore_reboot_ms,
                   "reboot after a restore of the defaults (default 0)");
    app.add_option("--silent", silent, "fleet-wide silence: search, command or all")
        ->check(CLI::IsMember({"none", "search", "command", "all"}));
    app.add_option("--delay-ms", delay_ms, "fleet-wide reply delay")
        ->check(CLI::Range(0, 3'600'000));
    app.add_option("--drop", drop, "fleet-wide share of datagrams ignored (0 .. 1)")->check(kShare);
    app.add_option("--garbage", garbage, "fleet-wide garbage replies")
        ->check(CLI::IsMember({"none", "random", "truncated", "oversized", "empty", "nocr"}));
    // The upper bound is the largest UDP payload over IPv4: 65535 less a 20-byte IP header and an
    // 8-byte UDP header gives 65507.
    app.add_option("--garbage-size", garbage_size, "size of oversized replies (default 20000)")
        ->check(CLI::Range(0, 65507));
    app.add_option("--reply-source", reply_source,
                   "device: reply from the device's address where the host owns it; host")
        ->check(CLI::IsMember({"device", "host"}));
    app.add_option("--seed", seed, "seed of the random choices (drops, garbage); default 1");
    bool no_rtsp = false;
    app.add_flag("--no-rtsp", no_rtsp, "no RTSP control service on the devices' RTSP ports");
    app.add_flag("--check", check, "build the fleet, print its state as JSON and exit");
    app.add_flag("-q,--quiet", quiet, "no start-up line");

    std::string ctl_socket;
    std::vector<std::string> ctl_commands;
    auto* ctl = app.add_subcommand(
        "ctl", "send control commands to a running camsim and print the answers");
    ctl->add_option("socket", ctl_socket, "the control socket")->required();
    ctl->add_option("commands", ctl_commands,
                    "JSON commands (default: one per line from standard input)");

    // CLI11 reports --help by exception as well as bad options; app.exit prints the fitting text
    // and returns the status.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help answers 0; every bad option exits 2, whatever CLI11 numbers it.
        return app.exit(error) == 0 ? 0 : kExitUsage;
    }
    // The control client needs no fleet, so it must branch off before the check that refuses an
    // empty one.
    if (ctl->parsed()) return RunControlClient(ctl_socket, ctl_commands);

    camsim::Fleet fleet;
    try {
        // Starting from an empty device list lets --count work without a fleet file.
        json description = json::object({{"devices", json::array()}});
        if (!fleet_path.empty()) {
            const platform::FileContent text = platform::ReadFile(fleet_path);
            if (!text) {
                std::fprintf(stderr, "camsim: cannot read %s: %s\n", fleet_path.c_str(),
                             text.Message().c_str());
                return kExitUsage;
            }
            // Syntax errors are caught here, apart from the FleetError that BuildFleet throws for
            // content it refuses.
            try {
                description = json::parse(text.bytes);
            } catch (const json::parse_error& error) {
                std::fprintf(stderr, "camsim: %s is not JSON: %s\n", fleet_path.c_str(),
                             error.what());
                return kExitUsage;
            }
        }
        if (group.count > 0) {
            // A fleet file may be a bare array of devices. It is wrapped first, since the group
            // has to go under a "devices" key: [A] with --count 5 becomes {"devices":[A,
            // {"count":5, ...}]}.
            if (description.is_array()) description = json::object({{"devices", description}});
            if (!description.contains("devices")) description["devices"] = json::array();
            description["devices"].push_back(GroupEntry(group));
        }
        fleet = camsim::BuildFleet(description);
    } catch (const camsim::FleetError& error) {
        // The file name leads the message only when there is a file; a fault in the command-line
        // options alone is reported without one.
        std::fprintf(stderr, "camsim: %s%s%s\n", fleet_path.empty() ? "" : fleet_path.c_str(),
                     fleet_path.empty() ? "" : ": ", error.what());
        return kExitUsage;
    }
    if (fleet.devices.empty()) {
        std::fprintf(stderr, "camsim: no devices: give --fleet FILE or --count N (see --help)\n");
        return kExitUsage;
    }

    camsim::SimulatorOptions options;
    // The fleet file's faults are copied whole first and then replaced field by field, so this
    // line must stay ahead of the overrides. A file with delay_ms 200 and drop 0.1, run with
    // --drop 0, keeps the delay and loses the drop.
    options.faults = fleet.options.faults;
    if (!silent.empty()) options.faults.silent = camsim::ParseSilence(silent);
    if (delay_ms) options.faults.delay_ms = *delay_ms;
    if (drop) options.faults.drop = *drop;
    if (!garbage.empty()) options.faults.garbage = camsim::ParseGarbage(garbage);
    if (garbage_size) options.faults.garbage_size = *garbage_size;
    // The command line wins over the fleet file, and the file over the built-in default. A reboot
    // time of 5000 in the file yields 5000, --reboot-ms 0 beside it yields 0, and neither yields
    // 3000.
    options.reply_spread_ms = reply_spread_ms.value_or(fleet.options.reply_spread_ms.value_or(0));
    options.reboot_ms = reboot_ms.value_or(fleet.options.reboot_ms.value_or(3000));
    options.restore_reboot_ms =
        restore_reboot_ms.value_or(fleet.options.restore_reboot_ms.value_or(0));
    options.seed = seed.value_or(fleet.options.seed.value_or(1));
    options.reply_from_device = reply_source == "device";

    const auto bind_address = platform::ParseIpv4(bind);
    if (!bind_address) {
        std::fprintf(stderr, "camsim: --bind %s is not an IPv4 address\n", bind.c_str());
        return kExitUsage;
    }
    // The optional lets construction happen inside the try, so a FleetError can be reported, while
    // the object lives on for the dump and the server.
    std::optional<camsim::Simulator> simulator;
    try {
        // The device list is handed over here, so fleet.devices must not be read afterwards; the
        // start-up line counts simulator->Devices() instead.
        simulator.emplace(std::move(fleet.devices), camsim::HostLinks(), options,
                          platform::SystemClock(),
                          check ? camsim::LocalAddressCheck{}
                                : camsim::LocalAddressCheck{&platform::IsLocalAddress});
    } catch (const camsim::FleetError& error) {
        std::fprintf(stderr, "camsim: %s\n", error.what());
        return kExitUsage;
    }
    // The check ends before a Server exists, so it opens no port or control socket. The JSON goes
    // to standard output, apart from the errors on standard error.
    if (check) {
        std::cout << simulator->Dump().dump(1) << "\n";
        return 0;
    }

    // The log, state, control and ready paths were stored in server by the option parser; the
    // remaining fields must be set before the Server is constructed.
    server.bind_address = *bind_address;
    server.port = port;
    server.rtsp = !no_rtsp;
    // Declared after the simulator, the server is destroyed first, so the simulator it works on
    // outlives it.
    camsim::Server running(*simulator, server);
    // Start returns an error text, with an empty one meaning success.
    if (auto error = running.Start(); !error.empty()) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        std::string links;
        for (const auto& link : simulator->Links()) {
            links += " " + link.name + "=" + platform::FormatIpv4(link.address);
        }
        // The port is asked of the running server because --port 0 leaves the choice open until
        // Start. Each link carries its own leading space, hence "links:%s" without one.
        std::fprintf(stderr, "camsim: %zu devices on UDP %s:%u, links:%s\n",
                     simulator->Devices().size(), bind.c_str(), running.Port(),
                     links.empty() ? " none (every device answers everywhere)" : links.c_str());
    }
    return running.Run() ? 0 : 1;
}
