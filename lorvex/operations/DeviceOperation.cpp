/*
 * Holds the helpers that device operations build on: making targets and results, translating
 * channel statuses, and running work over many targets. ForEachTarget is the core; its workers
 * draw indexes from a shared counter and write to separate result slots, so only the progress
 * callback needs a lock.
 */
#include "lorvex/operations/DeviceOperation.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace operations {

// Prefers Address and falls back to IP only when Address is empty; if both are empty, so is the
// target's address.
Target TargetOf(const discovery::DeviceInfo& record) {
    return {record.ID, !record.Address.empty() ? record.Address : record.IP, record.IsSocFamily()};
}

const char* StatusName(Status status) {
    switch (status) {
        case Status::kSucceeded:
            return "ok";
        case Status::kFailed:
            return "failed";
        case Status::kNoReply:
            return "no reply";
        case Status::kSendFailed:
            return "send failed";
        case Status::kRefused:
            return "refused";
        case Status::kNotReached:
            return "not reached";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new enumerator is not handled.
    return "?";
}

DeviceResult MakeResult(const Target& target, Status status, uint32_t message_id,
                        std::string detail) {
    return {target.id, target.address, status, message_id, std::move(detail)};
}

Status FromChannel(command::ChannelStatus status) {
    switch (status) {
        case command::ChannelStatus::kOk:
            return Status::kSucceeded;
        case command::ChannelStatus::kNoReply:
            return Status::kNoReply;
        case command::ChannelStatus::kSendFailed:
            return Status::kSendFailed;
        case command::ChannelStatus::kRefused:
            return Status::kRefused;
    }
    // The four listed channel statuses never give kFailed; it is the fallback for any other value.
    return Status::kFailed;
}

std::vector<DeviceResult> ForEachTarget(const std::vector<Target>& targets,
                                        const RunControl& control,
                                        const std::function<DeviceResult(const Target&)>& work) {
    // Sized up front so the vector never reallocates while workers write to it, and results keep
    // target order whichever finishes first.
    std::vector<DeviceResult> results(targets.size());
    std::mutex progress_mutex;
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (;;) {
            // The atomic increment gives each index to exactly one worker.
            const size_t i = next.fetch_add(1);
            if (i >= targets.size()) return;
            // After a stop the remaining targets are still drawn and reported, so progress is
            // called for each of them too.
            results[i] = control.Stopped() ? MakeResult(targets[i], Status::kNotReached, 0)
                                           : work(targets[i]);
            if (control.progress) {
                std::lock_guard lock(progress_mutex);
                control.progress(results[i]);
            }
        }
    };
    // A parallel of 0 counts as 1, and 64 with 10 targets gives 10. With no targets this is 0, and
    // the single worker call below returns at once.
    const size_t threads = std::min(std::max<size_t>(control.parallel, 1), targets.size());
    if (threads <= 1) {
        worker();
        return results;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    // The calling thread is a worker as well, so 10 workers need only 9 new threads.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers use this function's locals by reference, so they must all end before it returns.
    for (auto& thread : pool) thread.join();
    return results;
}

bool AllSucceeded(const std::vector<DeviceResult>& results) {
    return std::all_of(results.begin(), results.end(),
                       [](const DeviceResult& r) { return r.Succeeded(); });
}

}  // namespace operations
