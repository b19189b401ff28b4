#pragma once
// The text bodies of configuration calls: GET_PARAMETER names a group on one line and
// the device answers "group.field: value" lines; SET_PARAMETER carries such lines. Each
// command number maps to one group and one record (sdk/README.md has the table).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qxnet {

// "name: value" lines in the order they came. Names keep their spelling; lookups ignore
// case.
class ParameterList {
public:
    void Add(std::string name, std::string value);
    // The first value of `name`, or nothing.
    std::optional<std::string_view> Find(std::string_view name) const;
    std::vector<std::string_view> FindAll(std::string_view name) const;
    size_t Size() const { return m_entries.size(); }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// Lines end with LF or CRLF; a line without a colon or with an empty name is skipped.
// Blanks around the value are dropped.
ParameterList ParseParameters(std::string_view body);

// A whole 32-bit number ("-12", "4294967295"); nothing for anything else or out of range.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max);

enum class ConfigDirection { kGet, kSet };

struct ConfigCommand {
    uint32_t command;
    ConfigDirection direction;
    const char* group;
    uint32_t record_bytes;  // the smallest buffer the call takes
};

// The command's entry, or nothing for a command this library does not carry.
const ConfigCommand* FindConfigCommand(uint32_t command);

// The SET_PARAMETER body for `record`, or nothing when the record holds a value that
// cannot travel (a text with a line break, an unterminated text).
std::optional<std::string> EncodeSetBody(const ConfigCommand& command,
                                         std::span<const uint8_t> record);

// Fills `record` (command.record_bytes long, zeroed by the caller) from a GET reply;
// false when a field the record needs is missing or out of range.
bool DecodeGetReply(const ConfigCommand& command, const ParameterList& reply,
                    std::span<uint8_t> record);

}  // namespace qxnet
