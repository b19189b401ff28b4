/*
 * Cuts values out of device replies by plain text search and translates encoder sizes and levels
 * between codes and names or indexes. GetValue does the cutting, GetIntValue adds the conversion
 * to a number, and ParseEncoderList splits a reply into records that are read with the same
 * functions.
 */
#include "lorvex/command/ReplyParsing.h"

#include <array>
#include <utility>

namespace command {

namespace {

struct Resolution {
    const char* name;
    int code;
};

// Stored and searched in this order.
constexpr std::array<Resolution, 14> kResolutions = {{
    {"QCIF", 0},
    {"180P", 10},
    {"QVGA", 6},
    {"CIF", 1},
    {"360P", 11},
    {"VGA", 7},
    {"D1", 2},
    {"720P", 3},
    {"960P", 8},
    {"UVGA", 4},
    {"1080P", 5},
    {"3M", 9},
    {"4M", 12},
    {"5M", 13},
}};

void ReadEncoderRecord(const std::string& record, discovery::DeviceInfo& device) {
    if (record.empty()) return;
    int id = 0;
    GetIntValue(record, "id=", ";", id);
    int size = 0;
    if (id == 0) {
        GetIntValue(record, "vencsize=", ";", size);
        // A record without "vencsize=" stores 0, because GetIntValue clears the number first.
        // Records with an id other than 0 or 1 change nothing.
        device.MainVencSize = size;
    } else if (id == 1) {
        GetIntValue(record, "vencsize=", ";", size);
        device.SubVencSize = size;
    }
}

}  // namespace

bool GetValue(const std::string& reply, const std::string& key, const std::string& terminator,
              std::string& out) {
    // The key also matches at the end of a longer key, and the first hit wins, so pass enough of
    // the key to be unique in the reply.
    const size_t at = reply.find(key);
    if (at == std::string::npos) return false;
    const size_t start = at + key.size();
    const size_t end = reply.find(terminator, start);
    if (end == std::string::npos) return false;
    // An empty value counts as found: "cpu=;" returns true with an empty text.
    out = reply.substr(start, end - start);
    return true;
}

bool GetIntValue(const std::string& reply, const std::string& key, const std::string& terminator,
                 int& out) {
    out = 0;
    std::string text;
    if (!GetValue(reply, key, terminator, text)) return false;
    out = discovery::TextToInt(text);
    return true;
}

bool ParseEncoderList(const std::string& reply, discovery::DeviceInfo& device) {
    const size_t marker = reply.find(kSuccessMarker);
    if (marker == std::string::npos) return false;
    // Only the text after the marker is split, so a "#" ahead of it does not count as the end of a
    // record.
    const std::string rest = reply.substr(marker + std::char_traits<char>::length(kSuccessMarker));
    const size_t first = rest.find('#');
    if (first == std::string::npos) return false;
    // Stored before the second record is looked for, so the device may have changed even when the
    // result is false. For "[Success]id=0;vencsize=5;#id=1;vencsize=2;#" the main size becomes 5
    // and the sub size 2.
    ReadEncoderRecord(rest.substr(0, first), device);
    const size_t second = rest.find('#', first + 1);
    if (second == std::string::npos) return false;
    ReadEncoderRecord(rest.substr(first + 1, second - first), device);
    return true;
}

std::string ResolutionName(int code) {
    for (const auto& r : kResolutions)
        if (r.code == code) return r.name;
    return {};
}

// The comparison is exact and case-sensitive; "720p" is found nowhere and reaches 3 only through
// the fallback.
int ResolutionCode(const std::string& name) {
    for (const auto& r : kResolutions)
        if (name == r.name) return r.code;
    return 3;
}

// Only the five listed levels have an index of their own; 31, for example, gives 0 just as 10
// does.
int LevelIndex(int level) {
    switch (level) {
        case 10:
            return 0;
        case 20:
            return 1;
        case 30:
            return 2;
        case 40:
            return 3;
        case 50:
            return 4;
        default:
            return 0;
    }
}

int LevelValue(int index) {
    // Reverses LevelIndex for the listed levels: index 2 gives (2 + 1) * 10 = 30. An unlisted
    // level sent through both functions comes back as 10.
    return index >= 0 && index <= 4 ? (index + 1) * 10 : 10;
}

}  // namespace command
