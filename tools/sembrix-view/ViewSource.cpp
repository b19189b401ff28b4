#include "tools/sembrix-view/ViewSource.h"

#include <charconv>
#include <vector>

namespace sembrixview {

namespace {

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

bool ParseNumber(std::string_view text, int low, int high, int& out) {
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

}  // namespace

std::string ViewSource::Describe() const {
    std::string text = user.empty() ? address : user + "@" + address;
    text += ":" + std::to_string(port);
    if (IsRecorder()) {
        text += "/" + std::to_string(recorder_channel);
        if (level == 1) text += "/sub";
        if (playback) text += "/playback";
    } else if (!channel.empty()) {
        text += "/" + channel;
    }
    return text;
}

std::string CheckViewSource(const ViewSource& source) {
    if (source.address.empty()) return "no address";
    if (source.address.size() > ViewSource::kMaxField)
        return "the address is longer than 31 characters";
    for (const char c : source.address) {
        if (!IsHostChar(c))
            return "the address \"" + source.address + "\" is no host name or IPv4 address";
    }
    if (source.port < 1 || source.port > 65535) return "the port is not between 1 and 65535";
    if (source.user.size() > ViewSource::kMaxField)
        return "the user name is longer than 31 characters";
    if (source.password.size() > ViewSource::kMaxField)
        return "the password is longer than 31 characters";
    if (HasControl(source.user) || HasControl(source.password))
        return "the user name or password holds a control character";
    if (source.name.size() > ViewSource::kMaxName) return "the name is longer than 95 characters";
    if (HasControl(source.name) || HasControl(source.channel))
        return "the name or channel holds a control character";
    if (source.IsRecorder()) {
        if (source.recorder_channel < 0 ||
            source.recorder_channel > ViewSource::kMaxRecorderChannel)
            return "the recorder channel is not between 0 and 255";
        if (source.level != 0 && source.level != 1)
            return "the stream level is neither main nor sub";
    } else if (source.playback) {
        return "only a recorder channel plays back recorded video";
    }
    return {};
}

SourceResult ParseViewSource(std::string_view text, ViewSource::Kind kind) {
    auto fail = [&](const std::string& why) {
        return SourceResult{std::nullopt, "\"" + std::string(text) + "\": " + why};
    };
    ViewSource source;
    source.kind = kind;
    source.port =
        kind == ViewSource::Kind::kRecorder ? ViewSource::kRecorderPort : ViewSource::kCameraPort;
    std::string_view rest = text;
    // The last "@" ends the login, so a password may hold one.
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = rest.substr(0, at);
        rest.remove_prefix(at + 1);
        const size_t colon = login.find(':');
        const auto user = Unescape(login.substr(0, colon));
        if (!user) return fail("a bad %XX escape in the user name");
        source.user = *user;
        if (colon != std::string_view::npos) {
            const auto password = Unescape(login.substr(colon + 1));
            if (!password) return fail("a bad %XX escape in the password");
            source.password = *password;
            source.has_password = true;
        }
    }
    std::string_view path;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        path = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        if (!ParseNumber(rest.substr(colon + 1), 1, 65535, source.port))
            return fail("the port is not a number between 1 and 65535");
        rest = rest.substr(0, colon);
    }
    source.address = std::string(rest);

    if (kind == ViewSource::Kind::kRecorder) {
        const std::vector<std::string_view> pieces = Split(path, '/');
        if (path.empty() ||
            !ParseNumber(pieces[0], 0, ViewSource::kMaxRecorderChannel, source.recorder_channel))
            return fail("a recorder view needs its channel number (0 to 255) after a \"/\"");
        for (size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == "sub") {
                source.level = 1;
            } else if (pieces[i] == "main") {
                source.level = 0;
            } else if (pieces[i] == "playback") {
                source.playback = true;
            } else {
                return fail("\"" + std::string(pieces[i]) + "\" is none of sub, main and playback");
            }
        }
    } else {
        source.channel = std::string(path);
    }
    if (const std::string why = CheckViewSource(source); !why.empty()) return fail(why);
    return SourceResult{source, {}};
}

}  // namespace sembrixview
