/*
 * Keeps the latest frames of a stream in memory, oldest first, so that a record can begin before
 * the moment it is asked for. PushAVData copies each frame in and makes room by dropping whole
 * groups of pictures from the old end, so what remains normally starts at a key frame. The group
 * length comes from a cached scan that removals invalidate and pushes extend. Item, video and byte
 * counts must change together with the list. Public methods take m_lock; the private helpers
 * expect it to be held.
 */
#include "sembrix/PreRecordMgn.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "common/debuglog/DebugLog.h"

namespace {

// Skips the 4-byte start code; a frame no longer than this has no NAL header and is never a key
// frame.
constexpr unsigned kNalHeaderOffset = 4;
// The frame bytes follow the item, aligned as the allocator aligns a block of their own, so
// that copying them runs as fast.
constexpr size_t kDataOffset = (sizeof(PreRecordItem) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

// The item was built by placement new in a raw block, so it needs an explicit destructor call. Its
// frame bytes are in the same block and go with it.
void FreeItem(PreRecordItem* item) {
    item->~PreRecordItem();
    ::operator delete(static_cast<void*>(item));
}

}  // namespace

// A capacity outside 1 to kMaxCapacity becomes the default, and the frame limit is raised to at
// least kMinFrameLimit. The item and byte bounds grow with the capacity actually chosen.
CPreRecordMgn::CPreRecordMgn(int capacity, int isH264, unsigned maxFrameLength)
    : m_bIsH264(isH264 != 0 ? 1 : 0),
      m_nCapacity(capacity < 1 || capacity > kMaxCapacity ? kDefaultCapacity : capacity),
      m_nMaxFrameLength(std::max(maxFrameLength, kMinFrameLimit)) {
    const auto frames = static_cast<size_t>(m_nCapacity);
    m_nMaxItems = frames * kBoundItemsPerFrame + kBoundExtraItems;
    m_nMaxBytes = frames * kBoundBytesPerFrame + kBoundExtraBytes;
}

CPreRecordMgn::~CPreRecordMgn() {
    Clear();
}

bool CPreRecordMgn::IsH264KeyFrame(const unsigned char* data, unsigned length) {
    if (data == nullptr || length <= kNalHeaderOffset) return false;
    // The low five bits hold the type: 0x67 gives 7, a sequence parameter set. Parameter sets
    // count as key frames because a decoder needs them before the IDR slice, type 5.
    const unsigned type = data[kNalHeaderOffset] & 0x1Fu;
    if (type == 5 || type == 7 || type == 8) return true;
    return type == 1 && length > kNalHeaderOffset + 1 && data[kNalHeaderOffset + 1] == 0x88;
}

bool CPreRecordMgn::IsH265KeyFrame(const unsigned char* data, unsigned length) {
    if (data == nullptr || length <= kNalHeaderOffset) return false;
    // H.265 keeps the type in the six bits above the lowest: 0x40 gives 32, a video parameter set,
    // and 0x02 gives 1, an ordinary picture.
    const unsigned type = (data[kNalHeaderOffset] >> 1) & 0x3Fu;
    return (type >= 16 && type <= 21) || (type >= 32 && type <= 34) || type == 39 || type == 40;
}

bool CPreRecordMgn::IsKeyFrame(int video, const unsigned char* data, unsigned length) const {
    if (video == 0) return false;
    return m_bIsH264 != 0 ? IsH264KeyFrame(data, length) : IsH265KeyFrame(data, length);
}

// Measures from the first key frame to the first key frame that follows a non-key one. Adjacent
// key frames therefore open one group together. Audio is skipped but still takes an index: key,
// key, non-key, audio, key gives a span of 4. Once found, the span is final.
void CPreRecordMgn::GopScan::Feed(int index, const PreRecordItem& item) {
    if (span >= 0 || item.video == 0) return;
    if (first < 0) {
        if (item.key != 0) first = index;
    } else if (item.key == 0) {
        sawNonKey = true;
    } else if (sawNonKey) {
        span = index - first;
    }
}

int CPreRecordMgn::GopSpanLocked() const {
    if (!m_bScanValid) {
        m_scan = GopScan{};
        int index = 0;
        for (const PreRecordItem* item : m_items) {
            m_scan.Feed(index++, *item);
            if (m_scan.span >= 0) break;  // later items cannot change it
        }
        m_bScanValid = true;
    }
    return m_scan.span;
}

// The list must not be empty. The counts are taken from the item before it is freed, and the scan
// becomes invalid because every remaining index shifts by one.
void CPreRecordMgn::RemoveFront() {
    PreRecordItem* item = m_items.front();
    m_items.pop_front();
    if (item->video != 0) {
        --m_nVideo;
        if (item->key == 0) --m_nNonKeyVideo;
    }
    m_nBytes -= item->length;
    FreeItem(item);
    m_bScanValid = false;
}

// Stops in front of the first key frame after a non-key one, so key, key, non-key, audio, key
// leaves just the last key. Without such a key frame the buffer ends up empty.
void CPreRecordMgn::RemoveOneGroup() {
    bool removedNonKey = false;
    while (!m_items.empty()) {
        const PreRecordItem& oldest = *m_items.front();
        if (oldest.video != 0) {
            if (oldest.key != 0) {
                if (removedNonKey) break;
            } else {
                removedNonKey = true;
            }
        }
        RemoveFront();
    }
}

// Drops from the old end until a frame of `length` bytes fits: whole groups while the
// buffer holds a non-key video frame, since frames after a dropped key frame cannot start a
// record (with no later key frame that empties the buffer); single frames from a stream of
// key frames only.
void CPreRecordMgn::EnforceBounds(unsigned length) {
    size_t droppedItems = 0;
    while (!m_items.empty() &&
           (m_items.size() + 1 > m_nMaxItems || m_nBytes + length > m_nMaxBytes)) {
        const size_t before = m_items.size();
        // With no non-key frame held, RemoveOneGroup would never meet its stop condition and would
        // drop everything.
        if (m_nNonKeyVideo == 0) {
            RemoveFront();
        } else {
            RemoveOneGroup();
        }
        droppedItems += before - m_items.size();
    }
    // Logged once, then silent until an ordinary group removal or Clear resets the flag.
    if (droppedItems != 0 && !m_bBoundReported) {
        m_bBoundReported = true;
        LORVEX_LOG(kLogError,
                   "CPreRecordMgn::PushAVData buffer limit reached (%zu frames, %zu bytes) "
                   "without a closed group of pictures, dropped %zu frames",
                   m_nMaxItems, m_nMaxBytes, droppedItems);
    }
}

int CPreRecordMgn::PushAVData(int video, const unsigned char* data, unsigned length,
                              unsigned timestamp) {
    std::lock_guard lock(m_lock);
    // Tested before any removal, so a refused frame costs no buffered ones.
    if (length > m_nMaxFrameLength || data == nullptr) {
        LORVEX_LOG(kLogError, "CPreRecordMgn::PushAVData Invalid Push AV Data Video %d Len %u",
                   video, length);
        return 0;
    }

    if (m_nVideo >= m_nCapacity) {
        const int span = GopSpanLocked();
        // Waits for one and a half spans, so part of a group remains after the drop. With capacity
        // 50, video only and a span of 40, nothing goes until 60 frames are held; removing 40 then
        // leaves 20.
        if (span > 0 && m_nVideo >= 3 * span / 2) {
            RemoveOneGroup();
            m_bBoundReported = false;
        }
    }
    EnforceBounds(length);

    // The item and its bytes share one allocation.
    void* block = ::operator new(kDataOffset + length, std::nothrow);
    if (block == nullptr) {
        LORVEX_LOG(kLogError, "CPreRecordMgn::PushAVData new Data memory failed. Video %d Len %u",
                   video, length);
        return 0;
    }
    // kDataOffset is the item size rounded up to the strictest alignment: 40 bytes with alignment
    // 16 would give 48.
    auto* bytes = static_cast<unsigned char*>(block) + kDataOffset;
    if (length != 0) std::memcpy(bytes, data, length);
    auto* item = new (block)
        PreRecordItem{video, length, bytes, timestamp, IsKeyFrame(video, data, length) ? 1 : 0};
    try {
        // If the list cannot grow it stays as it was, and the counts below haven't been touched
        // yet, so freeing the item is enough.
        m_items.push_back(item);
    } catch (const std::bad_alloc&) {
        FreeItem(item);
        LORVEX_LOG(kLogError, "CPreRecordMgn::PushAVData new Data memory failed. Video %d Len %u",
                   video, length);
        return 0;
    }

    if (video != 0) {
        ++m_nVideo;
        if (item->key == 0) ++m_nNonKeyVideo;
    }
    m_nBytes += length;
    // Extends a valid scan by the new last item instead of rescanning; an invalid one is rebuilt
    // when the span is next needed.
    if (m_bScanValid) m_scan.Feed(static_cast<int>(m_items.size()) - 1, *item);
    return 1;
}

void CPreRecordMgn::Clear() {
    std::lock_guard lock(m_lock);
    for (PreRecordItem* item : m_items) FreeItem(item);
    m_items.clear();
    m_nVideo = 0;
    m_nNonKeyVideo = 0;
    m_nBytes = 0;
    // An empty scan is correct for an empty list, so it is marked valid.
    m_scan = GopScan{};
    m_bScanValid = true;
    m_bBoundReported = false;
}

int CPreRecordMgn::GetCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_items.size());
}

