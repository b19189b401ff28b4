// The video library over FFmpeg: display players (internal/DisplayPlayer) and MP4 writers
// (internal/Mp4Writer) behind 32-bit handles. A handle is looked up under the table's lock
// and the object is kept alive by the caller while it works, so a Close on one thread and
// a call on another never meet a freed object.

#include "sdk/qx_player.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "sdk/internal/DisplayPlayer.h"
#include "sdk/internal/Mp4Writer.h"

namespace {

// Players and writers draw from one sequence, so a writer handle is never a player's.
QX_HANDLE NextHandle() {
    // Starts at 1, and fetch_add hands each caller a different number without a lock. The loop
    // draws again if the counter has come round to the invalid value.
    static std::atomic<QX_HANDLE> next{1};
    QX_HANDLE handle = next.fetch_add(1);
    while (handle == QX_INVALID_HANDLE) handle = next.fetch_add(1);
    return handle;
}

// Maps handles to shared objects. The lock is held for the map operation alone; the returned
// reference keeps the object alive after that, even if another thread removes the handle in the
// meantime.
template <typename T>
class HandleTable {
public:
    void Insert(QX_HANDLE handle, std::shared_ptr<T> object) {
        std::lock_guard lock(m_lock);
        m_objects.emplace(handle, std::move(object));
    }
    std::shared_ptr<T> Find(QX_HANDLE handle) {
        std::lock_guard lock(m_lock);
        const auto it = m_objects.find(handle);
        return it != m_objects.end() ? it->second : nullptr;
    }
    std::shared_ptr<T> Remove(QX_HANDLE handle) {
        std::lock_guard lock(m_lock);
        const auto it = m_objects.find(handle);
        if (it == m_objects.end()) return nullptr;
        // Taken out before the erase, so the object is not destroyed while the table is locked. Of
        // two threads closing the same handle, one gets the object and the other null.
        std::shared_ptr<T> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    std::mutex m_lock;
    std::unordered_map<QX_HANDLE, std::shared_ptr<T>> m_objects;
};

// The writer is not itself thread-safe: each call holds its lock.
struct WriterEntry {
    // One lock per writer, apart from the table's, so a slow write to one file does not delay
    // other writers or handle lookups.
    std::mutex lock;
    qxsdk::Mp4Writer writer;
};

// Never destroyed: players may still close from other threads while the process exits.
HandleTable<qxsdk::DisplayPlayer>& Players() {
    static auto* table = new HandleTable<qxsdk::DisplayPlayer>();
    return *table;
}
HandleTable<WriterEntry>& Writers() {
    static auto* table = new HandleTable<WriterEntry>();
    return *table;
}

template <typename Fn>
int WithPlayer(QX_HANDLE handle, Fn&& fn) {
    // The local reference lasts until `fn` returns. No lock is held during the call, so two
    // threads can be inside the same player at once and the player itself has to handle that.
    const std::shared_ptr<qxsdk::DisplayPlayer> player = Players().Find(handle);
    return player ? fn(*player) : QX_ERR_BAD_HANDLE;
}

}  // namespace

int QX_PLAYER_Open(QX_HANDLE* phPlayer, QX_HWND hWnd, const tagQX_STREAM_INFO* pInfo) {
    if (phPlayer == nullptr) return QX_ERR_INVALID_ARG;
    *phPlayer = QX_INVALID_HANDLE;
    if (pInfo == nullptr) return QX_ERR_INVALID_ARG;
    // The handle is chosen first, so the player's callbacks can carry it.
    const QX_HANDLE handle = NextHandle();
    auto player = std::make_shared<qxsdk::DisplayPlayer>(handle);
    const int result = player->Open(hWnd, *pInfo);
    // A player that fails to open has not entered the table: dropping the local reference destroys
    // it, and the caller's handle stays invalid.
    if (result != QX_OK) return result;
    Players().Insert(handle, std::move(player));
    *phPlayer = handle;
    return QX_OK;
}

int QX_PLAYER_Close(QX_HANDLE hPlayer) {
    // The handle is taken away before the player is closed, so later calls get QX_ERR_BAD_HANDLE.
    // A call that found the player earlier still holds it and may be running while Close works.
    const std::shared_ptr<qxsdk::DisplayPlayer> player = Players().Remove(hPlayer);
    if (!player) return QX_ERR_BAD_HANDLE;
    player->Close();
    return QX_OK;
}

int QX_PLAYER_SetAttr(QX_HANDLE hPlayer, const QX_PLAYER_ATTR* pAttr) {
    // Has to be tested here because the lambda dereferences the pointer.
    if (pAttr == nullptr) return QX_ERR_INVALID_ARG;
    return WithPlayer(hPlayer, [&](qxsdk::DisplayPlayer& p) { return p.SetAttr(*pAttr); });
}

int QX_PLAYER_InputData(QX_HANDLE hPlayer, int32_t nFrameType, const unsigned char* pData,
                        uint32_t nLength, uint64_t nTimestamp) {
    // Capturing by reference is fine because WithPlayer runs the lambda before it returns and does
    // not keep it.
    return WithPlayer(hPlayer, [&](qxsdk::DisplayPlayer& p) {
        return p.InputData(nFrameType, pData, nLength, nTimestamp);
    });
}

int QX_PLAYER_OpenSound(QX_HANDLE hPlayer) {
    return WithPlayer(hPlayer, [](qxsdk::DisplayPlayer& p) { return p.SetSound(true); });
}
int QX_PLAYER_CloseSound(QX_HANDLE hPlayer) {
    return WithPlayer(hPlayer, [](qxsdk::DisplayPlayer& p) { return p.SetSound(false); });
}
int QX_PLAYER_Refresh(QX_HANDLE hPlayer) {
    return WithPlayer(hPlayer, [](qxsdk::DisplayPlayer& p) { return p.Refresh(); });
}
int QX_PLAYER_EnableDisplay(QX_HANDLE hPlayer, int32_t bEnable) {
    // Any non-zero value enables the display, so 1 and -1 act alike.
    return WithPlayer(hPlayer,
                      [&](qxsdk::DisplayPlayer& p) { return p.EnableDisplay(bEnable != 0); });
}
int QX_PLAYER_GetPicSize(QX_HANDLE hPlayer, uint32_t* pWidth, uint32_t* pHeight) {
    // Cleared before the lookup, so an unknown handle leaves a size of 0 by 0 and not old values.
    if (pWidth != nullptr) *pWidth = 0;
    if (pHeight != nullptr) *pHeight = 0;
    return WithPlayer(hPlayer,
                      [&](qxsdk::DisplayPlayer& p) { return p.GetPicSize(pWidth, pHeight); });
}

int QX_PLAYER_Snapshot(QX_HANDLE hPlayer, QX_SNAPSHOT_FORMAT_E eFormat, int32_t nQuality,
                       QX_SNAPSHOT_CALLBACK pfnSnapshot, void* pUser) {
    return WithPlayer(hPlayer, [&](qxsdk::DisplayPlayer& p) {
        return p.Snapshot(eFormat, nQuality, pfnSnapshot, pUser);
    });
}
int QX_PLAYER_SetZoomRect(QX_HANDLE hPlayer, int32_t nLeft, int32_t nTop, int32_t nRight,
                          int32_t nBottom) {
    return WithPlayer(hPlayer, [&](qxsdk::DisplayPlayer& p) {
        return p.SetZoomRect(nLeft, nTop, nRight, nBottom);
    });
}
int QX_PLAYER_SetAssistWnd(QX_HANDLE hPlayer, QX_HWND hWnd) {
    return WithPlayer(hPlayer, [&](qxsdk::DisplayPlayer& p) { return p.SetAssistWnd(hWnd); });
}
int QX_PLAYER_SetMDGrid(QX_HANDLE hPlayer, int32_t bShow, const char* szGrid) {
    return WithPlayer(hPlayer,
                      [&](qxsdk::DisplayPlayer& p) { return p.SetMDGrid(bShow != 0, szGrid); });
}

int QX_PLAYER_SetDrawCallback(QX_HANDLE hPlayer, QX_DRAW_CALLBACK pfnDraw, void* pUser) {
    return WithPlayer(hPlayer,
                      [&](qxsdk::DisplayPlayer& p) { return p.SetDrawCallback(pfnDraw, pUser); });
}
int QX_PLAYER_SetYuvCallback(QX_HANDLE hPlayer, QX_YUV_CALLBACK pfnYuv, void* pUser) {
    return WithPlayer(hPlayer,
                      [&](qxsdk::DisplayPlayer& p) { return p.SetYuvCallback(pfnYuv, pUser); });
}

int QX_PLAYER_Mp4Open(QX_HANDLE* phWriter, const char* szPath, const tagQX_STREAM_INFO* pInfo) {
    if (phWriter == nullptr) return QX_ERR_INVALID_ARG;
    *phWriter = QX_INVALID_HANDLE;
    if (szPath == nullptr || pInfo == nullptr) return QX_ERR_INVALID_ARG;
    auto entry = std::make_shared<WriterEntry>();
    // Needs no lock, since the entry is not in the table yet and no other thread can reach it.
    const int result = entry->writer.Open(szPath, *pInfo);
    if (result != QX_OK) return result;
    // Drawn after the file has opened, so a failed open uses up no number. A player needs its
    // handle earlier because its callbacks carry it.
    const QX_HANDLE handle = NextHandle();
    Writers().Insert(handle, std::move(entry));
    *phWriter = handle;
    return QX_OK;
}

int QX_PLAYER_Mp4Write(QX_HANDLE hWriter, int32_t nFrameType, const unsigned char* pData,
                       uint32_t nLength, uint64_t nTimestamp) {
    const std::shared_ptr<WriterEntry> entry = Writers().Find(hWriter);
    if (!entry) return QX_ERR_BAD_HANDLE;
    // Lets one frame in at a time, in the order in which threads get the lock. It is declared
    // after `entry` and so released before it, which matters when this call holds the last
    // reference: the mutex must be unlocked before it is destroyed.
    std::lock_guard lock(entry->lock);
    return entry->writer.Write(nFrameType, pData, nLength, nTimestamp);
}

int QX_PLAYER_Mp4Close(QX_HANDLE hWriter) {
    const std::shared_ptr<WriterEntry> entry = Writers().Remove(hWriter);
    if (!entry) return QX_ERR_BAD_HANDLE;
    // Waits for a write in progress, so the file is not finished in the middle of a frame. The
    // writer's own result is returned, and the handle is gone even when that result is an error.
    std::lock_guard lock(entry->lock);
    return entry->writer.Close();
}
