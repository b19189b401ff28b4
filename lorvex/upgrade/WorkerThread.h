#pragma once
// A thread object created suspended: the thread starts on the first Resume and is always
// joined (by Stop or the destructor), so none outlives its owner.

#include <atomic>
#include <thread>

namespace upgrade {

class CWorkerThread {
public:
    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    // Derived classes call Stop() in their destructor, before their members go.
    virtual ~CWorkerThread();

    // Sets the stop request and waits for the thread; Run is expected to end soon after.
    virtual void Stop();
    // Sets the stop request without waiting; a later Stop (or the destructor) joins.
    void RequestStop();
    virtual bool IsValid() const { return true; }
    void Resume();
    bool StopRequested() const { return m_stopRequest.load(); }
    bool Finished() const { return m_finished.load(); }

protected:
    virtual void Run() = 0;
    virtual int OnExit() { return 0; }
    // Called by Stop before it waits: wake whatever Run blocks on.
    virtual void OnStopRequest() {}
    const std::atomic<bool>& StopFlag() const { return m_stopRequest; }

private:
    std::thread m_thread;
    std::atomic<int> m_suspendCount{1};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_finished{false};
};

}  // namespace upgrade
