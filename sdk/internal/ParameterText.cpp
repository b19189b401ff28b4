/*
 * Translates between the fixed binary records of the configuration commands and a text body of
 * "group.field: value" lines. A command is first looked up in a table that gives its direction,
 * group and smallest record size. For a set command the record is then written out as lines; for a
 * get command the reply is parsed into a list and its fields are checked and stored in the record.
 * Records are copied bytewise, so the buffers need no alignment.
 */
#include "sdk/internal/ParameterText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "sdk/qx_types.h"

namespace qxnet {

namespace {

// Folds only A to Z, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // "\r" is trimmed only at the end, where it is left over when a CRLF line is cut at its "\n".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Each row holds the command, its direction, its group and the fewest record bytes it accepts. A
// new row also needs a case in EncodeSetBody or DecodeGetReply, otherwise the command is found but
// refused.
constexpr std::array<ConfigCommand, 7> kCommands{{
    {CMD_GetChannelList, ConfigDirection::kGet, "channels", sizeof(QX_CHANNEL_LIST)},
    {CMD_GetColorInfo, ConfigDirection::kGet, "color", sizeof(QX_COLOR_INFO_S)},
    {CMD_GetCommunicationPort, ConfigDirection::kGet, "ports", sizeof(QX_COMMUNICATION_PORT)},
    {CMD_SetColorInfo, ConfigDirection::kSet, "color", sizeof(QX_COLOR_INFO_S)},
    {CMD_SetTimeSync, ConfigDirection::kSet, "timesync", sizeof(QX_TIME_SYNC)},
    {CMD_UpdateFile, ConfigDirection::kSet, "upgrade", 1},
    {CMD_SetSystemTime, ConfigDirection::kSet, "clock", sizeof(QX_SYSTEM_TIME)},
}};

// The order is shared with the value arrays in EncodeSetBody and DecodeGetReply; moving a name
// here without them would swap settings silently.
constexpr std::array<const char*, 5> kColorFields{"brightness", "contrast", "saturation", "hue",
                                                  "sharpness"};

template <typename Record>
Record Load(std::span<const uint8_t> bytes) {
    // Reads sizeof(Record) bytes without a check; the callers have already compared the size with
    // the table's record_bytes.
    Record record{};
    std::memcpy(&record, bytes.data(), sizeof(Record));
    return record;
}

template <typename Record>
void Store(const Record& record, std::span<uint8_t> bytes) {
    std::memcpy(bytes.data(), &record, sizeof(Record));
}

// A fixed text field, up to its NUL; nothing when it has none or holds a line break,
// which would end the line early and let the rest pass for another field.
std::optional<std::string> FieldText(const char* field, size_t size) {
    // The search stops at the field's size, so a field without a NUL is refused rather than read
    // past its end.
    const char* end = static_cast<const char*>(std::memchr(field, '\0', size));
    if (end == nullptr) return std::nullopt;
    std::string text(field, end);
    if (text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    return text;
}

class BodyWriter {
public:
    // Keeps the pointer, not a copy; the groups in the table are string literals and outlive the
    // writer.
    explicit BodyWriter(const char* group) : m_group(group) {}
    void Add(const char* field, std::string_view value) {
        // Group "color", field "hue" and value 5 give "color.hue: 5" and a CRLF.
        m_body.append(m_group).append(".").append(field).append(": ").append(value).append("\r\n");
    }
    void Add(const char* field, int64_t value) { Add(field, std::to_string(value)); }
    // Moves the text out, so it is the last call on a writer.
    std::string Take() { return std::move(m_body); }

private:
    const char* m_group;
    std::string m_body;
};

class ReplyReader {
public:
    // Holds a reference to the reply, which must outlive the reader.
    ReplyReader(const char* group, const ParameterList& reply) : m_group(group), m_reply(reply) {}
    std::string Name(const char* field) const { return std::string(m_group) + "." + field; }
    // Returns nothing for a missing field as well as for a malformed or out-of-range one; a caller
    // that must tell them apart asks Find first, as the channel count does.
    std::optional<int64_t> Integer(const char* field, int64_t min, int64_t max) const {
        const auto text = m_reply.Find(Name(field));
        if (!text) return std::nullopt;
        return ParseInteger(*text, min, max);
    }

private:
    const char* m_group;
    const ParameterList& m_reply;
};

constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;

}  // namespace

void ParameterList::Add(std::string name, std::string value) {
    // Duplicate names are kept in order of arrival; Find returns the first and FindAll returns
    // them all.
    m_entries.emplace_back(std::move(name), std::move(value));
}

// The view points into the stored entry, so it must not be used after the list is changed or
// destroyed.
std::optional<std::string_view> ParameterList::Find(std::string_view name) const {
    for (const auto& [key, value] : m_entries)
        if (EqualsIgnoringCase(key, name)) return std::string_view(value);
    return std::nullopt;
}

std::vector<std::string_view> ParameterList::FindAll(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [key, value] : m_entries)
        if (EqualsIgnoringCase(key, name)) values.emplace_back(value);
    return values;
}

// Lenient by line: one without a colon or with an empty name is skipped, and the rest still
// counts.
ParameterList ParseParameters(std::string_view body) {
    ParameterList list;
    while (!body.empty()) {
        const size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // The last line may lack its "\n"; the whole rest is then consumed, which ends the loop.
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        // Splits at the first colon only, so "a.b: 10:20" keeps "10:20" as its value.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        if (name.empty()) continue;
        list.Add(std::string(name), std::string(Trim(line.substr(colon + 1))));
    }
    return list;
}

std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus sign but no plus sign, so a leading "+" is stepped over
    // here.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be used up: "12x" is refused, as are an empty text, a lone "+" and a
    // number too large for 64 bits.
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

// The pointer leads into the constant table, so it stays valid and the caller frees nothing.
const ConfigCommand* FindConfigCommand(uint32_t command) {
    for (const auto& entry : kCommands)
        if (entry.command == command) return &entry;
    return nullptr;
}

std::optional<std::string> EncodeSetBody(const ConfigCommand& command,
                                         std::span<const uint8_t> record) {
    // A record longer than needed is accepted and its extra bytes are ignored; a shorter one would
    // make Load read past its end.
    if (command.direction != ConfigDirection::kSet || record.size() < command.record_bytes)
        return std::nullopt;
    BodyWriter body(command.group);
    switch (command.command) {
        case CMD_SetColorInfo: {
            const auto color = Load<QX_COLOR_INFO_S>(record);
            const std::array<int32_t, 5> values{color.nBrightness, color.nContrast,
                                                color.nSaturation, color.nHue, color.nSharpness};
            for (size_t i = 0; i < kColorFields.size(); ++i) body.Add(kColorFields[i], values[i]);
            break;
        }
        case CMD_SetSystemTime:
            body.Add("seconds", Load<QX_SYSTEM_TIME>(record).dwSeconds);
            break;
        case CMD_SetTimeSync: {
            const auto sync = Load<QX_TIME_SYNC>(record);
            const auto server = FieldText(sync.szNtpServer, sizeof(sync.szNtpServer));
            // Refuses the whole command rather than sending the time without its server.
            if (!server) return std::nullopt;
            body.Add("seconds", sync.dwSeconds);
            body.Add("param-a", sync.nParamA);
            body.Add("param-b", sync.nParamB);
            body.Add("ntp-server", *server);
            body.Add("ntp-port", sync.nNtpPort);
            body.Add("param-c", sync.nParamC);
            break;
        }
        case CMD_UpdateFile:
            // Sends the first byte as a number, so 1 gives "upgrade.start: 1"; the table's minimum
            // of one byte guarantees that it exists.
            body.Add("start", record[0]);
            break;
        default:
            return std::nullopt;
    }
    return body.Take();
}

// The record is written only by Store, after every field has passed, so a false result leaves the
// caller's buffer untouched.
bool DecodeGetReply(const ConfigCommand& command, const ParameterList& reply,
                    std::span<uint8_t> record) {
    if (command.direction != ConfigDirection::kGet || record.size() < command.record_bytes)
        return false;
    const ReplyReader fields(command.group, reply);
    switch (command.command) {
        case CMD_GetChannelList: {
            QX_CHANNEL_LIST list{};
            const auto names = reply.FindAll(fields.Name("name"));
            std::optional<int64_t> count;
            // A count that is present but unreadable fails the reply, while an absent one is
            // replaced by the number of names. With neither count nor names there is no list to
            // report.
            if (reply.Find(fields.Name("count"))) {
                count = fields.Integer("count", 0, UINT32_MAX);
                if (!count) return false;
            } else if (names.empty()) {
                return false;
            }
            // Never fewer than the names delivered, so a caller can trust every name.
            list.dwCount =
                static_cast<uint32_t>(std::max<int64_t>(count.value_or(0), int64_t(names.size())));
            // Names beyond the array are not stored, but dwCount still includes them, so it can
            // exceed the number of filled entries. A count of 5 with 3 names gives dwCount 5 and
            // two entries left empty.
            for (size_t i = 0; i < names.size() && i < QX_CHANNEL_LIST_MAX; ++i) {
                // Cuts a long name one byte short of the field; the zeroed list supplies the
                // closing NUL.
                const size_t n = std::min(names[i].size(), sizeof(list.szChannel[i]) - 1);
                std::memcpy(list.szChannel[i], names[i].data(), n);
            }
            Store(list, record);
            return true;
        }
        case CMD_GetCommunicationPort: {
            // Port 0 is refused like a missing one.
            const auto port = fields.Integer("upgrade", 1, 65535);
            if (!port) return false;
            QX_COMMUNICATION_PORT ports{};
            ports.dwUpgradePort = static_cast<uint32_t>(*port);
            Store(ports, record);
            return true;
        }
        case CMD_GetColorInfo: {
            std::array<int32_t, 5> values{};
            for (size_t i = 0; i < kColorFields.size(); ++i) {
                const auto value = fields.Integer(kColorFields[i], kInt32Min, kInt32Max);
                // All five values are required; a single missing or bad one fails the reply, so no
                // default can pass for a device setting.
                if (!value) return false;
                // The range given to Integer ensures that this cast loses nothing.
                values[i] = static_cast<int32_t>(*value);
            }
            QX_COLOR_INFO_S color{};
            color.nBrightness = values[0];
            color.nContrast = values[1];
            color.nSaturation = values[2];
            color.nHue = values[3];
            color.nSharpness = values[4];
            Store(color, record);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace qxnet
