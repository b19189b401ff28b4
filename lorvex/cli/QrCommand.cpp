// lorvex-cli qr: writes the QR image of a text, the same image the P2P page shows, so
// production lines can print device labels from scripts.

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "common/platform/Paths.h"
#include "lorvex/cli/Commands.h"
#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrCode.h"
#include "lorvex/qr/QrPng.h"

namespace cli {

namespace {

struct QrOptions {
    std::string text;
    std::string input;
    std::string out;
    bool png = false;
    bool shift_jis = false;
};

bool EndsWithPng(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// The text's bytes exactly as given: from the argument or from --input (a file, or "-").
std::optional<std::string> ReadText(const QrOptions& o) {
    if (o.input.empty()) return o.text;
    if (o.input == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    std::ifstream in(o.input, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunQr(const QrOptions& o) {
    if (!o.text.empty() && !o.input.empty()) {
        std::cerr << "lorvex-cli qr: give the text or --input, not both\n";
        return kExitBadInput;
    }
    const std::optional<std::string> text = ReadText(o);
    if (!text) {
        std::cerr << "lorvex-cli qr: cannot read " << o.input << ": " << std::strerror(errno)
                  << "\n";
        return kExitBadInput;
    }
    qr::EncodeError error;
    const auto encoding = o.shift_jis ? qr::TextEncoding::kShiftJis : qr::TextEncoding::kUtf8;
    const std::optional<qr::QrCode> code = qr::QrCode::Encode(*text, encoding, &error);
    if (!code) {
        std::cerr << "lorvex-cli qr: cannot encode the text: " << error.message << "\n";
        return kExitBadInput;
    }
    const bool png = o.png || EndsWithPng(o.out);
    if (!platform::AtomicWriteFile(o.out, png ? qr::RenderQrPng(*code) : qr::RenderQrBmp(*code))) {
        std::cerr << "lorvex-cli qr: cannot write " << o.out << ": " << std::strerror(errno)
                  << "\n";
        return kExitFailure;
    }
    const qr::ImageGeometry g = qr::BmpGeometry(code->Size());
    std::cout << o.out << ": " << (png ? "PNG" : "BMP") << ", QR version " << code->Version()
              << "-M, " << code->Size() << " x " << code->Size() << " modules, mask "
              << code->Mask() << ", " << g.width << " x " << g.height << " pixels\n";
    return kExitOk;
}

}  // namespace

void AddQrCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<QrOptions>();
    auto* qr = app.add_subcommand("qr", "Write a QR code image of a text (BMP, or PNG)");
    qr->add_option("text", options->text, "The text to encode, e.g. a P2P ID");
    qr->add_option("--out,-o", options->out, "The image file to write")->required();
    qr->add_option("--input,-i", options->input,
                   "Read the text's bytes from this file (- for standard input)");
    qr->add_flag("--png", options->png,
                 "Write a PNG instead of a BMP (also chosen by a .png file name)");
    qr->add_flag("--shift-jis", options->shift_jis,
                 "The text is Shift-JIS: its Kanji go into Kanji mode");
    qr->footer(
        "The image has 6 pixels per module and a 4-pixel white border. Exit codes: 0 written, "
        "1 the file could not be written, 2 bad arguments or a text that cannot be encoded.");
    qr->callback([options, &context] { context.exit_code = RunQr(*options); });
}

}  // namespace cli
