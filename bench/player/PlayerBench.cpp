// The display player and the MP4 writer on a 1080p, 4 Mbit/s H.264 stream (50 frames, a
// key frame every 25), each against the leanest code doing the same job, in one run:
//
//   decode:  FFmpeg's bare decode with the same frame threads (the floor), the player with
//            its display off (decode and bookkeeping), and the player showing every picture
//            (decode, one RGB conversion, the window's Present);
//   record:  writing the frames' bytes to a file as they come (the floor), FFmpeg's MP4
//            muxer written plainly (moov at the end), and QX_PLAYER_Mp4Write (fragmented).
//
// Every run checks its result: the same number of pictures as the bare decode, at full
// size; every record file read back holds all 50 frames.
//
//   player_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/platform/PostTarget.h"
#include "sdk/qx_player.h"
#include "tests/support/VideoFixture.h"

namespace {

// Encoded on the first call and shared from then on, so every benchmark reads the same bytes. main
// makes that first call before the benchmarks start, which keeps the encoding out of their times.
// The clip's frames are empty when it could not be encoded; main stops there, so the benchmarks
// may use front().
const testsupport::VideoClip& Clip() {
    static const testsupport::VideoClip clip =
        testsupport::EncodeClip(testsupport::ClipSpec{.width = 1920,
                                                      .height = 1080,
                                                      .frames = 50,
                                                      .gop = 25,
                                                      .detail = 24,
                                                      .bitRate = 4'000'000});
    return clip;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("player_bench_") + name))
        .string();
}

// Counts the pictures handed out by the time the last packet is in. Frame threads hold pictures
// back, so the count depends on thread_count, and RunPlayer demands the same count from the
// player: the thread settings here and the player's have to change together.
int BareDecode(const testsupport::VideoClip& clip) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_type = FF_THREAD_FRAME;
    // Four threads on a 16-core machine, two on a 2-core one. hardware_concurrency may return 0
    // when it cannot tell, and FFmpeg takes 0 as a request to choose the number itself. Both
    // thread fields must be set before avcodec_open2, which starts the threads.
    context->thread_count = static_cast<int>(std::min(4u, std::thread::hardware_concurrency()));
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    for (const auto& f : clip.frames) {
        // av_new_packet adds the zeroed padding that FFmpeg's parsers may read past the end of the
        // data, which a plain vector does not promise. The copy is therefore part of the floor's
        // cost.
        av_new_packet(packet, static_cast<int>(f.bytes.size()));
        std::memcpy(packet->data, f.bytes.data(), f.bytes.size());
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        // Takes every picture that is ready before the next packet goes in: a decoder with full
        // output refuses input, and that packet would be lost. A negative result here normally
        // means that it wants more data.
        while (avcodec_receive_frame(context, frame) >= 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// Takes the place of a real window: it accepts everything and draws nothing, so the drawing itself
// is not measured. Holding the last picture keeps its pixels alive for the size check after the
// player is closed.
class CountingWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage) override { return true; }
    bool Present(std::shared_ptr<const platform::VideoPicture> picture) override {
        ++shown;
        last = std::move(picture);
        return true;
    }
    int shown = 0;
    std::shared_ptr<const platform::VideoPicture> last;
};

// The callback is set before the first frame goes in, so no picture escapes the count, and the
// count is read after the close. It adds to *yuvPictures, which the caller must set to zero; the
// counter and the window must both outlive the player.
int PlayerDecode(const testsupport::VideoClip& clip, bool display, int* yuvPictures,
                 CountingWindow* window) {
    const tagQX_STREAM_INFO info = clip.Info();
    QX_HANDLE player = 0;
    QX_PLAYER_Open(&player, window, &info);
    QX_PLAYER_EnableDisplay(player, display ? 1 : 0);
    QX_PLAYER_SetYuvCallback(
        player,
        [](const uint8_t*, const uint8_t*, const uint8_t*, void* user) {
            ++*static_cast<int*>(user);
        },
        yuvPictures);
    for (const auto& f : clip.frames)
        QX_PLAYER_InputData(player, QX_FRAME_VIDEO, f.bytes.data(),
                            static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms);
    QX_PLAYER_Close(player);
    return *yuvPictures;
}

