#pragma once
// A video window that keeps what it is shown, and the clips of both codecs.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "common/platform/PostTarget.h"
#include "tests/support/VideoFixture.h"

namespace sdktest {

class RecordingWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage) override { return true; }
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        std::lock_guard lock(m_lock);
        m_pictures.push_back(std::move(picture));
        return true;
    }
    std::vector<std::shared_ptr<const platform::VideoPicture>> Pictures() const {
        std::lock_guard lock(m_lock);
        return m_pictures;
    }
    size_t Count() const {
        std::lock_guard lock(m_lock);
        return m_pictures.size();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<const platform::VideoPicture>> m_pictures;
};

inline const char* CodecName(int32_t codec) {
    return codec == QX_CODEC_H264 ? "H.264" : "H.265";
}

// Skips the test when this FFmpeg has no encoder for the codec.
inline testsupport::VideoClip ClipOrSkip(const testsupport::ClipSpec& spec) {
    std::string error;
    testsupport::VideoClip clip = testsupport::EncodeClip(spec, &error);
    if (clip.frames.empty()) ADD_FAILURE() << CodecName(spec.codec) << ": " << error;
    return clip;
}

}  // namespace sdktest
