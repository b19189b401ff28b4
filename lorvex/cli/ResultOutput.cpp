/*
 * Turns the per-device results of a batch operation into a table or JSON, and into one exit code
 * for the whole run. Both formats look the message text up by its number through the same helper,
 * so they show the same wording. The table escapes its cells for a terminal, while the JSON leaves
 * escaping to the JSON library. IsUtf8 stands apart from these and checks a text before it is
 * used.
 */
#include "lorvex/cli/ResultOutput.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "common/platform/TextEncoding.h"
#include "lorvex/cli/Commands.h"
#include "lorvex/cli/DeviceOutput.h"
#include "lorvex/i18n/MessageTable.h"

namespace cli {

namespace {

// Number 0 means the result has no message and gives an empty text without a lookup.
std::string MessageText(const operations::DeviceResult& r) {
    return r.message_id != 0 ? i18n::GetMessage(r.message_id) : std::string();
}

}  // namespace

std::string FormatResultTable(const std::vector<operations::DeviceResult>& results) {
    std::vector<std::array<std::string, 5>> rows;
    // The titles are an ordinary first row, so they count towards the column widths too.
    rows.push_back({"ID", "Address", "Result", "Message", "Detail"});
    for (const auto& r : results)
        rows.push_back({EscapeForTerminal(r.id), EscapeForTerminal(r.address),
                        operations::StatusName(r.status), EscapeForTerminal(MessageText(r)),
                        EscapeForTerminal(r.detail)});
    // Widths are taken from the cells after escaping, because an escape such as \x1b is longer
    // than the byte it replaces.
    std::array<size_t, 5> widths{};
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the widest cell plus two blanks: in a column 8 wide, "ID" is followed by 8
            // blanks. The last column gets none.
            if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string FormatResultJson(const std::vector<operations::DeviceResult>& results) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& r : results)
        array.push_back({{"id", r.id},
                         {"address", r.address},
                         {"result", operations::StatusName(r.status)},
                         {"ok", r.Succeeded()},
                         {"message_id", r.message_id},
                         {"message", MessageText(r)},
                         {"detail", r.detail}});
    // Bytes that are not UTF-8 (a device's text) become U+FFFD rather than failing.
    return array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int ExitCodeOf(const std::vector<operations::DeviceResult>& results) {
    // A refused text outranks every other outcome, even when other devices succeeded or failed.
    if (std::any_of(results.begin(), results.end(),
                    [](const auto& r) { return r.status == operations::Status::kRefused; }))
        return kExitBadInput;
    // The emptiness test keeps a run without any device from counting as a success.
    return !results.empty() && operations::AllSucceeded(results) ? kExitOk : kExitFailure;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        // Each call gets the rest of the text and returns the length of its first character, 0
        // when it is malformed. An empty text never enters the loop and is accepted.
        const size_t len = platform::DecodeUtf8(text.substr(i), cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace cli
