/*
 * Turns RTSP bytes into requests and requests into answers for the simulated cameras and
 * recorders, without touching a socket itself. ParseRtspRequest cuts one request from a
 * connection's buffer, DeviceFor picks the device, and Answer checks faults, method, login, path
 * and session before a handler builds the RtspAnswer, whose text and media fields tell the caller
 * what to send and start. Device state lives in the Simulator; the session and alarm tables here
 * are shared by its devices and keyed or checked by device id. A client gets its session from
 * DESCRIBE or SETUP and must send it with PLAY, TEARDOWN and the parameter methods.
 */
#include "tools/camsim/RtspDevice.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/platform/Base64.h"
#include "common/platform/Ipv4.h"
#include "tools/camsim/RtspMedia.h"

namespace camsim {

using json = nlohmann::json;

namespace {

// Sent in the challenge, compared with the client's realm and hashed into the digest, so all three
// uses must keep the same text.
constexpr const char* kRealm = "camsim";
// One limit for the sessions of all devices together; NewSession makes room when it is reached.
constexpr size_t kMaxSessions = 4096;

// Changes only ASCII letters and ignores the locale, so bytes above 127 pass through as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads b for as long as a lasts.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Spaces and tabs go from both ends, but a carriage return only from the back, where splitting a
// body at "\n" leaves one. The result still points into the caller's text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Accepts a whole decimal number and nothing around it: "12x", " 12", "+12" and the empty text
// give nothing. A value too big for long long fails in from_chars, and the bounds min and max are
// both allowed.
std::optional<long long> Number(std::string_view text, long long min, long long max) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

// key=value and key="value" pairs of a Digest header, keys lowercased.
std::map<std::string, std::string> DigestParams(std::string_view text) {
    // Scans one pair per round: skip separators, read the key up to "=", then a quoted or a bare
    // value. A key given twice keeps its last value, and text after the last pair without "=" is
    // ignored.
    std::map<std::string, std::string> params;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
        const size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key;
        for (const char c : Trim(text.substr(i, eq - i))) key.push_back(Lower(c));
        i = eq + 1;
        std::string value;
        // Inside quotes a comma belongs to the value, which is why quoted and bare values are read
        // differently.
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash is dropped and the character after it kept, so \" does not end the
                // value.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i++]);
            }
            // Steps over the closing quote. If the quote was never closed, i ends one past the
            // text, which the loop condition still handles.
            ++i;
        } else {
            while (i < text.size() && text[i] != ',') value.push_back(text[i++]);
            value = std::string(Trim(value));
        }
        params[key] = value;
    }
    return params;
}

// Splits the mode text at commas and keeps what stands before a colon in each part: "ch1:x, ch2"
// gives "ch1" and "ch2". The order matters, because ChannelProfile uses a name's place in this
// list to choose its codec.
std::vector<std::string> ChannelNames(const DeviceState& state) {
    std::vector<std::string> names;
    std::string_view mode = state.mode;
    while (!mode.empty()) {
        const size_t comma = mode.find(',');
        std::string_view part = mode.substr(0, comma);
        // Without a comma the rest of the text was the last part, so all of it is removed and the
        // loop ends.
        mode.remove_prefix(comma == std::string_view::npos ? mode.size() : comma + 1);
        part = Trim(part.substr(0, part.find(':')));
        if (!part.empty()) names.emplace_back(part);
    }
    return names;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 451:
            return "Parameter Not Understood";
        case 454:
            return "Session Not Found";
        case 455:
            return "Method Not Valid in This State";
        case 461:
            return "Unsupported Transport";
        case 500:
            return "Internal Server Error";
        case 505:
            return "RTSP Version Not Supported";
        default:
            return "Error";
    }
}

// Leaves the header block open: callers append their own header lines, each ending in "\r\n", and
// then pass the result to Finish. An empty cseq leaves the CSeq line out, as for a request that
// had none.
std::string Head(int status, std::string_view cseq) {
    std::string head = "RTSP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    if (!cseq.empty()) head.append("CSeq: ").append(cseq).append("\r\n");
    return head;
}

// Closes the header block with the length, the blank line and the body, so every other header must
// already be in `head`. Content-Length is written even for an empty body, which tells the client
// that nothing follows.
RtspAnswer Finish(std::string head, std::string_view content_type = {},
                  std::string_view body = {}) {
    if (!content_type.empty()) head.append("Content-Type: ").append(content_type).append("\r\n");
    head.append("Content-Length: " + std::to_string(body.size()) + "\r\n");
    head.append("\r\n").append(body);
    RtspAnswer answer;
    answer.text = std::move(head);
    return answer;
}

// Gives nothing when a "%" is not followed by two hex digits, so a damaged path becomes a 404 and
// not a different text.
std::optional<std::string> PercentDecode(std::string_view text) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two more characters must exist after the "%": in "%4" i is 0 and the size 2, so 0 + 2 >=
        // 2 refuses it before anything past the end is read.
        if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the character "/".
        out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
        i += 2;
    }
    return out;
}

// Slashes that follow each other make no empty segment: "/a//b/" gives "a" and "b". Split before
// decoding, since a media text may hold an encoded "/" that must not end its segment.
std::vector<std::string> PathSegments(std::string_view path) {
    std::vector<std::string> segments;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const size_t end = path.find('/');
        segments.emplace_back(path.substr(0, end));
        path.remove_prefix(end == std::string_view::npos ? path.size() : end);
    }
    return segments;
}

// One to 64 ASCII letters or digits. Such a key needs no %-decoding, so AnswerRecorder can take
// the segment as it stands.
bool UsableKey(std::string_view key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::optional<uint32_t> BlockNumber(std::string_view text) {
    // Strips the prefix because from_chars does not take one in base 16. A bare "0x" is too short
    // for this branch and then fails as a decimal number.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), value, 16);
        // More than 32 bits, such as "0x100000000", is an error of from_chars, so the number is
        // refused and not cut short.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
        return std::nullopt;
    }
    const auto number = Number(text, 0, UINT32_MAX);
    return number ? std::optional(static_cast<uint32_t>(*number)) : std::nullopt;
}

// Pads to eight digits, the same form as the block keys in RecorderState ("0x50000003").
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// `head` is the 200 head with the session.
RtspAnswer PlayOrTeardown(const RtspRequest& request, std::string head) {
    const bool play = request.method == "PLAY";
    // Playback is announced as starting at 0 and open-ended; TEARDOWN has no range to report.
    if (play) head += "Range: npt=0.000-\r\n";
    RtspAnswer answer = Finish(std::move(head));
    // The text alone starts or stops nothing: this field is what tells the caller to act on its
    // media.
    answer.media = play ? MediaStep::kPlay : MediaStep::kTeardown;
    return answer;
}

// Maps a name without its "ptz." prefix to the field in the state passed in, or to null when there
// is none. ApplyJson and SetParameter both use it, so a name added here becomes valid in JSON and
// on the wire at once.
int* PtzField(RtspState& rtsp, std::string_view field) {
    return field == "action"   ? &rtsp.ptz_action
           : field == "value"  ? &rtsp.ptz_value
           : field == "speed"  ? &rtsp.ptz_speed
           : field == "preset" ? &rtsp.ptz_preset
                               : nullptr;
}

