#pragma once
// What one view of the viewer shows: a camera channel, or a recorder channel live or played
// back. Written on the command line as
//
//   [user[:password]@]address[:port][/channel]        a camera (channel: its stream name)
//   [user[:password]@]address[:port]/N[/sub][/playback]   a recorder's channel N
//
// with %XX escapes in the user and password. Toolkit-free, so the checks are tested alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sembrixview {

struct ViewSource {
    enum class Kind : uint8_t { kCamera, kRecorder };

    static constexpr int kCameraPort = 554;
    static constexpr int kRecorderPort = 554;
    // The library's device record holds 31 characters of each text.
    static constexpr size_t kMaxField = 31;
    static constexpr size_t kMaxName = 95;
    static constexpr int kMaxRecorderChannel = 255;

    Kind kind = Kind::kCamera;
    std::string name;  // goes into record folder names
    std::string address;
    int port = kCameraPort;
    std::string user = "admin";
    std::string password;
    bool has_password = false;  // a password was given (it may be empty)
    std::string channel;        // camera stream name; empty: the device's first
    int recorder_channel = 0;
    int level = 0;          // recorder stream level: 0 main, 1 sub
    bool playback = false;  // the recorder's recorded video of the last hour

    bool IsRecorder() const { return kind == Kind::kRecorder; }
    // "admin@192.168.77.10:554/stream1" (never the password).
    std::string Describe() const;

    friend bool operator==(const ViewSource&, const ViewSource&) = default;
};

struct SourceResult {
    std::optional<ViewSource> source;
    std::string error;  // why `text` was refused, for the user
};

SourceResult ParseViewSource(std::string_view text, ViewSource::Kind kind);

// The checks the parser makes, for a source put together field by field (the dialog):
// empty when it is usable.
std::string CheckViewSource(const ViewSource& source);

}  // namespace sembrixview
