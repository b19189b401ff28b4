/*
 * Sends one command to one device and prints the reply. The words left over on the command line
 * are joined into a sentence, checked, and handed to a Broadcaster together with the device's ID
 * and optional address. A refused text ends with the bad-input code before anything is sent; a
 * failed send and a missing reply share the failure code but have separate messages.
 */
#include <cstring>
#include <iostream>

#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceOutput.h"
#include "lorvex/cli/OptionChecks.h"
#include "lorvex/command/Broadcaster.h"
#include "lorvex/command/Catalogue.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace cli {

namespace {

struct QueryOptions {
    std::string id;
    std::string address;
    bool raw = false;
};

int RunQuery(const QueryOptions& options, const std::vector<std::string>& words) {
    if (words.empty()) {
        std::cerr << "lorvex-cli query: no command given (for example: ethcfg -act list)\n";
        return kExitBadInput;
    }
    std::string sentence;
    // Words are joined with single blanks: ethcfg, -act, list become "ethcfg -act list". A quoted
    // word keeps the blanks inside it, but its quotes are gone by now.
    for (const auto& word : words) sentence += (sentence.empty() ? "" : " ") + word;
    if (const auto error = command::CheckWireText(sentence, false, "command"); !error.empty()) {
        std::cerr << "lorvex-cli query: " << error << "\n";
        return kExitBadInput;
    }
    discovery::LocalIpList interfaces;
    discovery::InitLocalIP(interfaces);  // without one the query goes out unbound
    command::Broadcaster broadcaster(command::kGroupAddress, command::kCommandPort, interfaces);
    std::string reply;
    if (!broadcaster.QueryCommand(options.id, options.address, sentence, reply)) {
        // A network failure (such as a command longer than a datagram holds) is not the
        // device's silence.
        if (broadcaster.LastStatus() == command::ChannelStatus::kSendFailed) {
            // Read right after the query, while it still describes that send. A value of 0 means
            // there is no system error to explain, so the message then ends without a reason.
            const int error = broadcaster.LastSendError();
            std::cerr << "lorvex-cli query: the command could not be sent"
                      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                      << "\n";
            return kExitFailure;
        }
        std::cerr << "lorvex-cli query: no reply from device " << options.id << "\n";
        return kExitFailure;
    }
    if (options.raw) {
        std::cout << reply;
        // A line feed is added only when the reply does not end with one, so the next prompt
        // starts on its own line: "ok" gains one, "ok\n" does not.
        if (reply.empty() || reply.back() != '\n') std::cout << "\n";
    } else {
        // A reply of several lines comes out as one, its line feeds shown as \n; bytes that are
        // not UTF-8 stay readable as \xHH.
        std::cout << EscapeForTerminal(reply, InvalidUtf8::kHex) << "\n";
    }
    return kExitOk;
}

}  // namespace

void AddQueryCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<QueryOptions>();
    auto* query = app.add_subcommand(
        "query",
        "Send one command to a device and print its reply (exit 1 when none comes or the "
        "command cannot be sent)");
    query->add_option("--id", options->id, "The device ID, as discover lists it")
        ->required()
        ->check(DeviceId());
    query
        ->add_option("--address", options->address,
                     "The device's IPv4 address; picks the interface to send from")
        ->check(Ipv4Address());
    query->add_flag("--raw", options->raw,
                    "Print the reply's bytes as they came (otherwise control characters, such as "
                    "a line feed or an escape, are shown as \\n or \\x1b)");
    query->footer(
        "The command is the rest of the line, word for word: "
        "lorvex-cli query --id X ethcfg -act list");
    // Everything after the options is the command, also words that start with "-".
    query->prefix_command();
    // remaining() is called inside the callback because the leftover words exist only once parsing
    // is done. The app owns `query`, so the plain pointer is valid for as long as the callback can
    // run.
    query->callback(
        [options, query, &context] { context.exit_code = RunQuery(*options, query->remaining()); });
}

}  // namespace cli