// Field names as the state shows them ("window_width") and as the wire has them
// ("window-width") both map here.
int* Position3DField(RtspState& rtsp, std::string_view field) {
    return field == "mode"                                        ? &rtsp.position3d_mode
           : field == "window_width" || field == "window-width"   ? &rtsp.position3d_window_width
           : field == "window_height" || field == "window-height" ? &rtsp.position3d_window_height
           : field == "x"                                         ? &rtsp.position3d_x
           : field == "y"                                         ? &rtsp.position3d_y
           : field == "width"                                     ? &rtsp.position3d_width
           : field == "height"                                    ? &rtsp.position3d_height
                                                                  : nullptr;
}

}  // namespace

// Uses the key names that ApplyJson reads, with "size" as one WIDTHxHEIGHT text, so a new setting
// belongs in both functions.
json ToJson(const RtspState& rtsp) {
    return {{"user", rtsp.user},
            {"password", rtsp.password},
            {"auth", rtsp.auth},
            {"upgrade_port", rtsp.upgrade_port},
            {"color",
             {{"brightness", rtsp.brightness},
              {"contrast", rtsp.contrast},
              {"saturation", rtsp.saturation},
              {"hue", rtsp.hue},
              {"sharpness", rtsp.sharpness}}},
            {"ntp_server", rtsp.ntp_server},
            {"ntp_port", rtsp.ntp_port},
            {"timesync",
             {{"param_a", rtsp.timesync_a},
              {"param_b", rtsp.timesync_b},
              {"param_c", rtsp.timesync_c}}},
            {"upgrade_start", rtsp.upgrade_start},
            {"ptz",
             {{"action", rtsp.ptz_action},
              {"value", rtsp.ptz_value},
              {"speed", rtsp.ptz_speed},
              {"preset", rtsp.ptz_preset}}},
            {"position3d",
             {{"mode", rtsp.position3d_mode},
              {"window_width", rtsp.position3d_window_width},
              {"window_height", rtsp.position3d_window_height},
              {"x", rtsp.position3d_x},
              {"y", rtsp.position3d_y},
              {"width", rtsp.position3d_width},
              {"height", rtsp.position3d_height}}},
            {"talk_enable", rtsp.talk_enable},
            {"video", rtsp.video},
            {"audio", rtsp.audio},
            {"size", std::to_string(rtsp.video_width) + "x" + std::to_string(rtsp.video_height)},
            {"bitrate", rtsp.bitrate}};
}

