// The leanest program that does lorvex-cli qr's job: encode the text, write the PNG by the
// same atomic rename, nothing else. qr_cli_bench runs it as the floor of one label per call.
//   qr_label_floor OUT.png TEXT

#include "common/platform/FileIo.h"
#include "lorvex/qr/QrCode.h"
#include "lorvex/qr/QrPng.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto code = qr::QrCode::Encode(argv[2]);
    if (!code) return 2;
    return platform::AtomicWriteFile(argv[1], qr::RenderQrPng(*code), {.durable = false}) ? 0 : 1;
}
