#pragma once
// The device channel without a network: it records every command, query and IP-setting
// datagram, and answers from a script. Safe to call from several threads at once.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/platform/Clock.h"
#include "lorvex/command/DeviceChannel.h"

namespace testsupport {

class FakeDeviceChannel final : public command::IDeviceChannel {
public:
    enum class Kind { kSend, kQuery, kIpSet };
    struct Call {
        Kind kind;
        std::string id;
        std::string address;
        std::string text;  // the command, or the new address of an IP setting
        std::string mask;
        std::string gateway;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // A query nobody answers takes this long on `clock`, as the real one does.
    static constexpr uint32_t kNoReplyWaitMs = 400;

    explicit FakeDeviceChannel(platform::Clock* clock = nullptr) : m_clock(clock) {}

    // Script: a device answers every query with its reply ("[Success]" unless set).
    void Answer(const std::string& id, std::string reply = "[Success]") {
        std::lock_guard lock(m_mutex);
        m_replies[id] = std::move(reply);
    }
    void AnswerAll(std::string reply = "[Success]") {
        std::lock_guard lock(m_mutex);
        m_answerAll = std::move(reply);
    }
    // Sends to this device fail (the PC cannot send).
    void FailSends(const std::string& id) {
        std::lock_guard lock(m_mutex);
        m_failing.insert(id);
    }
    // Runs inside every call before it answers (to observe or stop a run mid-way).
    void OnCall(std::function<void(const Call&)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    command::ChannelStatus SendCommand(const std::string& id, const std::string& address,
                                       const std::string& command) override {
        return Record({Kind::kSend, id, address, command, {}, {}});
    }
    command::ChannelStatus QueryCommand(const std::string& id, const std::string& address,
                                        const std::string& command, std::string& reply) override {
        const auto status = Record({Kind::kQuery, id, address, command, {}, {}});
        if (status != command::ChannelStatus::kOk) return status;
        std::string answer;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_replies.find(id);
            if (it != m_replies.end()) {
                answer = it->second;
            } else if (!m_answerAll.empty()) {
                answer = m_answerAll;
            } else {
                if (m_clock != nullptr) m_clock->SleepMs(kNoReplyWaitMs);
                return command::ChannelStatus::kNoReply;
            }
        }
        reply = answer;
        return command::ChannelStatus::kOk;
    }
    command::ChannelStatus SendIpSet(const std::string& id, const std::string& address,
                                     const std::string& new_address,
                                     const std::array<uint8_t, 4>& mask,
                                     const std::array<uint8_t, 4>& gateway) override {
        return Record({Kind::kIpSet, id, address, new_address, Dotted(mask), Dotted(gateway)});
    }
    void FlushNeighbourCache() override {
        std::lock_guard lock(m_mutex);
        ++m_flushes;
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<Call> Calls(Kind kind) const {
        std::vector<Call> calls;
        for (const auto& call : Calls())
            if (call.kind == kind) calls.push_back(call);
        return calls;
    }
    // "ID command" of every call of one kind, in order.
    std::vector<std::string> Lines(Kind kind) const {
        std::vector<std::string> lines;
        for (const auto& call : Calls(kind)) lines.push_back(call.id + " " + call.text);
        return lines;
    }
    int Flushes() const {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }

private:
    static std::string Dotted(const std::array<uint8_t, 4>& b) {
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
               "." + std::to_string(b[3]);
    }
    command::ChannelStatus Record(const Call& call) {
        std::function<void(const Call&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            hook = m_hook;
            if (m_failing.count(call.id) != 0) return command::ChannelStatus::kSendFailed;
        }
        if (hook) hook(call);
        return command::ChannelStatus::kOk;
    }

    platform::Clock* m_clock;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::map<std::string, std::string> m_replies;
    std::string m_answerAll;
    std::set<std::string> m_failing;
    std::function<void(const Call&)> m_hook;
    int m_flushes = 0;
};

}  // namespace testsupport
