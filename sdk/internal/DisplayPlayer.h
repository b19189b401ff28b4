#pragma once
// One display player: decodes a live H.264 / H.265 stream with FFmpeg (frame threads, as
// many as keep the decoder's delay near 150 ms at the stream's rate),
// converts each picture once to RGB and hands the same picture to the window and to the
// assist window. Each decoded picture also feeds the YUV callback and pending snapshots.
//
// Every call takes the player's lock, so a call from a host thread waits for a frame in
// progress on the stream thread. Callbacks run with the lock held, on the thread that fed
// the frame; they may call this player again (the lock is re-entrant), including Close.
// While sound is open, audio frames go to a SoundPlayer of their own thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/platform/PostTarget.h"
#include "sdk/internal/MdGrid.h"
#include "sdk/internal/SoundPlayer.h"
#include "sdk/qx_types.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qxsdk {

class DisplayPlayer {
public:
    static constexpr int kMaxDecodeThreads = 4;
    static constexpr int kMaxDelay_ms = 150;
    // Frame threads for a stream of `fps` frames a second (0: unknown).
    static int DecodeThreads(double fps);
    // Packets the decoder may reject in a row (about 2 s of video) before InputData fails.
    static constexpr int kMaxBadPackets = 50;
    static constexpr size_t kPicturePool = 3;

    explicit DisplayPlayer(QX_HANDLE handle) : m_handle(handle) {}
    ~DisplayPlayer();
    DisplayPlayer(const DisplayPlayer&) = delete;
    DisplayPlayer& operator=(const DisplayPlayer&) = delete;

    int Open(QX_HWND window, const tagQX_STREAM_INFO& info);
    // No callback runs and no picture is presented after this returns (unless it is called
    // from a callback of this player, which then is the last one).
    void Close();

    int InputData(int32_t frameType, const unsigned char* data, uint32_t length,
                  uint64_t timestamp_ms);
    int SetAttr(const QX_PLAYER_ATTR& attr);
    int SetSound(bool open);
    bool SoundOpen() const;
    // Where sound goes from the next SetSound(true) on; the system's output by default.
    void SetSoundSink(std::shared_ptr<SoundSink> sink);
    int Refresh();
    int EnableDisplay(bool enable);
    int GetPicSize(uint32_t* width, uint32_t* height);
    int Snapshot(QX_SNAPSHOT_FORMAT_E format, int32_t quality, QX_SNAPSHOT_CALLBACK callback,
                 void* user);
    int SetZoomRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int SetAssistWnd(QX_HWND window);
    int SetMDGrid(bool show, const char* grid);
    int SetDrawCallback(QX_DRAW_CALLBACK callback, void* user);
    int SetYuvCallback(QX_YUV_CALLBACK callback, void* user);

private:
    struct SnapshotRequest {
        QX_SNAPSHOT_FORMAT_E format;
        int32_t quality;
        QX_SNAPSHOT_CALLBACK callback;
        void* user;
    };

    int Decode(const unsigned char* data, uint32_t length, uint64_t timestamp_ms);
    void OnPicture(const AVFrame* frame);
    void Show(const AVFrame* frame);
    void DeliverYuv(const AVFrame* frame);
    void ServeSnapshots(const AVFrame* frame);
    std::shared_ptr<platform::VideoPicture> TakePicture(int width, int height);

    const QX_HANDLE m_handle;
    mutable std::recursive_mutex m_lock;
    bool m_closed = false;

    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_last = nullptr;  // the last decoded picture, for Refresh
    SwsContext* m_rgbScaler = nullptr;
    SwsContext* m_yuvScaler = nullptr;
    int m_badPackets = 0;

    platform::PostTarget* m_window = nullptr;
    platform::PostTarget* m_assist = nullptr;
    QX_PLAYER_ATTR m_attr{};
    bool m_display = true;
    bool m_sound = false;
    std::shared_ptr<SoundSink> m_sink;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    AudioCodec m_audioCodec = AudioCodec::Mulaw;
    int32_t m_zoom[4] = {0, 0, 0, 0};
    bool m_gridShown = false;
    std::optional<MdGrid> m_grid;
    QX_DRAW_CALLBACK m_draw = nullptr;
    void* m_drawUser = nullptr;
    QX_YUV_CALLBACK m_yuv = nullptr;
    void* m_yuvUser = nullptr;
    std::vector<uint8_t> m_yuvBuffer;
    std::vector<SnapshotRequest> m_snapshots;
    std::vector<std::shared_ptr<platform::VideoPicture>> m_pictures;  // reused when unshared
};

// Encodes one decoded picture as JPEG (quality 1..100) or BMP; empty on failure.
std::vector<uint8_t> EncodePicture(const AVFrame* frame, QX_SNAPSHOT_FORMAT_E format,
                                   int32_t quality);

}  // namespace qxsdk