int CPreRecordMgn::GetVideoCount() const {
    std::lock_guard lock(m_lock);
    return m_nVideo;
}

// The buffer still owns the item; the pointer holds only until a push or Clear removes it.
const PreRecordItem* CPreRecordMgn::GetItem(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CPreRecordMgn::GetGopSpan() const {
    std::lock_guard lock(m_lock);
    return GopSpanLocked();
}

// The lock is held throughout, so no item can be freed by another thread during a visit, but
// pushes from other threads wait for it.
void CPreRecordMgn::ForEachItem(const std::function<bool(const PreRecordItem&)>& visit) const {
    std::lock_guard lock(m_lock);
    for (const PreRecordItem* item : m_items) {
        if (!visit(*item)) break;
    }
}

size_t CPreRecordMgn::GetDataBytes() const {
    std::lock_guard lock(m_lock);
    return m_nBytes;
}

// The floors leave room for the full capacity and for one frame of the largest accepted length.
// Nothing is dropped until the next push.
void CPreRecordMgn::SetBounds(size_t maxItems, size_t maxBytes) {
    std::lock_guard lock(m_lock);
    m_nMaxItems = std::max(maxItems, static_cast<size_t>(m_nCapacity));
    m_nMaxBytes = std::max(maxBytes, static_cast<size_t>(m_nMaxFrameLength));
}

size_t CPreRecordMgn::GetMaxItems() const {
    std::lock_guard lock(m_lock);
    return m_nMaxItems;
}

size_t CPreRecordMgn::GetMaxBytes() const {
    std::lock_guard lock(m_lock);
    return m_nMaxBytes;
}
