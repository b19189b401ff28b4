#include "sdk/internal/DisplayPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

namespace qxsdk {

namespace {

struct FrameDeleter {
    // av_frame_free wants the address of a pointer so that it can null it; the by-value parameter
    // serves for that.
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct ContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// The range may be given by color_range or by the pixel format itself, so either is enough. An
// unspecified range counts as limited.
bool IsFullRange(const AVFrame* frame) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

// The J formats only say "full range"; swscale wants the plain format and the range.
AVPixelFormat PlainFormat(int format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        default:
            return static_cast<AVPixelFormat>(format);
    }
}

// Gives a same-size converter from the frame to the target format. sws_getCachedContext reuses the
// cached context if size and formats match and otherwise frees it, so the caller must replace its
// own pointer with the result, even when that is null.
SwsContext* Scaler(SwsContext* cached, const AVFrame* source, AVPixelFormat target,
                   bool targetFullRange) {
    SwsContext* scaler = sws_getCachedContext(
        cached, source->width, source->height, PlainFormat(source->format), source->width,
        source->height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) return nullptr;
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    const int wantSrc = IsFullRange(source) ? 1 : 0;
    const int wantDst = targetFullRange ? 1 : 0;
    // The ranges are written only when they differ from the context's; the tables and picture
    // adjustments read here are passed back unchanged.
    if (sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0 &&
        (srcRange != wantSrc || dstRange != wantDst)) {
        sws_setColorspaceDetails(scaler, inv, wantSrc, table, wantDst, brightness, contrast,
                                 saturation);
    }
    return scaler;
}

}  // namespace

// A rate of zero, below zero or from 1000 up is replaced by 25. The negated comparison also
// catches NaN, for which every comparison is false.
int DisplayPlayer::DecodeThreads(double fps) {
    // Each frame thread holds back one picture: as many as keep that delay near
    // kMaxDelay_ms at the stream's rate, so a slow sub-stream shows each picture at once.
    if (!(fps > 0 && fps < 1000)) fps = 25;
    // The fraction is dropped, so a rate that yields less than one picture within kMaxDelay_ms
    // gets a single thread.
    const int byDelay = 1 + static_cast<int>(fps * kMaxDelay_ms / 1000.0);
    // hardware_concurrency may return 0 for unknown; taking at least 1 keeps the upper bound of
    // the clamp from falling below the lower one.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(byDelay, 1, std::min(cores, kMaxDecodeThreads));
}

// Converts the frame to the encoder's pixel format and encodes it as a stream of one picture. A
// step that fails gives an empty vector. The quality matters for JPEG only and must already be
// within 1 to 100, which Snapshot checks.
std::vector<uint8_t> EncodePicture(const AVFrame* frame, QX_SNAPSHOT_FORMAT_E format,
                                   int32_t quality) {
    const bool jpeg = format == QX_SNAPSHOT_JPEG;
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_BMP);
    if (codec == nullptr || frame->width <= 0 || frame->height <= 0) return {};
    const AVPixelFormat pixels = jpeg ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR24;

