// The batch operations of lorvex-cli: a discovery, a selection of the devices found, one
// operation of the core over them, a per-device table (or JSON) and an exit code that says
// whether every device succeeded.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <set>

#include "common/platform/Ipv4.h"
#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceDiscovery.h"
#include "lorvex/cli/OptionChecks.h"
#include "lorvex/cli/ResultOutput.h"
#include "lorvex/command/DeviceChannel.h"
#include "lorvex/i18n/MessageTable.h"
#include "lorvex/operations/NetworkOperations.h"
#include "lorvex/operations/ParameterOperations.h"

namespace cli {

namespace {

using operations::DeviceResult;
using operations::RunControl;
using operations::Target;

// Devices whose replies are awaited are worked on a few at once.
constexpr size_t kParallelQueries = 8;

// Passed to the running operation as control.stop. The handler stores nothing but this flag, and
// RunBatch still gathers and prints the results after Ctrl+C.
std::atomic<bool> g_interrupted{false};

// Runs in signal context, where very little is allowed, so it does no output or cleanup of its
// own. RunBatch installs it just before the work and puts the previous handler back afterwards.
extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

// The network is held already masked. Contains relies on that: it masks the address alone, so a
// network with host bits left in it would match nothing.
struct Cidr {
    uint32_t network = 0;
    uint32_t mask = 0;
    bool Contains(uint32_t address) const { return (address & mask) == network; }
};

std::optional<Cidr> ParseCidr(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto address = platform::ParseIpv4(std::string_view(text).substr(0, slash));
    const std::string bits = text.substr(slash + 1);
    // At most two characters, digits only, so std::stoi below can neither throw nor overflow, and
    // signs and spaces are refused.
    if (!address || bits.empty() || bits.size() > 2 ||
        bits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int prefix = std::stoi(bits);
    if (prefix > 32) return std::nullopt;
    // A shift by 32 is undefined for a 32-bit value, so prefix 0 gets its mask by hand and matches
    // every address. For /20 the shift is 12 and the mask is 0xFFFFF000.
    const uint32_t mask = prefix == 0 ? 0 : ~0u << (32 - prefix);
    return Cidr{*address & mask, mask};
}

// CLI11 takes an empty string as acceptance and any other text as the error to show. Select
// dereferences ParseCidr without a test because each --subnet value has passed here first.
CLI::Validator CidrText() {
    return CLI::Validator(
        [](std::string& text) {
            return ParseCidr(text) ? std::string()
                                   : "not an IPv4 network such as 192.168.1.0/24: " + text;
        },
        "CIDR");
}

// The options shared by all batch subcommands. CLI11 keeps references to these fields until
// parsing, long after the Add... function has returned, so the struct lives in a shared_ptr that
// the callback holds as well.
struct BatchOptions {
    std::vector<std::string> ids;
    std::vector<std::string> subnets;
    bool all = false;
    double seconds = 3.0;
    bool json = false;
    bool yes = false;
    bool verbose = false;
};

// When --yes is demanded. RunBatch tests kAlways before the discovery, but kMoreThanOne only after
// it, since the number of devices is not known earlier.
enum class Confirm { kNever, kAlways, kMoreThanOne };

// What differs between the subcommands apart from their work. An initializer such as {"audio"}
// leaves the rest at the defaults: no confirmation and a parallel value of 1. The name is kept as
// a bare pointer and read when the callback runs, so it must live that long; the callers pass
// literals.
struct BatchSpec {
    const char* name;
    Confirm confirm = Confirm::kNever;
    size_t parallel = 1;
};

using Work = std::function<std::vector<DeviceResult>(
    command::IDeviceChannel&, const std::vector<Target>&, const RunControl&)>;
// Checks what can be checked before anything is sent: "" or why the arguments are refused.
using Precheck = std::function<std::string()>;

// Registers the selection and output options on one subcommand; its own options are added by the
// caller afterwards. The three ways of selecting exclude each other here, while RunBatch refuses a
// call that gives none of them.
void AddBatchOptions(CLI::App* sub, BatchOptions& o, const BatchSpec& spec) {
    // A vector option would otherwise go on taking the words after it. With one value per --id,
    // `dhcp --id A on` leaves "on" for the positional state, and several devices need --id
    // repeated.
    auto* id = sub->add_option("--id", o.ids,
                               "The devices with these IDs (repeatable), worked on in this order")
                   ->check(DeviceId())
                   ->type_size(1)
                   ->allow_extra_args(false);
    auto* subnet =
        sub->add_option("--subnet", o.subnets, "The devices in this network, e.g. 10.0.0.0/24")
            ->check(CidrText())
            ->type_size(1)
            ->allow_extra_args(false)
            ->excludes(id);
    // Select relies on these exclusions: once it has IDs, it looks at neither the subnets nor
    // --all.
    sub->add_flag("--all", o.all, "Every device found")->excludes(id)->excludes(subnet);
    sub->add_option("--seconds", o.seconds, "How long the discovery before the work listens")
        ->check(NumberIn(0.5, 3600.0))
        ->capture_default_str();
    sub->add_flag("--json", o.json, "Print the results as a JSON array");
    sub->add_flag("-v,--verbose", o.verbose, "Print the discovery log on standard error");
    // Operations that need no confirmation do not get the option at all. For them o.yes stays
    // false and RunBatch does not look at it.
    if (spec.confirm != Confirm::kNever)
        sub->add_flag("--yes", o.yes,
                      spec.confirm == Confirm::kAlways
                          ? "Confirm the operation (it cannot be undone from here)"
                          : "Confirm an operation over more than one device");
    sub->footer(
        "Exit status: 0 every selected device succeeded; 1 the work failed for some device "
        "(no reply, not found, the network); 2 bad arguments or a text refused as unsafe.");
}

// The devices in the table's (address) order; with --id, in the order the IDs were given,
// so that a script decides which device gets which address.
std::vector<Target> Select(const std::vector<discovery::DeviceInfo>& devices, const BatchOptions& o,
                           std::vector<DeviceResult>& missing) {
    // Two separate paths follow: IDs are looked up one by one and can be reported as missing,
    // while subnets and --all filter the device list and leave `missing` untouched.
    std::vector<Target> targets;
    if (!o.ids.empty()) {
        std::set<std::string> seen;
        for (const auto& id : o.ids) {
            // A repeated ID counts once, at its first place. For --id B --id A --id B the targets
            // are B, A, so set-ip does not spend two addresses on one device.
            if (!seen.insert(id).second) continue;
            const auto it = std::find_if(devices.begin(), devices.end(),
                                         [&](const auto& d) { return d.ID == id; });
            if (it == devices.end()) {
                // An ID that no device answered for becomes a failed result instead of stopping
                // the run. The other devices are still worked on, and RunBatch adds this entry to
                // the output.
                missing.push_back({id, "", operations::Status::kNotReached, 0, "not found"});
            } else {
                targets.push_back(operations::TargetOf(*it));
            }
        }
        return targets;
    }
    std::vector<Cidr> networks;
    // Parsed once before the loop over the devices. The dereference holds because CidrText has
    // accepted each text.
    for (const auto& text : o.subnets) networks.push_back(*ParseCidr(text));
    for (const auto& device : devices) {
        bool chosen = o.all;
        // Either of the two addresses may lie in the network. A text that does not parse as IPv4
        // matches none, and since `chosen` is a single flag, a device that fits several networks
        // is still added once.
        for (const auto& text : {device.Address, device.IP}) {
            const auto address = platform::ParseIpv4(text);
            for (const Cidr& n : networks) chosen = chosen || (address && n.Contains(*address));
        }
        if (chosen) targets.push_back(operations::TargetOf(device));
    }
    return targets;
}

// Runs one subcommand from its checked options to its exit code. The refusals that need no device
// come first, so a wrong call ends at once without a discovery. After that come the search, the
// selection, the work and the output.
int RunBatch(const BatchSpec& spec, const BatchOptions& o, const Precheck& precheck,
             const Work& work) {
    const std::string prefix = std::string("lorvex-cli ") + spec.name + ": ";
    if (o.ids.empty() && o.subnets.empty() && !o.all) {
        std::cerr << prefix << "choose the devices with --id, --subnet or --all\n";
        return kExitBadInput;
    }
    if (spec.confirm == Confirm::kAlways && !o.yes) {
        std::cerr << prefix << "this changes the devices for good: add --yes to go ahead\n";
        return kExitBadInput;
    }
    // Operations without a precheck pass nullptr, which makes an empty std::function; calling that
    // would throw, hence the test.
    if (const std::string refused = precheck ? precheck() : std::string(); !refused.empty()) {
        std::cerr << prefix << refused << "\n";
        return kExitBadInput;
    }
    // Two probes are sent. The progress line is switched off with --json.
    const auto devices = DiscoverDevices({o.seconds, 2, o.verbose, !o.json}, spec.name);
    // Nothing means that the search could not start, and the reason has already been printed. A
    // search that finds no device returns an empty list and goes on to the selection.
    if (!devices) return kExitFailure;
    std::vector<DeviceResult> missing;
    const std::vector<Target> targets = Select(*devices, o, missing);
    // With --id the run goes on even if none of the IDs was found, so that the table or JSON still
    // names each missing device. Only a --subnet or --all that matches nothing ends here.
    if (targets.empty() && missing.empty()) {
        std::cerr << prefix << "no device found in the selection\n";
        return kExitFailure;
    }
    // Only devices really found are counted. With two IDs given and one of them missing, a single
    // device would change and no --yes is needed.
    if (spec.confirm == Confirm::kMoreThanOne && targets.size() > 1 && !o.yes) {
        std::cerr << prefix << targets.size()
                  << " devices selected: add --yes to change all of them\n";
        return kExitBadInput;
    }

    discovery::LocalIpList interfaces;
    discovery::InitLocalIP(interfaces);
    command::CDeviceChannel channel(interfaces);
    RunControl control;
    // The operation gets a pointer to the flag rather than a copy, so an interrupt during the work
    // is visible to it.
    control.stop = &g_interrupted;
    control.parallel = spec.parallel;
    // Progress goes to standard error, and only when that is a terminal, so redirected logs get no
    // carriage returns.
    const bool progress = !o.json && ::isatty(STDERR_FILENO) != 0;
    size_t done = 0;
    // The lambda refers to `done` and `targets` in this function, so `control` must not be kept
    // beyond this call. The leading \r rewrites the same line for each device, for example
    // "ports... 3/12".
    if (progress)
        control.progress = [&](const DeviceResult&) {
            std::fprintf(stderr, "\r%s... %zu/%zu", spec.name, ++done, targets.size());
        };
    // Keeps the handler that was in force, because the new one only sets a flag and would make
    // Ctrl+C useless once no operation is there to read it.
    const auto previous = std::signal(SIGINT, OnInterrupt);
    // If no ID was found there are no targets; the operation is then skipped and the output
    // consists of the missing entries alone.
    std::vector<DeviceResult> results =
        targets.empty() ? std::vector<DeviceResult>{} : work(channel, targets, control);
    std::signal(SIGINT, previous);
    // Returns to the start of the line and erases it, so the summary does not run into the remains
    // of the progress line.
    if (progress) std::fprintf(stderr, "\r\033[K");
    // Devices that were not found come after those worked on, whatever their place among the --id
    // options, and they count towards the total in the summary.
    results.insert(results.end(), missing.begin(), missing.end());

    // Only the results go to standard output. The summary below goes to standard error and is left
    // out with --json, so a script can read the output as it is.
    std::cout << (o.json ? FormatResultJson(results) : FormatResultTable(results));
    if (!o.json) {
        const auto succeeded = std::count_if(results.begin(), results.end(),
                                             [](const auto& r) { return r.Succeeded(); });
        std::cerr << succeeded << " of " << results.size() << " devices succeeded\n";
    }
    return ExitCodeOf(results);
}

// Adds a subcommand that runs `work` after the selection; `precheck` (optional) runs first.
CLI::App* AddBatch(CLI::App& app, CliContext& context, const BatchSpec& spec, const char* help,
                   std::shared_ptr<BatchOptions> options, Precheck precheck, Work work) {
    // Only registers: the work runs from the callback, which CLI11 calls when the subcommand was
    // given and its arguments were parsed. The callback owns the options, the precheck and the
    // work, but refers to `context`, which must therefore outlive the parsing.
    auto* sub = app.add_subcommand(spec.name, help);
    AddBatchOptions(sub, *options, spec);
    sub->callback(
        [&context, spec, options, precheck = std::move(precheck), work = std::move(work)] {
            context.exit_code = RunBatch(spec, *options, precheck, work);
        });
    // Returned so that the caller can add the operation's own options to the same subcommand.
    return sub;
}

// "on" or "off" as the operation's first word.
void AddSwitch(CLI::App* sub, bool& on) {
    // The word is turned into a bool while parsing. `on` is held by reference, so the caller must
    // keep it alive until then; the callers pass a shared value that their work also holds.
    // IsMember lets through only the two words, so anything other than "on" means "off".
    sub->add_option_function<std::string>(
           "state", [&on](const std::string& word) { on = word == "on"; }, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
}

// One registration for every plain on/off setting: the subcommands differ only in name, help text
// and the EnableSetting passed to SetEnable.
void AddEnableCommand(CLI::App& app, CliContext& context, const char* name, const char* help,
                      operations::EnableSetting setting) {
    auto options = std::make_shared<BatchOptions>();
    auto on = std::make_shared<bool>(false);
    // The work shares ownership of `on`, which keeps the bool behind the reference given to
    // AddSwitch alive. It is read when the work runs, so it holds the parsed state and not the
    // initial false.
    auto* sub =
        AddBatch(app, context, {name}, help, options, nullptr,
                 [setting, on](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                               const RunControl& control) {
                     return operations::SetEnable(channel, targets, setting, *on, control);
                 });
    AddSwitch(sub, *on);
}

// Returns "" for acceptable text, as a Precheck does. `what` begins the message, as in "the name
// is not UTF-8 text".
std::string CheckText(const std::string& text, const char* what) {
    if (!IsUtf8(text)) return std::string(what) + " is not UTF-8 text";
    return {};
}

void AddSetIp(CLI::App& app, CliContext& context) {
    struct Values {
        std::string start;
        std::string mask = "255.255.255.0";
        std::string gateway;
    };
    auto options = std::make_shared<BatchOptions>();
    auto values = std::make_shared<Values>();
    // The order of the targets decides who gets which address: with --id the order given,
    // otherwise the order of the discovery. More than one device needs --yes.
    auto* sub = AddBatch(
        app, context, {"set-ip", Confirm::kMoreThanOne},
        "Give the devices consecutive addresses from --start on (host number 217 is left out)",
        options,
        [values] {
            // An address that does not parse would become 0 and be refused by the host test, so
            // the work can dereference the parsed value.
            const uint32_t start = platform::ParseIpv4(values->start).value_or(0);
            const uint32_t host = start & 0xFFu;
            if (host < 2 || host > 254) return std::string("--start must end in 2 ... 254");
            if (platform::ParseIpv4(values->mask).value_or(0) == 0 ||
                platform::ParseIpv4(values->gateway).value_or(0) == 0)
                return std::string("the mask and the gateway may not be 0.0.0.0");
            return std::string();
        },
        [values](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                 const RunControl& control) {
            const operations::IpSetRun run = operations::SetIp(
                channel, targets,
                {*platform::ParseIpv4(values->start), *platform::ParseIpv4(values->mask),
                 *platform::ParseIpv4(values->gateway)},
                control);
            // Messages about the run as a whole have no place in the per-device results. They go
            // to standard error and leave the JSON on standard output intact.
            for (const uint32_t message : run.stop_messages)
                std::cerr << i18n::GetMessage(message) << "\n";
            return run.results;
        });
    sub->add_option("--start", values->start, "The first device's new address")
        ->required()
        ->check(Ipv4Address());
    sub->add_option("--mask", values->mask, "The subnet mask")
        ->check(Ipv4Address())
        ->capture_default_str();
    sub->add_option("--gateway", values->gateway, "The gateway")->required()->check(Ipv4Address());
}

void AddPorts(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    // `first` is the RTSP port and `second` the web port. They stay text because ApplyPorts takes
    // strings; NumberIn has checked their range before the work runs.
    auto ports = std::make_shared<std::pair<std::string, std::string>>();
    auto* sub = AddBatch(app, context, {"ports", Confirm::kNever, kParallelQueries},
                         "Set the RTSP and web ports", options, nullptr,
                         [ports](command::IDeviceChannel& channel,
                                 const std::vector<Target>& targets, const RunControl& control) {
                             return operations::ApplyPorts(channel, targets, ports->first,
                                                           ports->second, control);
                         });
    sub->add_option("--rtsp", ports->first, "The RTSP port")->required()->check(NumberIn(1, 65535));
    sub->add_option("--web", ports->second, "The web port")->required()->check(NumberIn(1, 65535));
}

void AddAudio(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    auto on = std::make_shared<bool>(false);
    auto input = std::make_shared<std::string>("mic");
    auto* sub = AddBatch(
        app, context, {"audio"}, "Switch the audio input on or off", options, nullptr,
        [on, input](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                    const RunControl& control) {
            // The operation takes the input as a number: 0 for mic and 1 for line-in. IsMember
            // below keeps any other word from ending up as 1. The input is sent when switching off
            // too.
            return operations::SetAudio(channel, targets, *on, *input == "mic" ? 0 : 1, control);
        });
    AddSwitch(sub, *on);
    sub->add_option("--input", *input, "The input: mic or line-in")
        ->check(CLI::IsMember({"mic", "line-in"}))
        ->capture_default_str();
}

void AddLowLight(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    auto level = std::make_shared<int>(50);
    auto* sub = AddBatch(app, context, {"low-light"}, "Set the low-light enhancement level",
                         options, nullptr,
                         [level](command::IDeviceChannel& channel,
                                 const std::vector<Target>& targets, const RunControl& control) {
                             return operations::SetLowLight(channel, targets, *level, control);
                         });
    sub->add_option("level", *level, "0 ... 100")->required()->check(NumberIn(0, 100));
}

void AddVideoStandard(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    auto pal = std::make_shared<bool>(true);
    auto fps = std::make_shared<int>(25);
    auto* sub = AddBatch(app, context, {"video-standard"},
                         "Set PAL or NTSC (and the main stream's frame rate)", options, nullptr,
                         [pal, fps](command::IDeviceChannel& channel,
                                    const std::vector<Target>& targets, const RunControl& control) {
                             // The standard is passed as 1 for PAL and 0 for NTSC. The frame rate
                             // does not follow from it: 25 is sent with either unless --fps says
                             // otherwise.
                             return operations::SetVideoStandard(channel, targets, *pal ? 1 : 0,
                                                                 *fps, control);
                         });
    sub->add_option_function<std::string>(
           "standard", [pal](const std::string& word) { *pal = word == "pal"; }, "pal or ntsc")
        ->required()
        ->check(CLI::IsMember({"pal", "ntsc"}));
    sub->add_option("--fps", *fps, "The frame rate sent with it")
        ->check(NumberIn(5, 60))
        ->capture_default_str();
}

void AddTimeSync(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    AddBatch(app, context, {"time-sync"}, "Set the devices' clocks to this PC's", options, nullptr,
             [](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                const RunControl& control) {
                 // The clock is read once, when the work starts, so the seconds spent on the
                 // discovery do not make the time stale. All the targets are handed to SyncTime
                 // with this one reading.
                 return operations::SyncTime(channel, targets,
                                             platform::SystemClock().WallSeconds(), control);
             });
}

void AddNvr(CLI::App& app, CliContext& context) {
    struct Values {
        std::string server;
        int port = 554;
        int heartbeat = 5;
        bool disable = false;
    };
    auto options = std::make_shared<BatchOptions>();
    auto values = std::make_shared<Values>();
    auto* sub = AddBatch(app, context, {"nvr"},
                         "Register the devices with a central monitoring server", options, nullptr,
                         [values](command::IDeviceChannel& channel,
                                  const std::vector<Target>& targets, const RunControl& control) {
                             // The flag is inverted because the operation expects "enabled" first.
                             // The server is sent even with --disable and is therefore always
                             // required, which also makes the dereference valid.
                             return operations::SetNvr(
                                 channel, targets,
                                 {!values->disable, *platform::ParseIpv4(values->server),
                                  values->port, values->heartbeat},
                                 control);
                         });
    sub->add_option("--server", values->server, "The server's address")
        ->required()
        ->check(Ipv4Address());
    sub->add_option("--port", values->port, "The server's port")
        ->check(NumberIn(1, 65535))
        ->capture_default_str();
    sub->add_option("--heartbeat", values->heartbeat, "Seconds between heartbeats")
        ->check(NumberIn(1, 3600))
        ->capture_default_str();
    sub->add_flag("--disable", values->disable, "Send the registration switched off");
}

void AddOsd(CLI::App& app, CliContext& context) {
    // An empty string means that the option was not given, and that setting is then left alone.
    // Only `show` has a default, which matters only together with a name.
    struct Values {
        std::string name;
        std::string show = "on";
        std::string bps;
        std::string time;
        std::string position;
    };
    auto options = std::make_shared<BatchOptions>();
    auto values = std::make_shared<Values>();
    // The first letter is left or right, the second top or bottom. The last branch is reached only
    // by "rb", since IsMember admits just the four words.
    const auto corner = [](const std::string& p) {
        return p == "lt"   ? operations::OsdCorner::kTopLeft
               : p == "rt" ? operations::OsdCorner::kTopRight
               : p == "lb" ? operations::OsdCorner::kBottomLeft
                           : operations::OsdCorner::kBottomRight;
    };
    auto* sub = AddBatch(
        app, context, {"osd", Confirm::kNever, kParallelQueries},
        "Set the on-screen texts: the name (where and whether shown), bit rate and time", options,
        [values] {
            // At least one setting has to be given; the work relies on this when it takes
            // steps.back().
            if (values->name.empty() && values->bps.empty() && values->time.empty())
                return std::string("give --name, --bps or --time");
            if (!values->position.empty() && values->name.empty())
                return std::string("--position needs --name");
            // The remaining checks concern the name's text, so a call with only --bps or --time is
            // done here.
            if (values->name.empty()) return std::string();
            if (auto e = CheckText(values->name, "the name"); !e.empty()) return e;
            if (operations::CheckOsdName(values->name) != 0)
                return std::string("the name is longer than 12 characters");
            // The sentence is built only to learn whether the name can be put into it; nothing is
            // sent from here. The choice between the two forms follows the one in the work, so a
            // name is tested in the form it will be used in.
            const auto sentence =
                values->position.empty()
                    ? command::OsdcfgSetNameQuoted(values->show == "on", values->name)
                    : command::OsdcfgSetNamePosition(1, 0, 0, values->name);
            return sentence.error;
        },
        [values, corner](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                         const RunControl& control) {
            // Each setting is a pass over all the targets, and the next begins when the previous
            // one has returned: name, bit rate, time. A device that failed in one pass is still
            // included in the later ones.
            std::vector<std::vector<DeviceResult>> steps;
            // The name is set in one of two ways: with --position together with its corner,
            // otherwise together with the on/off state.
            if (!values->name.empty())
                steps.push_back(values->position.empty()
                                    ? operations::SetOsdName(channel, targets, values->show == "on",
                                                             values->name, control)
                                    : operations::SetOsdPosition(channel, targets,
                                                                 corner(values->position),
                                                                 values->name, control));
            if (!values->bps.empty())
                steps.push_back(
                    operations::SetOsdBps(channel, targets, values->bps == "on", control));
            if (!values->time.empty())
                steps.push_back(
                    operations::SetOsdTime(channel, targets, values->time == "on", control));
            // A device's result is its first step that did not succeed, else its last.
            std::vector<DeviceResult> results = steps.back();
            // Index i must mean the same device in every step, so each operation has to return one
            // result per target in the same order. If the name succeeds, the bit rate gets no
            // reply and the time succeeds, the device reports the missing reply.
            for (size_t i = 0; i < results.size(); ++i)
                for (const auto& step : steps)
                    if (!step[i].Succeeded()) {
                        results[i] = step[i];
                        break;
                    }
            return results;
        });
    const auto on_off = CLI::IsMember({"on", "off"});
    sub->add_option("--name", values->name, "The name shown (at most 12 characters)");
    sub->add_option("--show", values->show, "Whether the name is shown: on or off")
        ->check(on_off)
        ->capture_default_str();
    sub->add_option("--position", values->position,
                    "Where the name is shown: lt, rt, lb or rb (top/bottom, left/right)")
        ->check(CLI::IsMember({"lt", "rt", "lb", "rb"}));
    sub->add_option("--bps", values->bps, "Show the bit rate: on or off")->check(on_off);
    sub->add_option("--time", values->time, "Show the time: on or off")->check(on_off);
}

void AddName(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    auto values = std::make_shared<std::pair<std::string, std::string>>();
    auto* sub = AddBatch(
        app, context, {"name", Confirm::kNever, kParallelQueries}, "Set the device name and type",
        options,
        [values] {
            // Both texts are checked before the sentence is built, and the first complaint is the
            // one shown.
            for (const auto& e :
                 {CheckText(values->first, "the name"), CheckText(values->second, "the type")})
                if (!e.empty()) return e;
            // Built only for its error text, which is empty when both values can be encoded. A
            // refused text thus ends the run before any discovery.
            return command::VersionSetNameAndType(values->first, values->second).error;
        },
        [values](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                 const RunControl& control) {
            return operations::ApplyDeviceName(channel, targets, values->first, values->second,
                                               control);
        });
    sub->add_option("--name", values->first, "The device name")->required();
    sub->add_option("--type", values->second, "The device type")->required();
}

void AddRestore(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<BatchOptions>();
    // kAlways asks for --yes even for a single device, and does so before searching. The temporary
    // clock lives until RestoreDefaults has returned.
    AddBatch(app, context, {"restore", Confirm::kAlways, kParallelQueries},
             "Restore the devices' factory defaults (they come back at their default addresses)",
             options, nullptr,
             [](command::IDeviceChannel& channel, const std::vector<Target>& targets,
                const RunControl& control) {
                 return operations::RestoreDefaults(channel, platform::SystemClock(), targets,
                                                    control);
             });
}

}  // namespace

// Only registers the subcommands; nothing is searched or sent until one of their callbacks runs.
// `app` and `context` must both still exist then.
void AddBatchCommands(CLI::App& app, CliContext& context) {
    AddSetIp(app, context);
    AddEnableCommand(app, context, "dhcp", "Switch DHCP on or off",
                     operations::EnableSetting::kDhcp);
    AddEnableCommand(app, context, "ip-adaptive", "Switch IP self-adaptation on or off",
                     operations::EnableSetting::kIpAdaptive);
    AddPorts(app, context);
    AddEnableCommand(app, context, "ptz", "Switch PTZ on or off", operations::EnableSetting::kPtz);
    AddEnableCommand(app, context, "nvr-32", "Switch a recorder's 32-channel mode on or off",
                     operations::EnableSetting::kHk32Nvr);
    AddEnableCommand(app, context, "night-face", "Switch the night face mode on or off",
                     operations::EnableSetting::kNightFace);
    AddAudio(app, context);
    AddLowLight(app, context);
    AddVideoStandard(app, context);
    AddTimeSync(app, context);
    AddNvr(app, context);
    AddOsd(app, context);
    AddName(app, context);
    AddRestore(app, context);
}

}  // namespace cli
