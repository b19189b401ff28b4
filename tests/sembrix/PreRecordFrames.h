#pragma once
// Frames for the pre-record buffer tests: a 4-byte start code, a NAL header, a payload
// whose bytes follow from the timestamp (so a corrupted copy shows).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sembrix/PreRecordMgn.h"

namespace sembrixtest {

inline std::vector<unsigned char> MakeFrame(unsigned char nalHeader, unsigned char next,
                                            unsigned timestamp, size_t size = 32) {
    std::vector<unsigned char> frame(std::max<size_t>(size, 6));
    frame[0] = frame[1] = frame[2] = 0;
    frame[3] = 1;
    frame[4] = nalHeader;
    frame[5] = next;
    for (size_t i = 6; i < frame.size(); ++i) {
        frame[i] = static_cast<unsigned char>(timestamp + i);
    }
    return frame;
}

// H.264: IDR slice (key) or P slice (not key).
inline std::vector<unsigned char> H264Frame(bool key, unsigned timestamp, size_t size = 32) {
    return MakeFrame(key ? 0x65 : 0x41, 0x9A, timestamp, size);
}

inline std::vector<unsigned char> AudioFrame(unsigned timestamp, size_t size = 16) {
    // Bytes that would read as an IDR header: audio must never be taken for a key frame.
    return MakeFrame(0x65, 0x88, timestamp, size);
}

inline bool PayloadIntact(const PreRecordItem& item) {
    for (unsigned i = 6; i < item.length; ++i) {
        if (item.data[i] != static_cast<unsigned char>(item.timestamp + i)) return false;
    }
    return item.length >= 6 && item.data[3] == 1;
}

// Pushes a stream written as letters: K video key frame, P video non-key frame, A audio.
inline void PushPattern(CPreRecordMgn& buffer, std::string_view pattern, unsigned& timestamp) {
    for (char c : pattern) {
        const auto frame = c == 'A' ? AudioFrame(timestamp) : H264Frame(c == 'K', timestamp);
        buffer.PushAVData(c == 'A' ? 0 : 1, frame.data(), static_cast<unsigned>(frame.size()),
                          timestamp);
        ++timestamp;
    }
}

// The buffer's content in the same letters.
inline std::string Pattern(const CPreRecordMgn& buffer) {
    std::string out;
    buffer.ForEachItem([&](const PreRecordItem& item) {
        out += item.video == 0 ? 'A' : (item.key != 0 ? 'K' : 'P');
        return true;
    });
    return out;
}

}  // namespace sembrixtest
