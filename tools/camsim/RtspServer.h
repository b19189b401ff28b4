#pragma once
// The RTSP control service's sockets: a TCP listener for every RTSP port the fleet uses,
// and the connections on them, all on the server's reactor. A connection belongs to the
// device whose address (and port) the client connected to.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/platform/Reactor.h"
#include "common/platform/Socket.h"
#include "tools/camsim/RtspDevice.h"
#include "tools/camsim/RtspMedia.h"

namespace camsim {

class RtspServer {
public:
    RtspServer(platform::Reactor& reactor, Simulator& simulator, uint64_t seed);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    // Listens on every RTSP port of the fleet not listened on yet (after devices came or
    // changed their port too). The error names the first port that could not be opened.
    std::string Listen(uint32_t bind_address);
    void Close();

    size_t Connections() const { return m_connections.size(); }
    // Drops the connections that stream the device's video; how many there were.
    size_t CutStreams(size_t device);
    // Stops (or resumes) sending the device's video, connections kept; how many streams.
    size_t StallStreams(size_t device, bool stall);
    // Raises an alarm on the device; how many waiting polls it answered.
    size_t RaiseAlarm(size_t device, int type, const std::string& text);

private:
    struct Stream {
        uint64_t id = 0;
        std::string channel;
        std::string playback;  // a recorder's playback: its key, which paces the stream
        bool playing = false;
        bool wait_key = false;    // frames were skipped: resume at a key frame
        uint64_t frames = 0;      // sent since PLAY
        uint64_t clip_start = 0;  // the clip's frame the stream joined at
        uint32_t timestamp_base = 0;
        platform::Reactor::Clock::time_point start;
        ClipProfile profile;
        std::unique_ptr<RtpPacketizer> rtp;    // video, once its track is set up
        std::unique_ptr<RtpPacketizer> audio;  // audio, once its track is set up
        bool alaw = false;                     // its G.711 is A-law
    };
    struct Connection {
        platform::TcpSocket socket;
        std::optional<size_t> device;
        uint32_t local = 0;
        uint16_t port = 0;
        std::string in;
        std::string out;
        bool close_after_send = false;
        std::optional<Stream> stream;
        // An alarm poll held open: later requests wait behind it.
        struct Poll {
            uint64_t id = 0;
            uint64_t from = 0;
            std::string head;
        };
        std::optional<Poll> poll;
    };
    static constexpr size_t kMaxConnections = 512;
    // A client that reads slower than the stream comes loses frames, not camsim memory.
    static constexpr size_t kMaxQueuedBytes = 1 << 20;
    static constexpr uint32_t kPausedPollMs = 50;
    static constexpr uint32_t kMinFrameGapMs = 2;

    void OnAccept(uint16_t port);
    void OnReadable(int fd);
    // Answers the requests buffered on the connection; false when it was dropped.
    bool Serve(int fd);
    void FinishPoll(int fd, uint64_t poll);
    void OnWritable(int fd);
    void Drop(int fd);
    void EndStream(Connection& connection);
    void Flush(Connection& connection);
    void Media(Connection& connection, RtspAnswer& answer, const RtspRequest& request);
    void SendFrame(int fd, uint64_t stream);

    platform::Reactor& m_reactor;
    Simulator& m_simulator;
    RtspDevices m_devices;
    std::map<uint16_t, platform::TcpSocket> m_listeners;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    uint64_t m_nextStream = 0;
    // The devices' live clips run from here: a stream joins the picture where it is,
    // mostly between key frames, as a camera's does.
    platform::Reactor::Clock::time_point m_epoch = platform::Reactor::Clock::now();
    uint64_t m_nextPoll = 0;
    std::set<size_t> m_stalled;  // devices whose streams send nothing
};

}  // namespace camsim