void BM_Decode_BareFFmpeg(benchmark::State& state) {
    const auto& clip = Clip();
    for (auto _ : state) benchmark::DoNotOptimize(BareDecode(clip));
    // The rate multiplies the frames by the iterations and divides by the elapsed time: 50 frames
    // at 100 ms an iteration give 500 fps.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(clip.frames.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// The expected count is decoded before the timed loop. Each iteration opens and closes its own
// player, so that cost is in the time, and a new window and counter start again from zero.
void RunPlayer(benchmark::State& state, bool display) {
    const auto& clip = Clip();
    const int expected = BareDecode(clip);
    for (auto _ : state) {
        CountingWindow window;
        int pictures = 0;
        PlayerDecode(clip, display, &pictures, &window);
        // With the display off there is nothing to look at and the check passes. Otherwise each
        // counted picture must have been presented, and the last must be full size in packed RGB
        // without row padding: 1920 * 1080 * 3 = 6 220 800 bytes.
        const bool shownRight =
            !display ||
            (window.shown == pictures && window.last && window.last->width == clip.width &&
             window.last->rgb.size() == static_cast<size_t>(clip.width * clip.height * 3));
        if (pictures != expected || !shownRight) {
            state.SkipWithError("the player's pictures differ from the bare decode's");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(clip.frames.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Decode_PlayerDisplayOff(benchmark::State& state) {
    RunPlayer(state, false);
}
void BM_Decode_PlayerShowsEveryPicture(benchmark::State& state) {
    RunPlayer(state, true);
}

bool CheckFile(benchmark::State& state, const std::string& path, int frames) {
    const testsupport::FileReadout file = testsupport::ReadVideoFile(path);
    if (!file.opened || file.packets != frames) {
        state.SkipWithError("the record does not hold every frame");
        return false;
    }
    return true;
}

void BM_Record_RawBytes(benchmark::State& state) {
    const auto& clip = Clip();
    const std::string path = TempPath("raw.h264");
    for (auto _ : state) {
        // "wb" empties the file, so each iteration writes it anew. The close belongs to the timed
        // work, as it flushes what stdio still buffers.
        FILE* file = std::fopen(path.c_str(), "wb");
        for (const auto& f : clip.frames) std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
        std::fclose(file);
    }
    const auto size = std::filesystem::file_size(path);
    size_t expected = 0;
    for (const auto& f : clip.frames) expected += f.bytes.size();
    if (size != expected) state.SkipWithError("short raw file");
    std::filesystem::remove(path);
}

void BM_Record_FFmpegPlainMp4(benchmark::State& state) {
    const auto& clip = Clip();
    const std::string path = TempPath("plain.mp4");
    const auto& key = clip.frames.front().bytes;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
        avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        AVStream* stream = avformat_new_stream(format, nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_H264;
        stream->codecpar->width = clip.width;
        stream->codecpar->height = clip.height;
        // The key frame's units as extradata: the muxer takes the parameter sets from them.
        stream->codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(key.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        // The bytes after the copy stay zero as padding, and extradata_size leaves them out. The
        // stream owns this buffer and avformat_free_context frees it, so it must come from
        // FFmpeg's allocator.
        std::memcpy(stream->codecpar->extradata, key.data(), key.size());
        stream->codecpar->extradata_size = static_cast<int>(key.size());
        stream->time_base = AVRational{1, 90000};
        if (avformat_write_header(format, nullptr) < 0) {
            state.SkipWithError("the plain muxer did not start");
            avio_closep(&format->pb);
            avformat_free_context(format);
            return;
        }
        AVPacket* packet = av_packet_alloc();
        int64_t dts = 0;
        for (const auto& f : clip.frames) {
            av_new_packet(packet, static_cast<int>(f.bytes.size()));
            std::memcpy(packet->data, f.bytes.data(), f.bytes.size());
            // Times are in ticks of the 1/90000 time base: 90000 / 25 = 3600 a frame, so 50 frames
            // last 180 000 ticks, or 2 s. Equal pts and dts mean that pictures are shown in
            // decoding order.
            packet->pts = packet->dts = dts;
            packet->duration = 3600;
            dts += 3600;
            if (f.key) packet->flags |= AV_PKT_FLAG_KEY;
            // av_write_frame leaves the packet with the caller, hence the unref after it. With a
            // single stream there is nothing to interleave.
            av_write_frame(format, packet);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // The trailer is written through format->pb, so it comes before the close, and the context
        // that holds pb is freed last.
        av_write_trailer(format);
        avio_closep(&format->pb);
        avformat_free_context(format);
    }
    CheckFile(state, path, static_cast<int>(clip.frames.size()));
    std::filesystem::remove(path);
}

void BM_Record_QxMp4Write(benchmark::State& state) {
    const auto& clip = Clip();
    const std::string path = TempPath("qx.mp4");
    const tagQX_STREAM_INFO info = clip.Info();
    for (auto _ : state) {
        QX_HANDLE writer = 0;
        QX_PLAYER_Mp4Open(&writer, path.c_str(), &info);
        for (const auto& f : clip.frames)
            if (QX_PLAYER_Mp4Write(writer, QX_FRAME_VIDEO, f.bytes.data(),
                                   static_cast<uint32_t>(f.bytes.size()), f.timestamp_ms) < 0)
                state.SkipWithError("write error");
        QX_PLAYER_Mp4Close(writer);
    }
    // Reads back the last iteration's file, outside the timed loop.
    CheckFile(state, path, static_cast<int>(clip.frames.size()));
    std::filesystem::remove(path);
}

}  // namespace

// Decoding runs on worker threads, which the main thread's CPU time would miss, so the decode runs
// go by the wall clock.
BENCHMARK(BM_Decode_BareFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_PlayerDisplayOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode_PlayerShowsEveryPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Record_RawBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record_FFmpegPlainMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record_QxMp4Write)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (Clip().frames.empty()) {
        std::fprintf(stderr, "player_bench: no libx264 encoder for the test clip\n");
        return 1;
    }
    std::size_t bytes = 0;
    for (const auto& f : Clip().frames) bytes += f.bytes.size();
    // Goes to stderr to keep the report on stdout clean. 1 000 000 bytes in 50 frames would print
    // as 1 000 000 * 8 * 25 / 50 / 1e6 = 4.0 Mbit/s; the empty clip was turned away above, so the
    // divisor is not zero.
    std::fprintf(
        stderr, "clip: %zu frames, %zu bytes (%.1f Mbit/s at 25 fps)\n", Clip().frames.size(),
        bytes,
        static_cast<double>(bytes) * 8 * 25 / static_cast<double>(Clip().frames.size()) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
