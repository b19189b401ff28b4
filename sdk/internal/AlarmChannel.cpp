#include "sdk/internal/AlarmChannel.h"

#include "common/debuglog/DebugLog.h"
#include "sdk/internal/ParameterText.h"
#include "sdk/internal/RtspControl.h"
#include "sdk/qx_types.h"

namespace qxnet {

namespace {

using Clock = std::chrono::steady_clock;

// After a failed login or poll: the stream's own loss report covers a device that is gone.
constexpr std::chrono::milliseconds kRetryPause{1000};
// A device that answers polls at once without holding them is not polled faster than this.
constexpr std::chrono::milliseconds kQuickAnswer{100};

bool AlarmType(int64_t type) {
    return type >= QX_FRAME_ALARM_FIRST && type <= QX_FRAME_ALARM_LAST && (type & (type - 1)) == 0;
}

}  // namespace

AlarmChannel::AlarmChannel(Options options, Deliver deliver)
    : m_options(std::move(options)),
      m_deliver(std::move(deliver)),
      m_control(
          std::make_unique<RtspControl>(m_options.base_url, m_options.user, m_options.password)) {}

std::shared_ptr<AlarmChannel> AlarmChannel::Start(Options options, Deliver deliver) {
    std::shared_ptr<AlarmChannel> channel(new AlarmChannel(std::move(options), std::move(deliver)));
    // The thread keeps the channel alive until it ends, also when a delivery stops it.
    channel->m_thread = std::thread([self = channel] { self->Run(); });
    return channel;
}

AlarmChannel::~AlarmChannel() {
    Stop();
}

void AlarmChannel::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
    m_control->Cancel();
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

bool AlarmChannel::Pause(std::chrono::milliseconds span) {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, span, [this] { return m_stop.load(); });
}

AlarmChannel::Step AlarmChannel::Poll(RtspControl& control, uint64_t epoch, uint64_t& next) {
    RtspReply reply;
    const auto started = Clock::now();
    const int result = control.Request(RtspMethod::kGetParameter, m_options.path,
                                       "alarms.from: " + std::to_string(next) + "\r\n",
                                       started + m_options.hold + m_options.timeout, epoch, reply);
    if (result == QX_ERR_CANCELLED || m_stop.load()) return Step::kEnd;
    // The session is gone (the device restarted): log in again.
    if (result == QX_OK && reply.status == 454) return Step::kLogin;
    if (result != QX_OK || reply.status != 200)
        return Pause(kRetryPause) ? Step::kAgain : Step::kEnd;
    const ParameterList lines = ParseParameters(reply.body);
    const auto following = lines.Find("alarms.next");
    const auto number = following ? ParseInteger(*following, 1, INT64_MAX) : std::nullopt;
    if (!number) {
        LORVEX_LOG(kLogError, "alarm channel %s%s: poll answered without alarms.next",
                   m_options.base_url.c_str(), m_options.path.c_str());
        return Step::kEnd;
    }
    bool any = false;
    for (const std::string_view alarm : lines.FindAll("alarms.alarm")) {
        // "<number> <type> <text>"; an empty text loses its blank to the line's trim.
        const size_t first = alarm.find(' ');
        if (first == std::string_view::npos) continue;
        const size_t second = alarm.find(' ', first + 1);
        const auto seen = ParseInteger(alarm.substr(0, first), 1, INT64_MAX);
        const auto type = ParseInteger(
            alarm.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                     : second - first - 1),
            0, 4096);
        const std::string_view text =
            second == std::string_view::npos ? std::string_view() : alarm.substr(second + 1);
        // An alarm already delivered (a repeated answer) or of no alarm type is left out.
        if (!seen || !type || static_cast<uint64_t>(*seen) < next || !AlarmType(*type)) continue;
        any = true;
        if (m_stop.load()) return Step::kEnd;
        m_deliver(static_cast<int32_t>(*type), std::string(text));
    }
    next = std::max(next, static_cast<uint64_t>(*number));
    if (!any && Clock::now() - started < kQuickAnswer && !Pause(kRetryPause)) return Step::kEnd;
    return m_stop.load() ? Step::kEnd : Step::kAgain;
}

void AlarmChannel::Run() {
    RtspControl& control = *m_control;
    const uint64_t epoch = control.CancelEpoch();
    if (m_stop.load()) return;
    uint64_t next = 0;
    while (!m_stop.load()) {
        // A login of its own: the device opens this connection's session.
        RtspReply reply;
        const auto deadline = Clock::now() + m_options.timeout;
        int result = control.Request(RtspMethod::kOptions, "/", {}, deadline, epoch, reply);
        if (result == QX_OK && reply.status == 200)
            result = control.Request(RtspMethod::kDescribe, "/", {}, deadline, epoch, reply);
        if (result == QX_OK && reply.status == 200 && next == 0)
            result = control.Request(RtspMethod::kGetParameter, m_options.path, "alarms\r\n",
                                     deadline, epoch, reply);
        if (result == QX_ERR_CANCELLED) return;
        if (result != QX_OK || reply.status != 200) {
            if (result == QX_OK && next == 0 && reply.status >= 400) {
                // The device refuses the group: it has no alarm channel.
                LORVEX_LOG(kLogInfo, "alarm channel %s%s: none (status %ld)",
                           m_options.base_url.c_str(), m_options.path.c_str(), reply.status);
                return;
            }
            if (!Pause(kRetryPause)) return;
            continue;
        }
        if (next == 0) {
            const ParameterList lines = ParseParameters(reply.body);
            const auto first = lines.Find("alarms.next");
            const auto number = first ? ParseInteger(*first, 1, INT64_MAX) : std::nullopt;
            if (!number) {
                LORVEX_LOG(kLogInfo, "alarm channel %s%s: none", m_options.base_url.c_str(),
                           m_options.path.c_str());
                return;
            }
            next = static_cast<uint64_t>(*number);
        }
        Step step = Step::kAgain;
        while (step == Step::kAgain) step = Poll(control, epoch, next);
        // Logged in again, the channel goes on from the same number.
        if (step == Step::kEnd) return;
    }
}

}  // namespace qxnet
