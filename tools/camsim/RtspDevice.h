#pragma once
// The device side of the RTSP control service, without sockets: requests in, answers out.
// A login is an authenticated DESCRIBE (Digest or Basic, as the device's "rtsp.auth" says),
// which opens a control session; GET_PARAMETER / SET_PARAMETER on that session read and
// change the device's settings. The body format is in sdk/README.md; this side is written
// from it alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/camsim/RtspMedia.h"
#include "tools/camsim/Simulator.h"

namespace camsim {

struct RtspRequest {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case ignored), or nothing.
    std::optional<std::string_view> Header(std::string_view name) const;
};

enum class RtspParse { kNeedMore, kComplete, kBad };

// Limits of one request: a header block and a body larger than these are refused.
constexpr size_t kRtspMaxHeaderBytes = 16 * 1024;
constexpr size_t kRtspMaxBodyBytes = 64 * 1024;

// Takes one complete request from the front of `buffer` (removing it), or says that more
// bytes are needed or that the bytes are no request.
RtspParse ParseRtspRequest(std::string& buffer, RtspRequest& request);

// The path of a request URI ("rtsp://host:port/a" -> "/a", "*" -> "/"), without a query.
std::string RtspPath(std::string_view uri);

// "name: value" lines of a parameter body, in order.
std::vector<std::pair<std::string, std::string>> ParseParameterLines(std::string_view body);

// Lowercase hex MD5 of `text` (Digest authentication).
std::string Md5Hex(std::string_view text);

// What an answered request asks of the connection's stream.
enum class MediaStep { kNone, kSetup, kPlay, kTeardown };

struct RtspAnswer {
    bool silent = false;  // answer nothing (the device is silenced)
    bool close = false;   // close the connection after the answer (or at once)
    std::string text;
    MediaStep media = MediaStep::kNone;
    std::string channel;      // of a SETUP
    bool audio = false;       // a SETUP of the channel's audio track
    bool alaw = false;        // that track is G.711 A-law, not mu-law
    ClipProfile profile;      // the channel's video, for a SETUP
    uint8_t interleaved = 0;  // the RTP channel of a SETUP
    std::string playback;     // of a recorder's SETUP of recorded video: the stream key
    // An alarm poll with nothing to report yet: `text` is the answer's head, finished by
    // FinishAlarmPoll once an alarm from this number on is raised or the hold is over.
    std::optional<uint64_t> alarm_from;
};

// The video of a device's channel (named in its `mode`).
ClipProfile ChannelProfile(const DeviceState& state, std::string_view channel);

// How long a device holds an alarm poll that has nothing to report.
constexpr uint32_t kAlarmHoldMs = 10000;

class RtspDevices {
public:
    RtspDevices(Simulator& simulator, uint64_t seed);

    // The device that a connection to local address:port talks to: one with that address
    // (wired or Wi-Fi) and RTSP port, else the only device of the fleet on that port.
    std::optional<size_t> DeviceFor(uint32_t local_address, uint16_t port);

    RtspAnswer Answer(size_t device, const RtspRequest& request);

    // DESCRIBE describes the test clip (encoded on first use) and SETUP / PLAY / TEARDOWN
    // are served; without it the description names the codec only.
    void EnableVideo(bool on) { m_video = on; }

    // A recorder's playback runs while its stream plays; its rate paces the stream (0:
    // paused). Unknown devices or keys are ignored.
    void StartPlayback(size_t device, const std::string& key, const std::string& media);
    void EndPlayback(size_t device, const std::string& key);
    double PlaybackRate(size_t device, const std::string& key);
    // Raises an alarm on the device's alarm channel; its sequence number.
    uint64_t RaiseAlarm(const Device& device, int type, std::string text);
    // The complete answer to a held poll: the alarms from `from` on (none at the hold's end).
    std::string FinishAlarmPoll(const Device& device, std::string head, uint64_t from) const;
    bool HasAlarmsFrom(const Device& device, uint64_t from) const;

    // The nonce Digest challenges of this device carry.
    std::string Nonce(const Device& device) const;

private:
    // The user a request proves to be, or nothing.
    std::optional<std::string> LoginUser(const Device& device, const RtspRequest& request) const;
    std::string Challenge(const Device& device) const;
    std::string NewSession(const Device& device, const std::string& user);
    RtspAnswer AnswerRecorder(Device& device, const RtspRequest& request);
    // The request's session; `ours` tells whether this device opened it.
    std::string SessionOf(const Device& device, const RtspRequest& request, bool& ours) const;
    // A SETUP's answer (461 for a transport other than interleaved TCP, or without
    // `media_ok`); a new session for `user` when `session` is empty.
    RtspAnswer Setup(const Device& device, const RtspRequest& request, const std::string& user,
                     std::string session, bool media_ok);
    RtspAnswer GetParameter(Device& device, const std::string& path, const RtspRequest& request,
                            std::string head);
    RtspAnswer SetParameter(Device& device, const RtspRequest& request, std::string head);

    Simulator& m_simulator;
    uint64_t m_secret;
    uint64_t m_nextSession = 0;
    bool m_video = false;
    struct Session {
        std::string device;  // its ID
        std::string user;
    };
    std::map<std::string, Session, std::less<>> m_sessions;
    struct AlarmLog {
        struct Alarm {
            uint64_t number;
            int type;
            std::string text;
        };
        uint64_t next = 1;
        std::deque<Alarm> kept;  // the newest kAlarmsKept
    };
    static constexpr size_t kAlarmsKept = 16;
    std::map<std::string, AlarmLog, std::less<>> m_alarms;  // by device ID
};

}  // namespace camsim