    FramePtr converted(av_frame_alloc());
    if (!converted) return {};
    converted->format = pixels;
    converted->width = frame->width;
    converted->height = frame->height;
    // The buffer is sized from the format, width and height, so these must be set before.
    if (av_frame_get_buffer(converted.get(), 0) < 0) return {};
    // JPEG is converted to full range, matching the range set on the context and frame below.
    SwsContext* scaler = Scaler(nullptr, frame, pixels, jpeg);
    if (scaler == nullptr) return {};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, converted->data,
              converted->linesize);
    sws_freeContext(scaler);

    ContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return {};
    context->width = frame->width;
    context->height = frame->height;
    context->pix_fmt = pixels;
    // A video encoder needs a time base to open; for a single still its value has no effect.
    context->time_base = AVRational{1, 25};
    // Integer division rounds the quantiser down: quality 80 gives 1 + 20 * 30 / 99 = 7.
    if (jpeg) {
        // Quality 100 is the finest quantiser (1), quality 1 the coarsest (31).
        const int qscale = 1 + (100 - quality) * 30 / 99;
        context->color_range = AVCOL_RANGE_JPEG;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality fields are in lambda units, hence the factor; the context and the frame get
        // the same value.
        context->global_quality = FF_QP2LAMBDA * qscale;
        converted->quality = context->global_quality;
        converted->color_range = AVCOL_RANGE_JPEG;
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
    PacketPtr packet(av_packet_alloc());
    // The null frame tells the encoder that nothing follows, so it gives out the packet at once
    // instead of waiting for more input.
    if (!packet || avcodec_send_frame(context.get(), converted.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        return {};
    }
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

// The free functions accept null, so parts that were never created need no test. No lock is taken:
// no other call may still be running.
DisplayPlayer::~DisplayPlayer() {
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_frame_free(&m_last);
    sws_freeContext(m_rgbScaler);
    sws_freeContext(m_yuvScaler);
}

int DisplayPlayer::Open(QX_HWND window, const tagQX_STREAM_INFO& info) {
    std::lock_guard lock(m_lock);
    if (info.nCodec != QX_CODEC_H264 && info.nCodec != QX_CODEC_H265) return QX_ERR_NOT_SUPPORTED;
    const AVCodec* codec =
        avcodec_find_decoder(info.nCodec == QX_CODEC_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (codec == nullptr) return QX_ERR_NOT_SUPPORTED;
    m_decoder = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_last = av_frame_alloc();
    if (m_decoder == nullptr || m_packet == nullptr || m_frame == nullptr || m_last == nullptr)
        return QX_ERR_FAILED;
    m_decoder->thread_type = FF_THREAD_FRAME;
    m_decoder->thread_count = DecodeThreads(info.dFrameRate);
    if (avcodec_open2(m_decoder, codec, nullptr) < 0) return QX_ERR_FAILED;
    m_window = window;
    m_audioCodec = SoundCodec(info.nAudioCodec);
    return QX_OK;
}

void DisplayPlayer::Close() {
    std::lock_guard lock(m_lock);
    m_closed = true;
    m_sound = false;
    m_soundPlayer.reset();
    m_window = nullptr;
    m_assist = nullptr;
    m_draw = nullptr;
    m_yuv = nullptr;
    m_snapshots.clear();
}

int DisplayPlayer::InputData(int32_t frameType, const unsigned char* data, uint32_t length,
                             uint64_t timestamp_ms) {
    if (data == nullptr || length == 0) return QX_ERR_INVALID_ARG;
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    if (frameType == QX_FRAME_AUDIO) {
        if (m_soundPlayer) m_soundPlayer->Push(data, length);
        return QX_OK;
    }
    if (frameType != QX_FRAME_VIDEO) return QX_ERR_INVALID_ARG;
    return Decode(data, length, timestamp_ms);
}

int DisplayPlayer::Decode(const unsigned char* data, uint32_t length, uint64_t timestamp_ms) {
    // av_new_packet takes an int and adds the padding to it, so the sum must not overflow.
    if (length > static_cast<uint32_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return QX_ERR_INVALID_ARG;
    av_packet_unref(m_packet);
    // The packet gets its own buffer with the zeroed padding that FFmpeg decoders may read beyond
    // the data; the caller's buffer need not have any.
    if (av_new_packet(m_packet, static_cast<int>(length)) < 0) return QX_ERR_FAILED;
    std::memcpy(m_packet->data, data, length);
    m_packet->pts = static_cast<int64_t>(timestamp_ms);
    m_packet->dts = m_packet->pts;

    int sent = avcodec_send_packet(m_decoder, m_packet);
    // A decoder full of finished pictures refuses the packet with EAGAIN. The first round then
    // drains it, the packet is sent again, and the second round collects what that yields. If the
    // first send was taken, one round is enough.
    for (int round = 0; round < 2; ++round) {
        for (;;) {
            const int received = avcodec_receive_frame(m_decoder, m_frame);
            // Negative means either that no picture is ready or that decoding failed; both end the
            // drain, and the return value rests on the send result.
            if (received < 0) break;
            OnPicture(m_frame);
            av_frame_unref(m_frame);
            if (m_closed) return QX_OK;
        }
        if (sent != AVERROR(EAGAIN)) break;
        sent = avcodec_send_packet(m_decoder, m_packet);  // room again after the drain
    }
    if (sent == AVERROR_INVALIDDATA) {
        // One damaged frame is concealed by the next key frame; a long run means no video.
        return ++m_badPackets > kMaxBadPackets ? QX_ERR_FAILED : QX_OK;
    }
    if (sent < 0) return QX_ERR_FAILED;
    // Only bad packets in a row count towards the limit: one accepted packet starts the count
    // again.
    m_badPackets = 0;
    return QX_OK;
}

void DisplayPlayer::OnPicture(const AVFrame* frame) {
    // m_last is replaced before the callbacks run, so a size query or refresh after this point
    // uses the new picture. The reference shares the pixel buffers instead of copying them.
    av_frame_unref(m_last);
    if (av_frame_ref(m_last, frame) < 0) return;
    if (m_yuv != nullptr) DeliverYuv(frame);
    if (!m_snapshots.empty()) ServeSnapshots(frame);
    if (m_closed) return;
    // Switching the display off stops Show, including the draw callback; YUV delivery and
    // snapshots go on.
    if (m_display) Show(frame);
}

// A pooled picture is reused only when the pool is its sole owner, so one that a window still
// holds is not overwritten. If none is free a new one is made; beyond kPicturePool it is not
// pooled and goes away with its last user.
std::shared_ptr<platform::VideoPicture> DisplayPlayer::TakePicture(int width, int height) {
    std::shared_ptr<platform::VideoPicture> picture;
    for (auto& candidate : m_pictures) {
        if (candidate.use_count() == 1) {  // the window has let go of it
            picture = candidate;
            break;
        }
    }
    if (!picture) {
        picture = std::make_shared<platform::VideoPicture>();
        if (m_pictures.size() < kPicturePool) m_pictures.push_back(picture);
    }
    picture->width = width;
    picture->height = height;
    // Three bytes per pixel without row padding: 1920 x 1080 takes 6,220,800 bytes.
    picture->rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    return picture;
}

void DisplayPlayer::Show(const AVFrame* frame) {
    if (m_window == nullptr && m_assist == nullptr && m_draw == nullptr) return;
    // The clone shares the pixels but has its own size and crop fields, so cropping leaves the
    // caller's frame, which may be m_last, whole.
    FramePtr view(av_frame_clone(frame));
    if (!view) return;
    // Four zeros, the setting for no zoom, fail this test and show the whole picture.
    const bool zoomed = m_zoom[2] > m_zoom[0] && m_zoom[3] > m_zoom[1];
    int x0 = 0, y0 = 0;
    if (zoomed) {
        // Clamped to the picture: a rectangle beyond it shows what lies inside.
        x0 = std::clamp(m_zoom[0], 0, frame->width - 1);
        y0 = std::clamp(m_zoom[1], 0, frame->height - 1);
        // The lower bound x0 + 1 keeps at least one column. In a picture 704 wide, 600 to 900
        // shows columns 600 to 703, and 800 to 900 shows only column 703.
        const int x1 = std::clamp(m_zoom[2], x0 + 1, frame->width);
        const int y1 = std::clamp(m_zoom[3], y0 + 1, frame->height);
        view->crop_left = static_cast<size_t>(x0);
        view->crop_top = static_cast<size_t>(y0);
        view->crop_right = static_cast<size_t>(frame->width - x1);
        view->crop_bottom = static_cast<size_t>(frame->height - y1);
        // Without the flag FFmpeg may round the left edge to keep pointers aligned, and the view
        // would no longer start at the x0 given to the grid.
        if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0) return;
    }
    m_rgbScaler = Scaler(m_rgbScaler, view.get(), AV_PIX_FMT_RGB24, true);
    if (m_rgbScaler == nullptr) return;
    std::shared_ptr<platform::VideoPicture> picture = TakePicture(view->width, view->height);
    uint8_t* planes[4] = {picture->rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {view->width * 3, 0, 0, 0};
    sws_scale(m_rgbScaler, view->data, view->linesize, 0, view->height, planes, strides);

    // The grid gets the view's offset and the full picture size as well, so it can be placed by
    // the whole picture while zoomed.
    if (m_gridShown && m_grid)
        m_grid->Draw(picture->rgb.data(), view->width, view->height, x0, y0, frame->width,
                     frame->height);
    // The callback runs after the grid and before Present, so what it draws into the picture
    // reaches the windows.
    if (m_draw != nullptr) m_draw(m_handle, picture.get(), m_drawUser);
    if (m_closed) return;
    std::shared_ptr<const platform::VideoPicture> shown = picture;
    if (m_window != nullptr) m_window->Present(shown);
    // If both windows are the same, the picture is presented once.
    if (m_assist != nullptr && m_assist != m_window) m_assist->Present(shown);
}

void DisplayPlayer::DeliverYuv(const AVFrame* frame) {
    const int w = frame->width, h = frame->height;
    // Odd sizes round the chroma planes up: 5 x 3 has chroma planes of 3 x 2, so the buffer takes
    // 15 + 2 * 6 = 27 bytes.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) +
                        2 * static_cast<size_t>(cw) * static_cast<size_t>(ch);
    const auto format = PlainFormat(frame->format);
    // The callback gets no strides, so the decoder's planes can be passed directly only if their
    // rows have no padding; otherwise they are packed into m_yuvBuffer. That buffer is reused, so
    // its pointers hold only during the callback.
    if (format == AV_PIX_FMT_YUV420P && frame->linesize[0] == w && frame->linesize[1] == cw &&
        frame->linesize[2] == cw) {
        m_yuv(frame->data[0], frame->data[1], frame->data[2], m_yuvUser);
        return;
    }
    m_yuvBuffer.resize(size);
    uint8_t* planes[4] = {m_yuvBuffer.data(),
                          m_yuvBuffer.data() + static_cast<size_t>(w) * static_cast<size_t>(h),
                          m_yuvBuffer.data() + static_cast<size_t>(w) * static_cast<size_t>(h) +
                              static_cast<size_t>(cw) * static_cast<size_t>(ch),
                          nullptr};
    int strides[4] = {w, cw, cw, 0};
    if (format == AV_PIX_FMT_YUV420P) {
        av_image_copy(planes, strides, const_cast<const uint8_t**>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, w, h);
    } else {
        // The target keeps the source's range: only the pixel layout is converted.
        m_yuvScaler = Scaler(m_yuvScaler, frame, AV_PIX_FMT_YUV420P, IsFullRange(frame));
        if (m_yuvScaler == nullptr) return;
        sws_scale(m_yuvScaler, frame->data, frame->linesize, 0, h, planes, strides);
    }
    m_yuv(planes[0], planes[1], planes[2], m_yuvUser);
}

void DisplayPlayer::ServeSnapshots(const AVFrame* frame) {
    std::vector<SnapshotRequest> requests;
    requests.swap(m_snapshots);  // a callback may ask for the next one
    for (const SnapshotRequest& request : requests) {
        const std::vector<uint8_t> bytes = EncodePicture(frame, request.format, request.quality);
        // A request whose encoding fails is dropped without its callback being called, and after a
        // close the remaining ones are skipped too.
        if (bytes.empty() || m_closed) continue;
        request.callback(m_handle, request.format, bytes.data(),
                         static_cast<uint32_t>(bytes.size()), request.user);
    }
}

int DisplayPlayer::SetAttr(const QX_PLAYER_ATTR& attr) {
    std::lock_guard lock(m_lock);
    m_attr = attr;
    return QX_OK;
}

int DisplayPlayer::SetSound(bool open) {
    std::unique_ptr<SoundPlayer> stopped;  // joined after the lock, so frames keep flowing
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    m_sound = open;
    if (!open) {
        stopped = std::move(m_soundPlayer);
    } else if (!m_soundPlayer) {
        if (!m_sink) m_sink = MakeSystemSoundSink();
        m_soundPlayer = std::make_unique<SoundPlayer>(m_sink, m_audioCodec);
    }
    return QX_OK;
}

void DisplayPlayer::SetSoundSink(std::shared_ptr<SoundSink> sink) {
    std::lock_guard lock(m_lock);
    m_sink = std::move(sink);
}

bool DisplayPlayer::SoundOpen() const {
    std::lock_guard lock(m_lock);
    return m_sound;
}

// Draws the last picture again, so a new zoom or grid shows without waiting for data. Without a
// picture, or with the display off, it does nothing and still returns QX_OK.
int DisplayPlayer::Refresh() {
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    if (m_display && m_last->data[0] != nullptr) Show(m_last);
    return QX_OK;
}

// Takes effect with the next picture; Refresh brings back the last one at once.
int DisplayPlayer::EnableDisplay(bool enable) {
    std::lock_guard lock(m_lock);
    m_display = enable;
    return QX_OK;
}

// Reports the decoded size, not the zoomed part, since cropping is done on a clone. Before the
// first picture both values are 0 and the call fails.
int DisplayPlayer::GetPicSize(uint32_t* width, uint32_t* height) {
    std::lock_guard lock(m_lock);
    if (width == nullptr || height == nullptr) return QX_ERR_INVALID_ARG;
    const bool known = m_last->data[0] != nullptr;
    *width = known ? static_cast<uint32_t>(m_last->width) : 0;
    *height = known ? static_cast<uint32_t>(m_last->height) : 0;
    return known ? QX_OK : QX_ERR_FAILED;
}

// Only queues the request: QX_OK means accepted, and the callback comes with the next decoded
// picture, during the InputData call that yields it.
int DisplayPlayer::Snapshot(QX_SNAPSHOT_FORMAT_E format, int32_t quality,
                            QX_SNAPSHOT_CALLBACK callback, void* user) {
    if (callback == nullptr || quality < 1 || quality > 100) return QX_ERR_INVALID_ARG;
    if (format != QX_SNAPSHOT_JPEG && format != QX_SNAPSHOT_BMP) return QX_ERR_NOT_SUPPORTED;
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    m_snapshots.push_back(SnapshotRequest{format, quality, callback, user});
    return QX_OK;
}

// Right and bottom are exclusive: 0 to 352 is 352 columns. The picture's size is not checked here,
// as it may be unknown or change; Show clamps the rectangle to each picture.
int DisplayPlayer::SetZoomRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool none = left == 0 && top == 0 && right == 0 && bottom == 0;
    if (!none && (left < 0 || top < 0 || right <= left || bottom <= top)) return QX_ERR_INVALID_ARG;
    std::lock_guard lock(m_lock);
    m_zoom[0] = left;
    m_zoom[1] = top;
    m_zoom[2] = right;
    m_zoom[3] = bottom;
    return QX_OK;
}

int DisplayPlayer::SetAssistWnd(QX_HWND window) {
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    m_assist = window;
    return QX_OK;
}

// A null text keeps the stored grid and only switches its visibility, an empty one removes it, and
// another replaces it. Parsing comes before any change, so a bad text leaves both the grid and its
// visibility as they were.
int DisplayPlayer::SetMDGrid(bool show, const char* grid) {
    std::optional<MdGrid> parsed;
    if (grid != nullptr && *grid != '\0') {
        parsed = MdGrid::Parse(grid);
        if (!parsed) return QX_ERR_INVALID_ARG;
    }
    std::lock_guard lock(m_lock);
    m_gridShown = show;
    if (parsed || grid != nullptr) m_grid = std::move(parsed);
    return QX_OK;
}

// The callback and its user pointer change together under the lock, so a picture is not delivered
// with a mixed pair. Null removes the callback.
int DisplayPlayer::SetDrawCallback(QX_DRAW_CALLBACK callback, void* user) {
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    m_draw = callback;
    m_drawUser = user;
    return QX_OK;
}

int DisplayPlayer::SetYuvCallback(QX_YUV_CALLBACK callback, void* user) {
    std::lock_guard lock(m_lock);
    if (m_closed) return QX_ERR_BAD_HANDLE;
    m_yuv = callback;
    m_yuvUser = user;
    return QX_OK;
}

}  // namespace qxsdk
