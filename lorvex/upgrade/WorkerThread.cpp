#include "lorvex/upgrade/WorkerThread.h"

namespace upgrade {

CWorkerThread::~CWorkerThread() {
    // A derived class should have stopped already; joining here keeps a forgotten one safe.
    if (m_thread.joinable()) {
        m_stopRequest = true;
        m_thread.join();
    }
}

void CWorkerThread::Resume() {
    int expected = 1;
    if (!m_suspendCount.compare_exchange_strong(expected, 0)) return;
    if (m_stopRequest) return;
    m_thread = std::thread([this] {
        if (IsValid()) Run();
        OnExit();
        m_finished = true;
    });
}

void CWorkerThread::RequestStop() {
    m_stopRequest = true;
    OnStopRequest();
}

void CWorkerThread::Stop() {
    m_stopRequest = true;
    OnStopRequest();
    m_suspendCount = 0;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

}  // namespace upgrade