// Returns an empty text on success, else the first error. Each key is stored as soon as it is
// checked, so the keys handled before a bad one stay changed; a caller that needs all or nothing
// must patch a copy.
std::string ApplyJson(RtspState& rtsp, const json& patch) {
    if (!patch.is_object()) return "expected an object";
    auto integer = [](const json& value, const std::string& key, long long min, long long max,
                      int& out) -> std::string {
        // Fractions are refused even when they are whole: 5.0 is no integer to the JSON library.
        if (!value.is_number_integer()) return key + ": expected an integer";
        const long long number = value.get<long long>();
        // The range is checked on the long long, before the cast to int, so a large number is
        // reported and not wrapped into range.
        if (number < min || number > max)
            return key + ": " + std::to_string(number) + " is outside " + std::to_string(min) +
                   ".." + std::to_string(max);
        out = static_cast<int>(number);
        return {};
    };
    for (const auto& [key, value] : patch.items()) {
        std::string error;
        if (key == "user" || key == "password" || key == "ntp_server") {
            if (!value.is_string()) return key + ": expected a text";
            std::string text = value.get<std::string>();
            // The search set is given with its length of 3 because it ends in a NUL, which a plain
            // C string would lose. Line breaks are refused since these texts are single-line
            // values.
            if (text.size() > 31 ||
                text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return key + ": at most 31 characters on one line";
            (key == "user"       ? rtsp.user
             : key == "password" ? rtsp.password
                                 : rtsp.ntp_server) = text;
        } else if (key == "auth") {
            if (!value.is_string()) return key + ": expected a text";
            const std::string auth = value.get<std::string>();
            if (auth != "digest" && auth != "basic" && auth != "none")
                return key + ": '" + auth + "' is none of digest, basic, none";
            rtsp.auth = auth;
        } else if (key == "upgrade_port") {
            error = integer(value, key, 1, 65535, rtsp.upgrade_port);
        } else if (key == "ntp_port") {
            error = integer(value, key, 1, 65535, rtsp.ntp_port);
        } else if (key == "upgrade_start") {
            // -1 can be set here but not over the wire, where SetParameter takes 0 to 255.
            error = integer(value, key, -1, 255, rtsp.upgrade_start);
        } else if (key == "color") {
            if (!value.is_object()) return key + ": expected an object";
            for (const auto& [field, number] : value.items()) {
                int* target = field == "brightness"   ? &rtsp.brightness
                              : field == "contrast"   ? &rtsp.contrast
                              : field == "saturation" ? &rtsp.saturation
                              : field == "hue"        ? &rtsp.hue
                              : field == "sharpness"  ? &rtsp.sharpness
                                                      : nullptr;
                // An unknown field stops the patch, but color fields stored before it in the same
                // object remain.
                if (target == nullptr) return "color: unknown key '" + field + "'";
                if (auto e = integer(number, "color." + field, 0, 255, *target); !e.empty())
                    return e;
            }
        } else if (key == "talk_enable") {
            // Wider than the wire, where SetParameter accepts just 0 and 1.
            error = integer(value, key, -1, 1, rtsp.talk_enable);
        } else if (key == "video") {
            // A single codec is wrapped into a list of one, so "h265" and ["h265"] are handled
            // alike. ChannelProfile gives the entries to the channels in order.
            const json list = value.is_array() ? value : json::array({value});
            std::vector<std::string> codecs;
            for (const auto& codec : list) {
                if (!codec.is_string() || (codec != "h264" && codec != "h265"))
                    return key + ": expected \"h264\" or \"h265\", or a list of them";
                codecs.push_back(codec.get<std::string>());
            }
            // An empty list passes the loop untouched and has to be refused here.
            if (codecs.empty()) return key + ": expected at least one codec";
            // Replaced only after every entry was checked, so a bad codec leaves the old list
            // whole.
            rtsp.video = std::move(codecs);
        } else if (key == "audio") {
            if (!value.is_string() || (value != "none" && value != "pcmu" && value != "pcma"))
                return key + ": expected \"none\", \"pcmu\" or \"pcma\"";
            rtsp.audio = value.get<std::string>();
        } else if (key == "size") {
            int width = 0, height = 0;
            // Catches text after the height: "640x480" fills two fields, while "640x480p" fills
            // three and is refused because exactly two are required.
            char tail = 0;
            if (!value.is_string() ||
                std::sscanf(value.get<std::string>().c_str(), "%dx%d%c", &width, &height, &tail) !=
                    2 ||
                width < 16 || height < 16 || width > 3840 || height > 2160 || width % 2 != 0 ||
                height % 2 != 0)
                return key + ": expected WIDTHxHEIGHT, even, from 16x16 to 3840x2160";
            rtsp.video_width = width;
            rtsp.video_height = height;
        } else if (key == "bitrate") {
            error = integer(value, key, 50'000, 50'000'000, rtsp.bitrate);
        } else if (key == "ptz" || key == "position3d") {
            if (!value.is_object()) return key + ": expected an object";
            for (const auto& [field, number] : value.items()) {
                // Position3DField also knows the wire spelling, so a patch may say "window-width"
                // as well as "window_width".
                int* target = key == "ptz" ? PtzField(rtsp, field) : Position3DField(rtsp, field);
                if (target == nullptr) return key + ": unknown key '" + field + "'";
                if (auto e = integer(number, key + "." + field, INT32_MIN, INT32_MAX, *target);
                    !e.empty())
                    return e;
            }
        } else if (key == "timesync") {
            if (!value.is_object()) return key + ": expected an object";
            for (const auto& [field, number] : value.items()) {
                int* target = field == "param_a"   ? &rtsp.timesync_a
                              : field == "param_b" ? &rtsp.timesync_b
                              : field == "param_c" ? &rtsp.timesync_c
                                                   : nullptr;
                if (target == nullptr) return "timesync: unknown key '" + field + "'";
                if (auto e = integer(number, "timesync." + field, INT32_MIN, INT32_MAX, *target);
                    !e.empty())
                    return e;
            }
        } else {
            return "unknown key '" + key + "'";
        }
        if (!error.empty()) return error;
    }
    return {};
}

// Ignores case in the name and returns the first header that matches. The view points into this
// request and is valid only while its headers are unchanged.
std::optional<std::string_view> RtspRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (SameText(key, name)) return std::string_view(value);
    return std::nullopt;
}

// Takes one request from the front of the buffer. On kNeedMore and kBad both buffer and `request`
// are left alone, so the caller can add bytes and call again, and the header is then parsed anew.
// Bytes after the request stay in the buffer for the next call.
RtspParse ParseRtspRequest(std::string& buffer, RtspRequest& request) {
    const size_t end = buffer.find("\r\n\r\n");
    // Without a blank line the header is still arriving, but a buffer already over the limit can
    // no longer become a valid one.
    if (end == std::string::npos)
        return buffer.size() > kRtspMaxHeaderBytes ? RtspParse::kBad : RtspParse::kNeedMore;
    if (end > kRtspMaxHeaderBytes) return RtspParse::kBad;
    RtspRequest parsed;
    std::string_view head(buffer.data(), end);
    size_t line_end = head.find("\r\n");
    const std::string_view first = head.substr(0, line_end);
    // The URI is what lies between the first and the last space, so a URI that holds spaces itself
    // stays in one piece.
    const size_t space1 = first.find(' ');
    const size_t space2 = first.rfind(' ');
    // With a single space both searches find the same place, so either the URI or the version is
    // missing.
    if (space1 == std::string_view::npos || space2 == space1) return RtspParse::kBad;
    if (first.substr(space2 + 1) != "RTSP/1.0") return RtspParse::kBad;
    parsed.method = std::string(first.substr(0, space1));
    parsed.uri = std::string(first.substr(space1 + 1, space2 - space1 - 1));
    if (parsed.method.empty() || parsed.uri.empty()) return RtspParse::kBad;
    // `head` stops before the blank line, so the last header has no line end after it: find gives
    // npos, that line is still read, and the loop ends. A request line without headers skips the
    // loop.
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        const std::string_view line = head.substr(0, line_end);
        const size_t colon = line.find(':');
        // A line without a colon, or with no name before it, spoils the whole request.
        if (colon == std::string_view::npos || colon == 0) return RtspParse::kBad;
        parsed.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                    std::string(Trim(line.substr(colon + 1))));
    }
    size_t body_bytes = 0;
    // With no Content-Length the body is taken as empty, and whatever follows the header counts as
    // the next request.
    if (const auto length = parsed.Header("Content-Length")) {
        const auto number = Number(*length, 0, static_cast<long long>(kRtspMaxBodyBytes));
        if (!number) return RtspParse::kBad;
        body_bytes = static_cast<size_t>(*number);
    }
    // The 4 is the blank line's "\r\n\r\n". With the header ending at 100 and a body of 20 bytes,
    // 124 bytes must be there.
    if (buffer.size() < end + 4 + body_bytes) return RtspParse::kNeedMore;
    parsed.body = buffer.substr(end + 4, body_bytes);
    // Must come after all texts are copied into `parsed`, because `head` and the views cut from it
    // point into this buffer.
    buffer.erase(0, end + 4 + body_bytes);
    request = std::move(parsed);
    return RtspParse::kComplete;
}

// Reduces a URI to its path, without host, query or closing slashes: host "cam" with "/ch1/?x=1"
// after it gives "/ch1". The root stays "/", and the scheme is known only all in lower or all in
// upper case.
std::string RtspPath(std::string_view uri) {
    if (uri == "*") return "/";
    if (uri.substr(0, 7) == "rtsp://" || uri.substr(0, 7) == "RTSP://") {
        uri.remove_prefix(7);
        const size_t slash = uri.find('/');
        // A host with nothing after it means the root.
        uri = slash == std::string_view::npos ? std::string_view("/") : uri.substr(slash);
    }
    uri = uri.substr(0, uri.find('?'));
    // An empty result marks a URI without an absolute path. For a camera it matches neither the
    // root nor a channel name.
    if (uri.empty() || uri.front() != '/') return {};
    std::string path(uri);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Keeps the order and any repeats of the lines, since SetParameter applies them one after another
// and a later line wins.
std::vector<std::pair<std::string, std::string>> ParseParameterLines(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> lines;
    while (!body.empty()) {
        const size_t end = body.find('\n');
        // Splitting at "\n" and trimming the "\r" reads bodies with either kind of line end.
        const std::string_view line = Trim(body.substr(0, end));
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            // A bare name gets an empty value, which is how a GET_PARAMETER body asks for a group.
            lines.emplace_back(std::string(line), std::string());
            continue;
        }
        lines.emplace_back(std::string(Trim(line.substr(0, colon))),
                           std::string(Trim(line.substr(colon + 1))));
    }
    return lines;
}

