#pragma once
// The search protocol: probes from every local interface to the broadcast address and the
// multicast group on port 8002, and the receive loop that takes every datagram arriving on
// port 2010 and hands its text to the UI thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/platform/Clock.h"
#include "common/platform/Socket.h"
#include "common/platform/UiLoop.h"
#include "lorvex/discovery/DeviceInfo.h"
#include "lorvex/discovery/DeviceTable.h"
#include "lorvex/discovery/LocalInterfaces.h"

namespace discovery {

constexpr uint16_t kDevicePort = 8002;
constexpr uint16_t kReplyPort = 2010;
constexpr const char* kBroadcastAddress = "255.255.255.255";
constexpr const char* kGroupAddress = "230.230.230.230";
constexpr size_t kReplyBufferBytes = 16384;  // one datagram, at most 16 383 bytes of it
constexpr uint32_t kMulticastPauseMs = 50;
// Room for a burst of a few thousand replies while the UI thread catches up.
constexpr int kReplySocketBufferBytes = 8 * 1024 * 1024;
constexpr int kTimerFollowUpSearch = 102;
// Replies read in one call and handed to the UI thread in one post at most; a post goes as
// soon as a read returns, so the first replies of a burst do not wait for more.
constexpr size_t kMaxRepliesPerPost = 64;
// After a read that found few replies waiting, the next read waits this long (a burst).
constexpr int kReplyLingerUs = 1000;

// Window message numbers of the search side, kept for recognition in the code.
constexpr unsigned WM_SEARCH_REPLY = 0x401;

std::string BuildBroadcastProbe(const std::string& local_ip, int reply_port,
                                const std::string& mac);
std::string BuildMulticastProbe(const std::string& local_ip, int reply_port,
                                const std::string& mac);

// The value of "<key>:" up to the next CR; empty when the key is missing or no CR follows.
std::string GetReplyField(const std::string& text, const std::string& key);

// What a search reply says: the record (LastSeen = `tick`), and whether it reports an
// upgrade in progress of a SoC-family device.
struct ParsedReply {
    DeviceInfo record;
    bool reports_upgrade = false;
    // A reply with neither a wired nor a Wi-Fi address is not listed.
    bool HasAddress() const { return !record.IP.empty() || !record.WifiIP.empty(); }
};
ParsedReply ParseSearchReply(std::string_view text, uint32_t tick);

// The UI thread's handling of one reply: parse it and list or refresh the device.
void OnSearchReply(CDeviceTable& table, std::string_view text, uint32_t tick);
// The same for replies that arrived together: the view gets one update for all of them.
void OnSearchReplies(CDeviceTable& table, std::span<const std::string> texts, uint32_t tick);

class CDeviceSearch {
public:
    using ReplyHandler = std::function<void(const std::string&)>;
    using ReplyBatchHandler = std::function<void(std::span<const std::string>)>;
    // `on_reply` runs on the UI thread with the text of each datagram (up to its first NUL).
    CDeviceSearch(const LocalIpList& interfaces, platform::UiLoop& ui, platform::Clock& clock,
                  ReplyHandler on_reply);
    // The same, with the texts of the datagrams that were read together.
    CDeviceSearch(const LocalIpList& interfaces, platform::UiLoop& ui, platform::Clock& clock,
                  ReplyBatchHandler on_replies);
    ~CDeviceSearch();
    CDeviceSearch(const CDeviceSearch&) = delete;
    CDeviceSearch& operator=(const CDeviceSearch&) = delete;

    // One search cycle: both probes from every interface. Kills the pending follow-up
    // search (timer 102), which this cycle serves.
    void SearchDevices();
    int DetectIPCameraBroadCast();
    int DetectIPCameraMultiCast();

    // Binds port 2010 and starts the receive loop; the first search cycle goes out from a
    // thread of its own meanwhile, so the first replies are read as they arrive.
    // 1 when it runs (or ran already), 0 when the port could not be bound ("bind error").
    int StartSearchReceiver();
    // Ends the receive loop and waits for it.
    void StopSearchReceiver();

    // Datagrams dropped because they were empty or too large (kept for diagnostics).
    uint64_t DroppedDatagrams() const { return m_dropped.load(); }
    int ReplySocketBufferBytes() const { return m_replySocket.ReceiveBufferBytes(); }

    // The MAC text source (tests and benchmarks replace it).
    void SetMacSource(std::function<std::string()> source) { m_mac = std::move(source); }

private:
    void SearchReceiveProc();

    const LocalIpList& m_interfaces;
    platform::UiLoop& m_ui;
    platform::Clock& m_clock;
    // Replies read but not yet taken by the UI thread; shared with the posted task, which
    // may outlive this object in a loop's queue.
    struct Pending {
        std::mutex mutex;
        std::vector<std::string> texts;
        bool posted = false;
        ReplyBatchHandler handler;
    };
    std::shared_ptr<Pending> m_pending;
    std::function<std::string()> m_mac = GetLocalMac;

    platform::UdpSocket m_replySocket;
    std::thread m_receiveThread;
    std::thread m_firstProbes;
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    std::atomic<uint64_t> m_dropped{0};
};

}  // namespace discovery
