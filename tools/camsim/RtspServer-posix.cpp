/*
 * Serves RTSP over TCP on the reactor: accepts connections, ties each to the device at the address
 * and port it reached, answers requests and sends media on the same socket. Bytes read go into the
 * connection's in buffer, Serve turns them into answers in out, and Flush sends out as far as the
 * socket takes it. Playing streams run on timers: each SendFrame queues one frame behind the
 * answers and schedules its successor. Held alarm polls stop Serve until a timer or a raised alarm
 * finishes them. Drop and Flush can destroy the connection, so callers must not touch a reference
 * to it afterwards.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "common/debuglog/DebugLog.h"
#include "tools/camsim/RtspServer.h"

namespace camsim {

// Opens no socket: nothing is accepted until Listen is called.
RtspServer::RtspServer(platform::Reactor& reactor, Simulator& simulator, uint64_t seed)
    : m_reactor(reactor), m_simulator(simulator), m_devices(simulator, seed) {
    m_devices.EnableVideo(true);
}

// The reactor's watches capture this, so they have to be removed before the members go.
RtspServer::~RtspServer() {
    Close();
}

// Can be called again when the fleet changes: ports already in m_listeners are skipped. On an
// error the ports opened so far stay open, and a retry goes on from there. Ports that no device
// uses any more are not closed here.
std::string RtspServer::Listen(uint32_t bind_address) {
    // A set, because many devices may share one port and it can be bound just once.
    std::set<uint16_t> ports;
    for (const auto& device : m_simulator.Devices())
        ports.insert(static_cast<uint16_t>(device.state.rtsp_port));
    for (const uint16_t port : ports) {
        if (m_listeners.count(port) != 0) continue;
        auto socket = platform::TcpSocket::Open();
        if (!socket.Valid() || !socket.SetReuseAddress(true) ||
            !socket.Bind({bind_address, port}) || !socket.Listen(64)) {
            return "cannot listen for RTSP on port " + std::to_string(port) + ": " +
                   std::strerror(platform::LastSocketError());
        }
        // Read before the move, after which the map's entry owns the socket.
        const int fd = socket.Fd();
        m_listeners.emplace(port, std::move(socket));
        m_reactor.Watch(fd, POLLIN, [this, port](short) { OnAccept(port); });
    }
    return {};
}

void RtspServer::Close() {
    // Entries are not erased in the loop, which keeps the iteration valid; the clear below
    // destroys them together.
    for (auto& [fd, connection] : m_connections) {
        m_reactor.Unwatch(fd);
        EndStream(*connection);
    }
    m_connections.clear();
    for (auto& [port, socket] : m_listeners) m_reactor.Unwatch(socket.Fd());
    m_listeners.clear();
}

void RtspServer::OnAccept(uint16_t port) {
    platform::TcpSocket socket = m_listeners.at(port).Accept();
    if (!socket.Valid()) return;
    // The limit counts connections over all ports and devices.
    if (m_connections.size() >= kMaxConnections) return;  // closed as it goes
    auto connection = std::make_unique<Connection>();
    const auto local = socket.LocalEndpoint();
    connection->local = local ? local->address : 0;
    connection->port = port;
    // The local address tells apart devices that share a port, so it is kept for the later lookups
    // in Serve and SendFrame.
    connection->device = m_devices.DeviceFor(connection->local, port);
    if (!connection->device) return;  // no device there: the connection is closed
    socket.SetNoDelay(true);
    const int fd = socket.Fd();
    connection->socket = std::move(socket);
    m_connections.emplace(fd, std::move(connection));
    // OnWritable may drop the connection; OnReadable looks the fd up again and then does nothing.
    // Hang-ups and errors go to OnReadable too, where recv reports them.
    m_reactor.Watch(fd, POLLIN, [this, fd](short revents) {
        if (revents & POLLOUT) OnWritable(fd);
        if (revents & (POLLIN | POLLHUP | POLLERR)) OnReadable(fd);
    });
}

void RtspServer::OnReadable(int fd) {
    const auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    Connection& connection = *it->second;
    char buffer[16384];
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    // Zero means the client closed its side. The errno values excluded here only mean that there
    // is nothing to read yet, and the next check returns for them.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Drop(fd);
        return;
    }
    if (n < 0) return;
    // Tested before the append, so the buffer can pass the limit by up to one read of 16384 bytes.
    if (connection.in.size() > kRtspMaxHeaderBytes + kRtspMaxBodyBytes) {
        Drop(fd);  // a client that piles requests up behind a held poll
        return;
    }
    connection.in.append(buffer, static_cast<size_t>(n));
    // After false the connection is gone and the reference dangles, hence no Flush.
    if (Serve(fd)) Flush(connection);
}

// Works through the buffered bytes until more are needed, a poll is held or the connection is to
// close. Answers are only queued, so the caller flushes. The fd must be in m_connections.
bool RtspServer::Serve(int fd) {
    Connection& connection = *m_connections.at(fd);
    while (!connection.poll) {
        // Interleaved packets from the client (receiver reports) are read and let go.
        if (!connection.in.empty() && connection.in[0] == '$') {
            if (connection.in.size() < 4) break;
            // The length is big-endian and leaves out the 4-byte header: bytes 0x00 0x34 give 52,
            // so 56 bytes are erased.
            const size_t length =
                (size_t(uint8_t(connection.in[2])) << 8) | uint8_t(connection.in[3]);
            if (connection.in.size() < 4 + length) break;
            connection.in.erase(0, 4 + length);
            continue;
        }
        RtspRequest request;
        const RtspParse parsed = ParseRtspRequest(connection.in, request);
        if (parsed == RtspParse::kNeedMore) break;
        if (parsed == RtspParse::kBad) {
            connection.out += "RTSP/1.0 400 Bad Request\r\n\r\n";
            connection.close_after_send = true;
            connection.in.clear();
            break;
        }
        // The device may have been removed or moved meanwhile.
        const auto device = m_devices.DeviceFor(connection.local, connection.port);
        if (!device || *device != *connection.device) {
            Drop(fd);
            return false;
        }
        RtspAnswer answer = m_devices.Answer(*device, request);
        // Nothing is queued for this request, but those behind it are still handled.
        if (answer.silent) continue;
        if (answer.alarm_from) {
            // The id tells this poll from a later one on the same fd, so an old timer cannot
            // finish the wrong one.
            const uint64_t id = ++m_nextPoll;
            connection.poll = Connection::Poll{id, *answer.alarm_from, std::move(answer.text)};
            m_reactor.After(kAlarmHoldMs, [this, fd, id] { FinishPoll(fd, id); });
            break;
        }
        // Runs before the text is queued, because Media may replace it with a 455 answer.
        if (answer.media != MediaStep::kNone) Media(connection, answer, request);
        connection.out += answer.text;
        if (answer.close) {
            connection.close_after_send = true;
            break;
        }
    }
    return true;
}

// Reached from the hold timer and from RaiseAlarm. Whichever comes first clears the poll; the
// other then finds none, or another id, and returns.
void RtspServer::FinishPoll(int fd, uint64_t id) {
    const auto it = m_connections.find(fd);
    if (it == m_connections.end() || !it->second->poll || it->second->poll->id != id) return;
    Connection& connection = *it->second;
    const size_t index = *connection.device;
    // The poll is taken out and reset first, since Serve below does nothing while one is set.
    Connection::Poll poll = std::move(*connection.poll);
    connection.poll.reset();
    // The fleet may have shrunk while the poll was held, leaving the index past the end.
    if (index >= m_simulator.Devices().size()) {
        Drop(fd);
        return;
    }
    connection.out +=
        m_devices.FinishAlarmPoll(m_simulator.Devices()[index], std::move(poll.head), poll.from);
    // Requests that came in behind the poll are answered now.
    if (Serve(fd)) Flush(connection);
}

size_t RtspServer::RaiseAlarm(size_t device, int type, const std::string& text) {
    if (device >= m_simulator.Devices().size()) return 0;
    m_devices.RaiseAlarm(m_simulator.Devices()[device], type, text);
    // Collected first, because FinishPoll can drop connections and would upset a loop over the
    // map.
    std::vector<std::pair<int, uint64_t>> waiting;
    for (const auto& [fd, connection] : m_connections)
        if (connection->device == device && connection->poll)
            waiting.emplace_back(fd, connection->poll->id);
    for (const auto& [fd, id] : waiting) FinishPoll(fd, id);
    return waiting.size();
}

// Only sets the mark that SendFrame reads at each frame, so streams started later on the device
// are stalled too. The count is of streams playing now, for both stall and resume.
size_t RtspServer::StallStreams(size_t device, bool stall) {
    if (stall)
        m_stalled.insert(device);
    else
        m_stalled.erase(device);
    size_t streams = 0;
    for (const auto& [fd, connection] : m_connections)
        if (connection->device == device && connection->stream && connection->stream->playing)
            ++streams;
    return streams;
}

void RtspServer::OnWritable(int fd) {
    const auto it = m_connections.find(fd);
    if (it != m_connections.end()) Flush(*it->second);
}

// Sends until out is empty or the socket is full; one send may take only part of it. The
// connection may be destroyed on return.
void RtspServer::Flush(Connection& connection) {
    const int fd = connection.socket.Fd();
    while (!connection.out.empty()) {
        const ssize_t n =
            ::send(fd, connection.out.data(), connection.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The rest stays in out, and OnWritable continues here once there is room.
                m_reactor.SetEvents(fd, POLLIN | POLLOUT);
                return;
            }
            Drop(fd);
            return;
        }
        connection.out.erase(0, static_cast<size_t>(n));
    }
    // Reached only with out empty, so the last answer has been handed to the socket before the
    // close.
    if (connection.close_after_send) {
        Drop(fd);
        return;
    }
    m_reactor.SetEvents(fd, POLLIN);
}

// Setup creates or extends the stream, teardown ends it, and any other step starts it playing.
void RtspServer::Media(Connection& connection, RtspAnswer& answer, const RtspRequest& request) {
    const int fd = connection.socket.Fd();
    if (answer.media == MediaStep::kSetup) {
        if (connection.stream && connection.stream->playing) return;  // a new track: same stream
        // The tracks of one channel make one stream; another channel starts afresh.
        if (!connection.stream || connection.stream->channel != answer.channel) {
            Stream stream;
            stream.id = ++m_nextStream;
            stream.channel = answer.channel;
            stream.profile = answer.profile;
            stream.playback = answer.playback;
            stream.timestamp_base =
                static_cast<uint32_t>((stream.id * 0x9E3779B97F4A7C15ull) >> 32);
            connection.stream = std::move(stream);
        }
        Stream& stream = *connection.stream;
        // The added 1 gives the audio track another SSRC than the video of the same stream. The
        // first sequence number is bits 16 to 31 of the same value.
        const uint64_t mix = stream.id * 0x9E3779B97F4A7C15ull + (answer.audio ? 1 : 0);
        auto rtp = std::make_unique<RtpPacketizer>(
            static_cast<uint32_t>(mix), static_cast<uint16_t>(mix >> 16), answer.interleaved,
            !answer.audio ? RtpPacketizer::kVideoPayloadType
            : answer.alaw ? RtpPacketizer::kALawPayloadType
                          : RtpPacketizer::kMuLawPayloadType);
        (answer.audio ? stream.audio : stream.rtp) = std::move(rtp);
        if (answer.audio) stream.alaw = answer.alaw;
        return;
    }
    if (answer.media == MediaStep::kTeardown) {
        EndStream(connection);
        return;
    }
    if (!connection.stream) {
        answer.text = "RTSP/1.0 455 Method Not Valid in This State\r\nCSeq: " +
                      std::string(request.Header("CSeq").value_or("")) +
                      "\r\nContent-Length: 0\r\n\r\n";
        return;
    }
    Stream& stream = *connection.stream;
    // A repeated start must not schedule a second chain of SendFrame calls, which would double the
    // pace.
    if (stream.playing) return;
    stream.playing = true;
    stream.start = platform::Reactor::Clock::now();
    if (stream.playback.empty()) {
        const auto clip = SharedTestClip(stream.profile);
        const auto live =
            std::chrono::duration_cast<std::chrono::microseconds>(stream.start - m_epoch);
        // Microseconds since m_epoch become a frame number, wrapped to the clip: 3.5 s at 25
        // frames/s is frame 87, and in a clip of 50 units that is unit 37. A playback keeps
        // clip_start at 0.
        if (clip && !clip->units.empty())
            stream.clip_start = static_cast<uint64_t>(live.count()) *
                                static_cast<uint64_t>(clip->fps) / 1'000'000 % clip->units.size();
    }
    if (!stream.playback.empty())
        m_devices.StartPlayback(*connection.device, stream.playback, stream.channel);
    const uint64_t id = stream.id;
    // Deferred rather than called, so that Serve queues the answer before the first packets.
    m_reactor.After(0, [this, fd, id] { SendFrame(fd, id); });
}

// Sends one frame and schedules the next. The chain ends by itself when the connection or stream
// it was started for is gone.
void RtspServer::SendFrame(int fd, uint64_t id) {
    const auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    Connection& connection = *it->second;
    // The id also stops a timer left from an earlier stream, even if the fd number now belongs to
    // a new connection.
    if (!connection.stream || connection.stream->id != id || !connection.stream->playing) return;
    const size_t index = *connection.device;
    // A device that reboots, leaves or goes quiet takes its streams with it.
    if (index >= m_simulator.Devices().size() || m_simulator.IsDown(index) ||
        m_devices.DeviceFor(connection.local, connection.port) != index) {
        Drop(fd);
        return;
    }
    const Device& device = m_simulator.Devices()[index];
    if (Resolve(device.faults, m_simulator.Options().faults).silent == Silence::kAll) {
        Drop(fd);
        return;
    }
    Stream& stream = *connection.stream;
    const auto clip = SharedTestClip(stream.profile);
    if (!clip) {
        Drop(fd);
        return;
    }
    // A playback goes at its rate and sends nothing while paused.
    double rate = 1.0;
    if (!stream.playback.empty()) {
        // A negative rate runs at the same speed as the positive one; the clip's frames still go
        // forwards.
        rate = std::abs(m_devices.PlaybackRate(index, stream.playback));
        // frames stays as it is during a pause, so timestamps go on without a gap; the rate is
        // asked for again at each poll.
        if (rate == 0.0) {
            m_reactor.After(kPausedPollMs, [this, fd, id] { SendFrame(fd, id); });
            return;
        }
    }
    const auto& unit = clip->units[(stream.clip_start + stream.frames) % clip->units.size()];
    // Ticks of 90 kHz: at 25 frames/s each frame adds 3600, so frame 3 is the base plus 10800. The
    // cast wraps at 32 bits.
    const auto timestamp = static_cast<uint32_t>(
        stream.timestamp_base + stream.frames * 90000 / static_cast<uint64_t>(clip->fps));
    // A stalled device keeps the pace but sends nothing; it resumes at a key frame.
    const bool stalled = m_stalled.count(index) != 0;
    if (stalled) stream.wait_key = true;
    // Over 1 MiB queued, whole frames are skipped until a key frame comes with the queue back
    // under the limit, as the frames between need ones the client never got.
    if (connection.out.size() > kMaxQueuedBytes) stream.wait_key = true;
    if (stream.wait_key && unit.key && connection.out.size() <= kMaxQueuedBytes && !stalled)
        stream.wait_key = false;
    if (!stream.wait_key && stream.rtp)
        stream.rtp->Append(clip->codec, unit, timestamp, connection.out);
    if (!stalled && stream.audio && connection.out.size() <= kMaxQueuedBytes) {
        // The audio of this frame's span, in 20 ms packets.
        const std::string& tone = TestTone(stream.alaw);
        // At 25 frames/s a frame spans 320 samples, two packets: frame 3 covers 960 to 1280 and
        // sends those starting at 960 and 1120. Audio timestamps count samples, not 90 kHz ticks.
        const uint64_t first = stream.frames * kAudioRate / static_cast<uint64_t>(clip->fps);
        const uint64_t end = (stream.frames + 1) * kAudioRate / static_cast<uint64_t>(clip->fps);
        for (uint64_t sample = first; sample + kAudioPacketSamples <= end;
             sample += kAudioPacketSamples)
            stream.audio->AppendAudio(
                std::string_view(tone).substr(sample % tone.size(), kAudioPacketSamples),
                static_cast<uint32_t>(stream.timestamp_base + sample), connection.out);
    }
    // Counts skipped frames too, which keeps the clip position, timestamps and pace in step with
    // the clock.
    ++stream.frames;
    if (stream.playback.empty()) {
        // Due times are counted from start, not from now, so late timers do not add up: frame 100
        // at 25 frames/s is due 4 s after start.
        const auto next =
            stream.start +
            std::chrono::microseconds(stream.frames * 1'000'000 / static_cast<uint64_t>(clip->fps));
        m_reactor.At(next, [this, fd, id] { SendFrame(fd, id); });
    } else {
        // A playback's rate can change at any frame, so only the next gap is computed: rate 2 at
        // 25 frames/s gives 20 ms, while rate 40 would give 1 ms and is raised to 2.
        const double interval_ms = 1000.0 / (clip->fps * rate);
        m_reactor.After(static_cast<uint32_t>(std::max(interval_ms, double{kMinFrameGapMs})),
                        [this, fd, id] { SendFrame(fd, id); });
    }
    // Comes last because it may drop the connection, and stream with it; the timer just set then
    // finds nothing to do.
    Flush(connection);
}

size_t RtspServer::CutStreams(size_t device) {
    // Drop erases from m_connections, so the fds are gathered before any is dropped.
    std::vector<int> cut;
    for (const auto& [fd, connection] : m_connections)
        if (connection->device == device && connection->stream && connection->stream->playing)
            cut.push_back(fd);
    for (const int fd : cut) Drop(fd);
    return cut.size();
}

// Ends the stream and its playback but leaves the socket open, so the client can set up another.
void RtspServer::EndStream(Connection& connection) {
    if (connection.stream && !connection.stream->playback.empty() && connection.device)
        m_devices.EndPlayback(*connection.device, connection.stream->playback);
    connection.stream.reset();
}

void RtspServer::Drop(int fd) {
    // Unwatched before the erase destroys the socket, while the fd number still means this
    // connection.
    m_reactor.Unwatch(fd);
    const auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    EndStream(*it->second);
    m_connections.erase(it);
}

}  // namespace camsim