// Gives lowercase hex, two digits a byte: the 16 bytes of an MD5 make 32 characters. The text is
// hashed by its length, so a NUL inside it does not end it.
std::string Md5Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
    std::string hex;
    // Two digits and the NUL that snprintf writes after them.
    char byte[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

// The channel's place in the mode text picks its codec, and channels past the end of the list
// share its last one. With the codecs h265 and h264, the fourth channel has index 3, min(3, 1) =
// 1, so h264. Size and bitrate are the same for every channel.
ClipProfile ChannelProfile(const DeviceState& state, std::string_view channel) {
    const auto names = ChannelNames(state);
    // A name that is not found ends with the index at names.size(), which the clamp below turns
    // into the last codec.
    size_t index = 0;
    while (index < names.size() && names[index] != channel) ++index;
    const auto& codecs = state.rtsp.video;
    // The two branches have different value kinds, so the result is a temporary copy; binding it
    // to a const reference keeps it alive to the end of the function.
    const std::string& codec =
        codecs.empty() ? std::string("h264") : codecs[std::min(index, codecs.size() - 1)];
    ClipProfile profile;
    profile.codec = codec == "h265" ? VideoCodec::kH265 : VideoCodec::kH264;
    profile.width = state.rtsp.video_width;
    profile.height = state.rtsp.video_height;
    profile.bitrate = state.rtsp.bitrate;
    return profile;
}

// Multiplying by an odd number loses nothing modulo 2^64, so different seeds give different
// secrets, and the same seed repeats the same nonces and session ids from run to run.
RtspDevices::RtspDevices(Simulator& simulator, uint64_t seed)
    : m_simulator(simulator), m_secret(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

// A device on this port whose wired or Wi-Fi address matches wins. Without such a match a device
// is chosen only if it is alone on the port: with one device there it is returned whatever the
// address, with two the connection belongs to neither.
std::optional<size_t> RtspDevices::DeviceFor(uint32_t local_address, uint16_t port) {
    const auto& devices = m_simulator.Devices();
    std::optional<size_t> only;
    size_t on_port = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceState& state = devices[i].state;
        if (state.rtsp_port != port) continue;
        ++on_port;
        only = i;
        // An address that does not parse just fails to match; the device still counts for its
        // port.
        const auto wired = platform::ParseIpv4(state.ip);
        const auto wifi = platform::ParseIpv4(state.wifi_ip);
        if ((wired && *wired == local_address) || (wifi && *wifi == local_address)) return i;
    }
    if (on_port == 1) return only;
    return std::nullopt;
}

// Computed from the secret and the device id and not stored, so Challenge and LoginUser arrive at
// the same value independently. It is the first 16 of the 32 hex digits and differs between
// devices.
std::string RtspDevices::Nonce(const Device& device) const {
    return Md5Hex(std::to_string(m_secret) + ":" + device.state.id).substr(0, 16);
}

// Returns a complete header line that must go between Head and Finish. Any setting other than
// "basic" gets the digest form, in step with LoginUser, which also treats digest as the remaining
// case.
std::string RtspDevices::Challenge(const Device& device) const {
    if (device.state.rtsp.auth == "basic")
        return std::string("WWW-Authenticate: Basic realm=\"") + kRealm + "\"\r\n";
    return std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", nonce=\"" +
           Nonce(device) + "\"\r\n";
}

// Makes an id of 16 hex digits and ties it to the device and the user. The multiplier is odd, so
// different counter values give different products, and the XOR with a fixed secret keeps them
// different.
std::string RtspDevices::NewSession(const Device& device, const std::string& user) {
    // Sixteen digits and the closing NUL.
    char id[17];
    std::snprintf(
        id, sizeof(id), "%016llx",
        static_cast<unsigned long long>((m_secret ^ (++m_nextSession * 0x2545F4914F6CDD1Dull))));
    // Clients that never come back must not grow the table without end.
    if (m_sessions.size() >= kMaxSessions) m_sessions.erase(m_sessions.begin());
    // Stored after the eviction, so the new session cannot be the one removed.
    m_sessions[id] = {device.state.id, user};
    return id;
}

// Returns the name that logged in, or nothing when the login fails. The recorder handlers pass the
// name on to RecorderGet and RecorderSet, so even with "none" a user has to be named.
std::optional<std::string> RtspDevices::LoginUser(const Device& device,
                                                  const RtspRequest& request) const {
    const RtspState& rtsp = device.state.rtsp;
    const RecorderState* recorder = device.state.recorder ? &*device.state.recorder : nullptr;
    // Comes before the "none" case, so a recorder told to refuse logins does so whatever its auth
    // setting.
    if (recorder != nullptr && recorder->refuse_login) return std::nullopt;
    // A camera has one login; a recorder one per user.
    auto password_of = [&](std::string_view name) -> std::optional<std::string> {
        if (recorder == nullptr)
            return name == rtsp.user ? std::optional(rtsp.password) : std::nullopt;
        const RecorderUser* user = recorder->FindUser(name);
        return user != nullptr ? std::optional(user->password) : std::nullopt;
    };
    if (rtsp.auth == "none") {
        if (recorder == nullptr) return rtsp.user;
        // Without a login the recorder's first user is taken, or an empty name when it has no
        // users.
        return recorder->users.empty() ? std::string() : recorder->users.front().name;
    }
    const auto header = request.Header("Authorization");
    if (!header) return std::nullopt;
    const std::string_view text = *header;
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = text.substr(0, space);
    const std::string_view rest = Trim(text.substr(space + 1));
    if (rtsp.auth == "basic") {
        if (!SameText(scheme, "Basic")) return std::nullopt;
        const auto decoded = platform::Base64Decode(rest);
        if (!decoded) return std::nullopt;
        // Split at the first colon, so a password may hold colons itself: "bob:a:b" is the user
        // bob with the password "a:b".
        const size_t colon = decoded->find(':');
        if (colon == std::string::npos) return std::nullopt;
        const std::string name = decoded->substr(0, colon);
        const auto password = password_of(name);
        if (!password || *password != decoded->substr(colon + 1)) return std::nullopt;
        return name;
    }
    if (!SameText(scheme, "Digest")) return std::nullopt;
    // Not const because operator[] adds an empty text for a missing key; a missing realm, nonce or
    // uri then fails its comparison without a check of its own.
    auto params = DigestParams(rest);
    const std::string name = params["username"];
    const auto password = password_of(name);
    // The digest's uri must be the request's URI character for character, so an answer computed
    // for one URI is refused on another.
    if (!password || params["realm"] != kRealm || params["nonce"] != Nonce(device) ||
        params["uri"] != request.uri)
        return std::nullopt;
    // The password enters only through this hash, and the method through ha2, so a response made
    // for DESCRIBE does not fit a SETUP.
    const std::string ha1 = Md5Hex(name + ":" + kRealm + ":" + *password);
    const std::string ha2 = Md5Hex(request.method + ":" + params["uri"]);
    // The client's own header decides the form: with qop, its counter, its cnonce and the qop text
    // are hashed in too; without, just the nonce. Challenge offers no qop, so the short form is
    // the expected one.
    const std::string expected =
        params.count("qop") != 0 ? Md5Hex(ha1 + ":" + params["nonce"] + ":" + params["nc"] + ":" +
                                          params["cnonce"] + ":" + params["qop"] + ":" + ha2)
                                 : Md5Hex(ha1 + ":" + params["nonce"] + ":" + ha2);
    // Compared without regard to case, because Md5Hex writes lowercase and a client may send
    // uppercase hex.
    if (!SameText(params["response"], expected)) return std::nullopt;
    return name;
}

// Reads the session id and sets `ours` only if it is known and belongs to this device. The id is
// returned even when it is unknown, so callers must look at `ours` before using it.
std::string RtspDevices::SessionOf(const Device& device, const RtspRequest& request,
                                   bool& ours) const {
    const auto header = request.Header("Session");
    std::string session;
    // Drops what follows a semicolon, as in "ID;timeout=60", the form in which the answers here
    // send it.
    if (header) session = std::string(Trim(header->substr(0, header->find(';'))));
    const auto owner = m_sessions.find(session);
    ours = owner != m_sessions.end() && owner->second.device == device.state.id;
    return session;
}

// Serves cameras and recorders. An empty `session` asks for a new one, and media_ok false refuses
// the request with 461 like a bad transport; on refusal no session is made and the answer's media
// field stays unset.
RtspAnswer RtspDevices::Setup(const Device& device, const RtspRequest& request,
                              const std::string& user, std::string session, bool media_ok) {
    const std::string cseq(request.Header("CSeq").value_or(""));
    // Interleaved on this connection only: no UDP ports are ever opened.
    const std::string transport(request.Header("Transport").value_or(""));
    // Reads the first channel number after "interleaved=", which is 12 characters long, up to "-"
    // or ";": "interleaved=2-3" gives 2. If neither follows, the subtraction still leaves a huge
    // count and substr stops at the end. Without the field the pair 0-1 is used. The limit is 254
    // because the next number, for RTCP, must still fit in a byte.
    const size_t at = transport.find("interleaved=");
    const auto first = at == std::string::npos
                           ? std::optional<long long>(0)
                           : Number(std::string_view(transport).substr(
                                        at + 12, transport.find_first_of("-;", at) - at - 12),
                                    0, 254);
    if (transport.find("RTP/AVP/TCP") == std::string::npos || !first || !media_ok)
        return Finish(Head(461, cseq));
    // Made only now, after the transport was accepted, so refused requests do not fill the table.
    if (session.empty()) session = NewSession(device, user);
    const int rtp = static_cast<int>(*first);
    std::string head = Head(200, cseq);
    head += "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(rtp) + "-" +
            std::to_string(rtp + 1) + "\r\n";
    head += "Session: " + session + ";timeout=60\r\n";
    RtspAnswer answer = Finish(std::move(head));
    answer.media = MediaStep::kSetup;
    answer.interleaved = static_cast<uint8_t>(rtp);
    return answer;
}

// The order of the checks decides which error a client sees: a device that is down or silent
// first, then a missing CSeq, then the method, the login, the path and last the session. OPTIONS
// and the 405 for a wrong method need no login, while a 404 is told only to those who logged in.
RtspAnswer RtspDevices::Answer(size_t index, const RtspRequest& request) {
    if (index >= m_simulator.Devices().size() ||
        m_simulator.IsDown(index)) {  // a rebooting device drops the connection
        RtspAnswer answer;
        answer.close = true;
        return answer;
    }
    Device& device = m_simulator.Devices()[index];
    // Before any parsing of the request, so a silent device does not answer even a malformed one.
    if (Resolve(device.faults, m_simulator.Options().faults).silent == Silence::kAll) {
        RtspAnswer answer;
        answer.silent = true;
        return answer;
    }
    if (device.state.recorder) return AnswerRecorder(device, request);
    const std::string cseq(request.Header("CSeq").value_or(""));
    if (cseq.empty()) return Finish(Head(400, {}));
    const std::string path = RtspPath(request.uri);
    const auto channels = ChannelNames(device.state);
    auto is_channel = [&](std::string_view name) {
        return std::any_of(channels.begin(), channels.end(),
                           [&](const std::string& channel) { return name == channel; });
    };
    const bool media_method =
        request.method == "SETUP" || request.method == "PLAY" || request.method == "TEARDOWN";
    // A track's URL is its channel's with the track's control after it.
    const std::string channel = path.size() > 1 ? path.substr(1, path.find('/', 1) - 1) : "";
    // The media methods accept whatever follows the channel name, since it names a track, while
    // the others want the bare channel. PLAY and TEARDOWN may name the root, but SETUP may not, as
    // it needs a channel.
    const bool known_path =
        media_method ? (is_channel(channel) || (path == "/" && request.method != "SETUP"))
                     : (path == "/" || (path.size() > 1 && is_channel(path.substr(1))));
    // With video off the three media methods are missing from the list, and known_method below
    // refuses them with 405; the two must agree.
    const char* methods = m_video ? "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER, "
                                    "SET_PARAMETER"
                                  : "OPTIONS, DESCRIBE, GET_PARAMETER, SET_PARAMETER";

    if (request.method == "OPTIONS") {
        std::string head = Head(200, cseq);
        head += std::string("Public: ") + methods + "\r\n";
        return Finish(std::move(head));
    }
    const bool known_method = request.method == "DESCRIBE" || request.method == "GET_PARAMETER" ||
                              request.method == "SET_PARAMETER" || (m_video && media_method);
    if (!known_method) {
        std::string head = Head(405, cseq);
        head += std::string("Allow: ") + methods + "\r\n";
        return Finish(std::move(head));
    }
    const auto user = LoginUser(device, request);
    // Challenge goes inside the header block, so it is appended before Finish closes it.
    if (!user) return Finish(Head(401, cseq) + Challenge(device));
    if (!known_path) return Finish(Head(404, cseq));

    bool session_ok = false;
    std::string session = SessionOf(device, request, session_ok);

    if (request.method == "DESCRIBE") {
        // A known session is kept, so repeated DESCRIBEs with it do not fill the table.
        if (!session_ok) session = NewSession(device, *user);
        std::string sdp = "v=0\r\no=- 1 1 IN IP4 " +
                          (device.state.ip.empty() ? device.state.wifi_ip : device.state.ip) +
                          "\r\ns=" + device.state.name + "\r\nt=0 0\r\na=control:*\r\n";
        for (const auto& name : channels) {
            // The root lists every channel, a channel path only itself.
            if (path != "/" && path != "/" + name) continue;
            const ClipProfile profile = ChannelProfile(device.state, name);
            // The device's root only names the codecs: a login encodes no clip.
            const auto clip = m_video && path != "/" ? SharedTestClip(profile) : nullptr;
            if (clip)
                sdp += SdpVideo(*clip, name);
            else
                sdp += std::string("m=video 0 RTP/AVP 96\r\na=rtpmap:96 ") +
                       (profile.codec == VideoCodec::kH264 ? "H264" : "H265") +
                       "/90000\r\na=control:" + name + "\r\n";
            if (device.state.rtsp.audio != "none")
                sdp += SdpAudio(name + "/audio", device.state.rtsp.audio == "pcma");
        }
        std::string head = Head(200, cseq);
        head += "Session: " + session + ";timeout=60\r\n";
        // The closing slash makes a client append a track's control name and not replace the last
        // segment. back() is valid because ParseRtspRequest refuses an empty URI.
        head += "Content-Base: " + request.uri + (request.uri.back() == '/' ? "" : "/") + "\r\n";
        return Finish(std::move(head), "application/sdp", sdp);
    }
    if (request.method == "SETUP") {
        // "/ch1/audio" from the root and "/ch1/ch1/audio" from a channel's base both end this way.
        // The length must exceed 6, so a channel that is itself called "audio" is still video.
        const bool audio = path.size() > 6 && path.substr(path.size() - 6) == "/audio";
        if (audio && device.state.rtsp.audio == "none") return Finish(Head(404, cseq));
        const ClipProfile profile = ChannelProfile(device.state, channel);
        // A session that is unknown or another device's is passed as empty, so the client gets a
        // new one. Audio is tested first, so setting it up needs no video clip.
        RtspAnswer answer = Setup(device, request, *user, session_ok ? session : std::string(),
                                  audio || SharedTestClip(profile) != nullptr);
        answer.channel = channel;
        answer.audio = audio;
        answer.alaw = audio && device.state.rtsp.audio == "pcma";
        answer.profile = profile;
        return answer;
    }
    // Everything below needs a session from an earlier DESCRIBE or SETUP on this device.
    if (!session_ok) return Finish(Head(454, cseq));
    std::string head = Head(200, cseq) + "Session: " + session + ";timeout=60\r\n";
    if (request.method == "PLAY" || request.method == "TEARDOWN")
        return PlayOrTeardown(request, std::move(head));
    if (request.method == "GET_PARAMETER")
        return GetParameter(device, path, request, std::move(head));
    return SetParameter(device, request, std::move(head));
}

// Each body line is a group name without a value, and the groups' values are answered in the order
// asked. An empty body is answered with 200 and no body. `head` is the open 200 head; the error
// answers start a head of their own and so carry no session.
RtspAnswer RtspDevices::GetParameter(Device& device, const std::string& path,
                                     const RtspRequest& request, std::string head) {
    const DeviceState& state = device.state;
    const RtspState& rtsp = state.rtsp;
    std::string body;
    auto add = [&body](const std::string& name, const std::string& value) {
        body += name + ": " + value + "\r\n";
    };
    const auto lines = ParseParameterLines(request.body);
    // A poll of the alarm channel: answered at once when alarms from that number on are
    // kept, else held (see RtspServer) until one is raised or kAlarmHoldMs have passed.
    if (lines.size() == 1 && SameText(lines[0].first, "alarms.from")) {
        // Alarm numbers count from 1, so 0 is refused.
        const auto from = Number(lines[0].second, 1, INT64_MAX);
        if (!from) return Finish(Head(400, request.Header("CSeq").value_or("")));
        const auto number = static_cast<uint64_t>(*from);
        if (HasAlarmsFrom(device, number)) return Finish(FinishAlarmPoll(device, head, number));
        // A held poll: the text is only the open head, without length or blank line, and a nonzero
        // alarm_from marks it. FinishAlarmPoll has to complete it before it is sent.
        RtspAnswer answer;
        answer.text = std::move(head);
        answer.alarm_from = number;
        return answer;
    }
    for (const auto& [group, value] : lines) {
        // A value here would mean setting something, which is SET_PARAMETER's task.
        if (!value.empty()) return Finish(Head(400, request.Header("CSeq").value_or("")));
        if (SameText(group, "alarms")) {
            // A device that has raised no alarm has no log yet, and its first number will be 1.
            const auto it = m_alarms.find(state.id);
            add("alarms.next", std::to_string(it == m_alarms.end() ? 1 : it->second.next));
        } else if (SameText(group, "channels") && path == "/") {
            const auto names = ChannelNames(state);
            add("channels.count", std::to_string(names.size()));
            for (const auto& name : names) add("channels.name", name);
        } else if (SameText(group, "ports")) {
            add("ports.upgrade", std::to_string(rtsp.upgrade_port));
            add("ports.rtsp", std::to_string(state.rtsp_port));
            add("ports.web", std::to_string(state.web_port));
        } else if (SameText(group, "color")) {
            add("color.brightness", std::to_string(rtsp.brightness));
            add("color.contrast", std::to_string(rtsp.contrast));
            add("color.saturation", std::to_string(rtsp.saturation));
            add("color.hue", std::to_string(rtsp.hue));
            add("color.sharpness", std::to_string(rtsp.sharpness));
        } else {
            return Finish(Head(451, request.Header("CSeq").value_or("")));
        }
    }
    return Finish(std::move(head), body.empty() ? "" : "text/parameters", body);
}

// Numbers rise by one per device and are not reused when old alarms are dropped, so a client can
// ask from the last "alarms.next" it saw.
uint64_t RtspDevices::RaiseAlarm(const Device& device, int type, std::string text) {
    AlarmLog& log = m_alarms[device.state.id];
    const uint64_t number = log.next++;
    log.kept.push_back({number, type, std::move(text)});
    // The oldest alarm goes first, so the log stays in rising order, which HasAlarmsFrom relies
    // on.
    if (log.kept.size() > kAlarmsKept) log.kept.pop_front();
    return number;
}

// Looking at the newest alarm is enough because the numbers rise: if it is below `from`, so are
// all the others.
bool RtspDevices::HasAlarmsFrom(const Device& device, uint64_t from) const {
    const auto it = m_alarms.find(device.state.id);
    return it != m_alarms.end() && !it->second.kept.empty() &&
           it->second.kept.back().number >= from;
}

// Completes an open 200 head with the kept alarms from that number on and the number to ask for
// next. With alarms 3 to 6 kept and `from` 5, it lists 5 and 6 and then says 7. If none fit, only
// the "alarms.next" line is sent.
std::string RtspDevices::FinishAlarmPoll(const Device& device, std::string head,
                                         uint64_t from) const {
    std::string body;
    uint64_t next = from;
    if (const auto it = m_alarms.find(device.state.id); it != m_alarms.end()) {
        for (const auto& alarm : it->second.kept) {
            if (alarm.number < from) continue;
            body += "alarms.alarm: " + std::to_string(alarm.number) + " " +
                    std::to_string(alarm.type) + " " + alarm.text + "\r\n";
        }
        // The larger of the two, so a client that asks ahead of the log is not sent back to a
        // lower number.
        next = std::max(from, it->second.next);
    }
    body += "alarms.next: " + std::to_string(next) + "\r\n";
    return Finish(std::move(head), "text/parameters", body).text;
}

// Names are matched without regard to case. A value that does not fit gives 400 and an unknown
// name 451, and in both cases the device stays as it was.
RtspAnswer RtspDevices::SetParameter(Device& device, const RtspRequest& request, std::string head) {
    const std::string cseq(request.Header("CSeq").value_or(""));
    const auto lines = ParseParameterLines(request.body);
    if (lines.empty()) return Finish(Head(400, cseq));
    // All or nothing: the lines change a copy, which replaces the state only when all fit.
    RtspState rtsp = device.state.rtsp;
    // Kept apart from the copy because the clock offset lies outside RtspState; it is applied
    // after all lines passed.
    std::optional<int64_t> clock_seconds;
    for (const auto& [name, value] : lines) {
        std::string key;
        for (const char c : name) key.push_back(Lower(c));
        const std::string_view text = value;  // a structured binding cannot be captured
        auto number = [text](long long min, long long max) { return Number(text, min, max); };
        int* color = key == "color.brightness"   ? &rtsp.brightness
                     : key == "color.contrast"   ? &rtsp.contrast
                     : key == "color.saturation" ? &rtsp.saturation
                     : key == "color.hue"        ? &rtsp.hue
                     : key == "color.sharpness"  ? &rtsp.sharpness
                                                 : nullptr;
        int* sync = key == "timesync.param-a"   ? &rtsp.timesync_a
                    : key == "timesync.param-b" ? &rtsp.timesync_b
                    : key == "timesync.param-c" ? &rtsp.timesync_c
                                                : nullptr;
        std::optional<long long> parsed;
        if (color != nullptr) {
            // Assigns and tests in one step; the value is read only after the test has shown there
            // is one.
            if (!(parsed = number(0, 255))) return Finish(Head(400, cseq));
            *color = static_cast<int>(*parsed);
        } else if (sync != nullptr) {
            if (!(parsed = number(INT32_MIN, INT32_MAX))) return Finish(Head(400, cseq));
            *sync = static_cast<int>(*parsed);
        } else if (key == "clock.seconds" || key == "timesync.seconds") {
            // Both names set the same clock, and if both are sent the later line counts.
            if (!(parsed = number(0, UINT32_MAX))) return Finish(Head(400, cseq));
            clock_seconds = *parsed;
        } else if (key == "timesync.ntp-server") {
            if (value.size() > 31) return Finish(Head(400, cseq));
            rtsp.ntp_server = value;
        } else if (key == "timesync.ntp-port") {
            if (!(parsed = number(1, 65535))) return Finish(Head(400, cseq));
            rtsp.ntp_port = static_cast<int>(*parsed);
        } else if (key.rfind("ptz.", 0) == 0 && PtzField(rtsp, key.substr(4)) != nullptr) {
            // Actions count from 1 in command order; 0 or past the last is no command.
            const bool action = key == "ptz.action";
            if (!(parsed = action ? number(1, 16) : number(INT32_MIN, INT32_MAX)))
                return Finish(Head(400, cseq));
            *PtzField(rtsp, key.substr(4)) = static_cast<int>(*parsed);
        } else if (key.rfind("position3d.", 0) == 0 && key.find('_') == std::string::npos &&
                   Position3DField(rtsp, key.substr(11)) != nullptr) {
            if (!(parsed = number(INT32_MIN, INT32_MAX))) return Finish(Head(400, cseq));
            *Position3DField(rtsp, key.substr(11)) = static_cast<int>(*parsed);
        } else if (key == "talk.enable") {
            if (!(parsed = number(0, 1))) return Finish(Head(400, cseq));
            rtsp.talk_enable = static_cast<int>(*parsed);
        } else if (key == "upgrade.start") {
            if (!(parsed = number(0, 255))) return Finish(Head(400, cseq));
            rtsp.upgrade_start = static_cast<int>(*parsed);
        } else {
            return Finish(Head(451, cseq));
        }
    }
    device.state.rtsp = std::move(rtsp);
    // The offset is the wanted time less the simulator's: at 1000 seconds of wall time a request
    // for 1600 stores 600.
    if (clock_seconds)
        device.state.clock_offset_s = *clock_seconds - m_simulator.Clock().WallSeconds();
    return Finish(std::move(head));
}

// The recorder's counterpart of Answer, which has already dealt with devices that are down or
// silent. The methods are as there but do not depend on m_video, and with a path to a stream the
// parameter methods control its playback, while on "/" they read and write configuration blocks.
RtspAnswer RtspDevices::AnswerRecorder(Device& device, const RtspRequest& request) {
    const std::string cseq(request.Header("CSeq").value_or(""));
    if (cseq.empty()) return Finish(Head(400, {}));
    RecorderState& recorder = *device.state.recorder;
    const char* methods = "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER, SET_PARAMETER";
    if (request.method == "OPTIONS") return Finish(Head(200, cseq) + "Public: " + methods + "\r\n");
    const bool media_method =
        request.method == "SETUP" || request.method == "PLAY" || request.method == "TEARDOWN";
    if (!media_method && request.method != "DESCRIBE" && request.method != "GET_PARAMETER" &&
        request.method != "SET_PARAMETER")
        return Finish(Head(405, cseq) + "Allow: " + methods + "\r\n");
    const auto user = LoginUser(device, request);
    if (!user) {
        // A refused login is refused, not challenged again.
        if (recorder.refuse_login) return Finish(Head(403, cseq));
        return Finish(Head(401, cseq) + Challenge(device));
    }

    // "/" is the recorder; "/MEDIA/KEY" a stream (MEDIA the %-encoded media text, KEY the
    // client's name for it), "/MEDIA/KEY/video" its track.
    const auto segments = PathSegments(RtspPath(request.uri));
    std::string media_text;
    std::optional<MediaText> media;
    std::string key;
    if (!segments.empty()) {
        // Decoded after the split, so a "/" sent as "%2F" inside the media text stays part of it.
        const auto decoded = PercentDecode(segments[0]);
        if (segments.size() < 2 || segments.size() > 3 || !decoded || !UsableKey(segments[1]) ||
            (segments.size() == 3 && segments[2] != "video"))
            return Finish(Head(404, cseq));
        media_text = *decoded;
        media = ParseMediaText(media_text, recorder.channels.size());
        if (!media) return Finish(Head(404, cseq));
        // From here on `media` and `key` are set together; both stay empty for the root.
        key = segments[1];
    } else if (request.method == "SETUP") {
        return Finish(Head(404, cseq));
    }

    bool session_ok = false;
    std::string session = SessionOf(device, request, session_ok);

    if (request.method == "DESCRIBE") {
        if (!session_ok) session = NewSession(device, *user);
        std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + device.state.ip +
                          "\r\ns=" + device.state.name + "\r\nt=0 0\r\na=control:*\r\n";
        // On the root the description holds no track; it serves to log in and get a session.
        if (media) {
            const auto clip = SharedTestClip();
            if (!clip) return Finish(Head(500, cseq));
            sdp += SdpVideo(*clip, "video");
        }
        std::string head = Head(200, cseq);
        head += "Session: " + session + ";timeout=60\r\n";
        head += "Content-Base: " + request.uri + (request.uri.back() == '/' ? "" : "/") + "\r\n";
        return Finish(std::move(head), "application/sdp", sdp);
    }
    if (request.method == "SETUP") {
        RtspAnswer answer = Setup(device, request, *user, session_ok ? session : std::string(),
                                  SharedTestClip() != nullptr);
        answer.channel = media_text;
        // The key is handed out only if the transport was accepted, so a refused SETUP names no
        // playback. StartPlayback needs this key and the media text in `channel`.
        if (media->playback && answer.media == MediaStep::kSetup) answer.playback = key;
        return answer;
    }
    if (!session_ok) return Finish(Head(454, cseq));
    std::string head = Head(200, cseq) + "Session: " + session + ";timeout=60\r\n";
    if (request.method == "PLAY" || request.method == "TEARDOWN")
        return PlayOrTeardown(request, std::move(head));

    const auto lines = ParseParameterLines(request.body);
    // Finds the first line of that name, so a repeated block field counts once, unlike the
    // playback lines below, where the last wins.
    auto field = [&lines](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key_name, value] : lines)
            if (SameText(key_name, name)) return value;
        return std::nullopt;
    };
    const uint32_t now = m_simulator.Clock().TickMs();
    if (media) {
        // Playback control of the stream named by the path.
        Playback* playback = recorder.FindPlayback(key);
        // A recorded stream without a running playback is not found, while a live one exists but
        // has no position or speed to control.
        if (playback == nullptr) return Finish(Head(media->playback ? 404 : 455, cseq));
        if (request.method == "GET_PARAMETER") {
            char position[64];
            // to_chars writes "." as the decimal point whatever the locale is; three decimals give
            // milliseconds.
            const auto printed =
                std::to_chars(position, position + sizeof(position), playback->PositionAt(now),
                              std::chars_format::fixed, 3);
            const std::string body = "vod.position: " + std::string(position, printed.ptr) +
                                     "\r\nvod.speed: " + std::to_string(playback->speed) +
                                     "\r\nvod.direction: " + (playback->back ? "back" : "forward") +
                                     "\r\nvod.paused: " + (playback->paused ? "1" : "0") + "\r\n";
            return Finish(std::move(head), "text/parameters", body);
        }
        if (lines.empty()) return Finish(Head(400, cseq));
        // The lines change a copy that replaces the playback only when all fit. Rebase comes
        // first, so time already played counts at the old rate: 10 s at normal speed and then 5 s
        // at code 2 (x4) give 10 + 5 * 4 = 30, not 60.
        Playback changed = *playback;
        changed.Rebase(now);
        for (const auto& [name, value] : lines) {
            std::string lower;
            for (const char c : name) lower.push_back(Lower(c));
            // Each of the two names sets speed and direction together, so "vod.speed" also ends
            // playing backwards.
            if (lower == "vod.speed" || lower == "vod.back-speed") {
                const auto code = Number(value, 0, 10);
                if (!code) return Finish(Head(400, cseq));
                changed.speed = static_cast<int>(*code);
                changed.back = lower == "vod.back-speed";
            } else if (lower == "vod.pause") {
                const auto pause = Number(value, 0, 1);
                if (!pause) return Finish(Head(400, cseq));
                // Leaves the speed alone, so playback goes on at the same code after the pause.
                changed.paused = *pause != 0;
            } else if (lower == "vod.position") {
                double seconds = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), seconds);
                // Written as !(seconds >= 0) so that NaN, which from_chars can read, is refused
                // too; infinity fails the upper limit.
                if (error != std::errc() || end != value.data() + value.size() || !(seconds >= 0) ||
                    seconds > 1e9)
                    return Finish(Head(400, cseq));
                // The anchor was already moved to now, so the new position counts from this
                // moment.
                changed.base_s = seconds;
            } else {
                return Finish(Head(451, cseq));
            }
        }
        *playback = changed;
        return Finish(std::move(head));
    }

    // Configuration blocks of the recorder.
    const auto number_text = field("nvr.block");
    const auto number = number_text ? BlockNumber(*number_text) : std::nullopt;
    // A missing name and an unreadable number end alike, for reads and writes both.
    if (!number) return Finish(Head(400, cseq));
    if (request.method == "GET_PARAMETER") {
        const auto input = platform::Base64Decode(field("nvr.input").value_or(""));
        // At most 1048576 bytes. The size is required: a missing line becomes an empty text, which
        // Number refuses.
        const auto size = Number(field("nvr.size").value_or(""), 0, 1 << 20);
        if (!input || !size) return Finish(Head(400, cseq));
        // Noted after the request was found well formed but before the block is looked up, so a
        // read with a bad size is not counted and a refused one is.
        recorder.reads = {*number, static_cast<size_t>(*size), *input, recorder.reads.count + 1};
        std::string data;
        const int status =
            RecorderGet(recorder, *user, *number, *input, static_cast<size_t>(*size), data);
        // An error starts a new head, so it carries neither the session nor any data.
        if (status != 200) return Finish(Head(status, cseq));
        const std::string body = "nvr.block: " + Hex32(*number) +
                                 "\r\nnvr.length: " + std::to_string(data.size()) +
                                 "\r\nnvr.data: " + platform::Base64Encode(data) + "\r\n";
        return Finish(std::move(head), "text/parameters", body);
    }
    const auto data = platform::Base64Decode(field("nvr.data").value_or(""));
    if (!data) return Finish(Head(400, cseq));
    // Noted before RecorderSet decides, so a refused write shows here although it changed nothing.
    recorder.writes = {*number, data->size(), {}, recorder.writes.count + 1};
    const int status = RecorderSet(recorder, *user, *number, *data);
    if (status != 200) return Finish(Head(status, cseq));
    return Finish(std::move(head));
}

