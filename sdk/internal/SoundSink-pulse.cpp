#include <pulse/error.h>
#include <pulse/simple.h>

#include "common/debuglog/DebugLog.h"
#include "sdk/internal/SoundSink.h"

namespace qxsdk {

namespace {

class PulseSoundSink : public SoundSink {
public:
    explicit PulseSoundSink(std::string server) : m_server(std::move(server)) {}
    ~PulseSoundSink() override { CloseOutput(); }
    PulseSoundSink(const PulseSoundSink&) = delete;
    PulseSoundSink& operator=(const PulseSoundSink&) = delete;

    void Play(const int16_t* samples, size_t count, int sampleRate, int channels) override {
        if (count == 0 || sampleRate <= 0 || channels <= 0 ||
            channels > static_cast<int>(PA_CHANNELS_MAX))
            return;
        if (m_output != nullptr && (sampleRate != m_rate || channels != m_channels)) CloseOutput();
        // One try only: a missing server is not asked again for every packet.
        if (m_output == nullptr && (m_failed || !OpenOutput(sampleRate, channels))) return;
        const size_t bytes = count * static_cast<size_t>(channels) * sizeof(int16_t);
        int error = 0;
        if (pa_simple_write(m_output, samples, bytes, &error) < 0) {
            LORVEX_LOG(kLogError, "sound: output lost (%s); audio discarded", pa_strerror(error));
            CloseOutput();
            m_failed = true;
        }
    }

private:
    bool OpenOutput(int sampleRate, int channels) {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = static_cast<uint32_t>(sampleRate);
        spec.channels = static_cast<uint8_t>(channels);
        int error = 0;
        m_output = pa_simple_new(m_server.empty() ? nullptr : m_server.c_str(), "Sembrix",
                                 PA_STREAM_PLAYBACK, nullptr, "live sound", &spec, nullptr, nullptr,
                                 &error);
        if (m_output == nullptr) {
            m_failed = true;
            LORVEX_LOG(kLogInfo, "sound: no output device (%s); audio discarded",
                       pa_strerror(error));
            return false;
        }
        m_rate = sampleRate;
        m_channels = channels;
        return true;
    }
    void CloseOutput() {
        if (m_output == nullptr) return;
        pa_simple_free(m_output);  // drops what is still buffered: closing is immediate
        m_output = nullptr;
    }

    const std::string m_server;
    pa_simple* m_output = nullptr;
    bool m_failed = false;
    int m_rate = 0;
    int m_channels = 0;
};

}  // namespace

std::unique_ptr<SoundSink> MakeSystemSoundSink(const std::string& server) {
    return std::make_unique<PulseSoundSink>(server);
}

}  // namespace qxsdk
