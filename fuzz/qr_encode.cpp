// Texts from devices and scripts into the QR encoder: any bytes, in either text encoding,
// must give a symbol whose segments cover the text exactly, or a clear refusal.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrCode.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto encoding = (data[0] & 1) ? qr::TextEncoding::kShiftJis : qr::TextEncoding::kUtf8;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    qr::EncodeError error;
    const auto code = qr::QrCode::Encode(text, encoding, &error);
    if (!code) {
        Check(!error.message.empty());
        Check(text.empty() == (error.code == qr::EncodeErrorCode::kEmptyText));
        return 0;
    }
    Check(code->Version() >= 1 && code->Version() <= 40);
    Check(code->Size() == 17 + 4 * code->Version());
    size_t next = 0;
    for (const qr::Segment& s : code->Segments()) {
        Check(s.begin == next && s.length > 0);
        next += s.length;
    }
    Check(next == text.size());
    for (const int penalty : code->Penalties())
        Check(penalty >= code->Penalties()[static_cast<size_t>(code->Mask())]);

    // Another mask over the same segments builds too, and the image has its full size.
    const int other = (data[0] >> 1) & 7;
    const qr::QrCode forced =
        qr::QrCode::FromSegments(text, code->Segments(), code->Version(), other);
    Check(forced.Mask() == other);
    // One image buffer for all inputs: a fresh one of up to 3 MB per input costs more in
    // page faults than the whole encoding.
    static std::string image;
    qr::RenderQrBmp(*code, image);
    Check(image.size() == qr::BmpGeometry(code->Size()).file_size);
    return 0;
}