// Takes the key and the media text that the SETUP answer carried. It starts at position 0 with
// normal speed, forward, counted from now; a bad index, an empty key, a camera or a text that does
// not parse is ignored without an error.
void RtspDevices::StartPlayback(size_t index, const std::string& key, const std::string& text) {
    if (index >= m_simulator.Devices().size()) return;
    auto& recorder = m_simulator.Devices()[index].state.recorder;
    if (!recorder || key.empty()) return;
    const auto media = ParseMediaText(text, recorder->channels.size());
    if (!media) return;
    // Removes an earlier playback with this key first, so FindPlayback has at most one to find. It
    // comes after the checks, so a text that does not parse leaves the running one alone.
    EndPlayback(index, key);
    Playback playback;
    playback.key = key;
    playback.media = text;
    playback.channel = media->channel;
    playback.start = media->start;
    playback.anchor_tick = m_simulator.Clock().TickMs();
    recorder->playbacks.push_back(std::move(playback));
}

// Ending a playback that does not exist changes nothing, so it may be called more than once for a
// key.
void RtspDevices::EndPlayback(size_t index, const std::string& key) {
    if (index >= m_simulator.Devices().size()) return;
    auto& recorder = m_simulator.Devices()[index].state.recorder;
    if (!recorder) return;
    std::erase_if(recorder->playbacks, [&](const Playback& p) { return p.key == key; });
}

// Recorded seconds per second of playback: 0 while paused and negative backwards, so a caller must
// not divide by it unchecked. A camera or a key without a playback gets 1.0, normal speed.
double RtspDevices::PlaybackRate(size_t index, const std::string& key) {
    if (index >= m_simulator.Devices().size()) return 1.0;
    auto& recorder = m_simulator.Devices()[index].state.recorder;
    Playback* playback = recorder ? recorder->FindPlayback(key) : nullptr;
    return playback != nullptr ? playback->Rate() : 1.0;
}

}  // namespace camsim
