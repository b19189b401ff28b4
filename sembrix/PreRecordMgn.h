#pragma once
// CPreRecordMgn keeps the most recent stretch of a live stream in memory, video and audio
// frames in arrival order, so that a record can begin with the seconds before its trigger
// and with a key frame. Trimming removes whole groups of pictures from the old end, so
// what remains starts at a key frame.
//
// Every operation takes the buffer's own lock; pushes from the stream thread and clears
// from a host thread may interleave freely. An item got by index stays valid only until
// the next push, trim or clear; ForEachItem reads the items under the lock.
//
// Internal to the library: hosts reach pre-record through the surveillance point.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// One buffered frame. `data` points into the same allocation as the item.
struct PreRecordItem {
    int video;            // non-zero for a video frame, 0 for audio
    unsigned length;      // bytes in data
    unsigned char* data;  // copy of the frame as received (start code included)
    unsigned timestamp;   // low 32 bits of the frame's timestamp
    int key;              // a video key frame by the buffer's test
};

class CPreRecordMgn {
public:
    static constexpr int kDefaultCapacity = 250;
    static constexpr int kMaxCapacity = 90000;
    static constexpr unsigned kMinFrameLimit = 0x40000;  // 262144 bytes

    // Bounds for a stream whose groups of pictures never close (a second key frame that
    // never comes, or key frames lost), where the trimming rule alone would keep every
    // frame: room for four times the capacity plus a minute of 25 fps video, and for the
    // capacity at 256 KiB a frame plus 16 MiB. A stream that behaves peaks at the capacity
    // or at one and a half of its GOP, below both.
    static constexpr size_t kBoundItemsPerFrame = 4;
    static constexpr size_t kBoundExtraItems = 1500;
    static constexpr size_t kBoundBytesPerFrame = 256 * 1024;
    static constexpr size_t kBoundExtraBytes = 16 * 1024 * 1024;

    // `capacity` is in video frames (below 1 or above 90000: 250); `isH264` chooses the
    // key-frame test (0: H.265); frames longer than `maxFrameLength` are refused (a limit
    // below 262144 becomes 262144).
    CPreRecordMgn(int capacity, int isH264, unsigned maxFrameLength);
    virtual ~CPreRecordMgn();
    CPreRecordMgn(const CPreRecordMgn&) = delete;
    CPreRecordMgn& operator=(const CPreRecordMgn&) = delete;

    // Key-frame tests on a frame that starts with a 4-byte start code. H.264: IDR slice,
    // SPS, PPS, or a non-IDR slice whose next byte is 0x88 (an I slice). H.265: random
    // access pictures, VPS/SPS/PPS, SEI. A frame too short to hold the header is not key.
    static bool IsH264KeyFrame(const unsigned char* data, unsigned length);
    static bool IsH265KeyFrame(const unsigned char* data, unsigned length);
    // The test this buffer applies; audio is never key.
    bool IsKeyFrame(int video, const unsigned char* data, unsigned length) const;

    // Trims, then appends a copy of the frame; 1 on success, 0 when refused (longer than
    // the limit, no data, or no memory).
    int PushAVData(int video, const unsigned char* data, unsigned length, unsigned timestamp);
    void Clear();

    int GetCount() const;
    int GetVideoCount() const;
    // Null outside 0 .. GetCount() - 1.
    const PreRecordItem* GetItem(int index) const;
    // Items from the first key frame of the oldest group to the first key frame of the next
    // one, audio included; -1 without both.
    int GetGopSpan() const;
    // Calls `visit` for each item from the oldest, holding the lock, until it returns false.
    // `visit` must not call back into the buffer.
    void ForEachItem(const std::function<bool(const PreRecordItem&)>& visit) const;

    int GetCapacity() const { return m_nCapacity; }
    unsigned GetMaxFrameLength() const { return m_nMaxFrameLength; }
    int IsH264() const { return m_bIsH264; }
    // Bytes of frame data held.
    size_t GetDataBytes() const;

    // Replaces the bounds; they are raised to at least the capacity (items) and one largest
    // frame (bytes).
    void SetBounds(size_t maxItems, size_t maxBytes);
    size_t GetMaxItems() const;
    size_t GetMaxBytes() const;

private:
    // Incremental form of the GOP span walk, fed with items in order from the oldest.
    struct GopScan {
        int first = -1;
        bool sawNonKey = false;
        int span = -1;
        void Feed(int index, const PreRecordItem& item);
    };

    int GopSpanLocked() const;
    void RemoveFront();
    void RemoveOneGroup();
    void EnforceBounds(unsigned length);

    int m_bIsH264;
    std::deque<PreRecordItem*> m_items;
    mutable std::mutex m_lock;
    int m_nCapacity;
    unsigned m_nMaxFrameLength;

    int m_nVideo = 0;
    int m_nNonKeyVideo = 0;
    size_t m_nBytes = 0;
    size_t m_nMaxItems;
    size_t m_nMaxBytes;
    bool m_bBoundReported = false;
    // Valid until the next removal, which shifts the indexes.
    mutable GopScan m_scan;
    mutable bool m_bScanValid = true;
};
