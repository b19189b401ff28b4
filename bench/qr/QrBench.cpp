// Encodes per second for typical P2P IDs and for a version-20 text, against libqrencode on
// the same texts in the same run. Both evaluate all eight masks. Run:
//   qr_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <array>
#include <string>

#include "lorvex/qr/QrCode.h"

namespace {

// 15 to 25 characters, in the shapes devices use: upper-case with digits, lower-case, dashes.
const std::array<std::string, 8> kP2PIds = {
    "VSTC123456ABCDE",            // 15
    "vstb654321xyzab",            // 15
    "ABCD-123456-EFGHI",          // 17
    "HXWX0123456789ABCD",         // 18
    "p2p-sz-20240611-0042",       // 20
    "JAXC-000117-UVWXYZ-77",      // 21
    "ipc_a1b2c3d4e5f6g7h8i9",     // 22
    "NVR-8CH-2024-06-000123-ZZ",  // 25
};

std::string Version20Text() {
    // 640 bytes of 8-bit text: more than version 19-M holds, less than version 20-M.
    std::string s;
    while (s.size() < 640) s += "camera roof north 17 rtsp://10.0.0.17:554/stream1 ";
    s.resize(640);
    return s;
}

void BM_Lorvex_P2PId(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        auto code = qr::QrCode::Encode(kP2PIds[i++ % kP2PIds.size()]);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Libqrencode_P2PId(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(kP2PIds[i++ % kP2PIds.size()].c_str(), 0, QR_ECLEVEL_M,
                                           QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Lorvex_Version20(benchmark::State& state) {
    const std::string text = Version20Text();
    if (qr::QrCode::Encode(text)->Version() != 20) state.SkipWithError("text is not version 20");
    for (auto _ : state) {
        auto code = qr::QrCode::Encode(text);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Libqrencode_Version20(benchmark::State& state) {
    const std::string text = Version20Text();
    QRcode* probe = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (probe == nullptr || probe->version != 20)
        state.SkipWithError("text is not version 20 for libqrencode");
    QRcode_free(probe);
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
    state.SetItemsProcessed(state.iterations());
}

// Side by side: each pair runs back to back.
BENCHMARK(BM_Lorvex_P2PId);
BENCHMARK(BM_Libqrencode_P2PId);
BENCHMARK(BM_Lorvex_Version20);
BENCHMARK(BM_Libqrencode_Version20);

}  // namespace

BENCHMARK_MAIN();
