// lorvex-cli qr: writes the QR image of a text, the same image the P2P page shows, so
// production lines can print device labels from scripts.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/platform/FileIo.h"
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

// The text's bytes exactly as given: from the argument or from --input (a file, a pipe, or
// "-" for standard input), never more than a QR code can hold plus one.
platform::FileContent ReadText(const QrOptions& o) {
    if (o.input.empty()) {
        platform::FileContent given;
        given.bytes = o.text;
        return given;
    }
    const platform::ReadOptions limit{.max_bytes = qr::QrCode::kMaxTextBytes,
                                      .regular_only = false};
    return o.input == "-" ? platform::ReadStandardInput(limit) : platform::ReadFile(o.input, limit);
}

// Whether standard output is the file just written (--out /dev/stdout): the summary must not
// go into the image.
bool StdoutIs(const std::string& path) {
    struct stat out {};
    struct stat target {};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &target) == 0 &&
           out.st_dev == target.st_dev && out.st_ino == target.st_ino;
}

int RunQr(const QrOptions& o) {
    if (!o.text.empty() && !o.input.empty()) {
        std::cerr << "lorvex-cli qr: give the text or --input, not both\n";
        return kExitBadInput;
    }
    const platform::FileContent text = ReadText(o);
    if (text.status == platform::FileStatus::kTooLarge) {
        std::cerr << "lorvex-cli qr: cannot encode the text: " << o.input << " holds more than the "
                  << qr::QrCode::kMaxTextBytes << " bytes a QR code can hold\n";
        return kExitBadInput;
    }
    if (!text) {
        std::cerr << "lorvex-cli qr: cannot read " << o.input << ": " << text.Message() << "\n";
        return kExitBadInput;
    }
    qr::EncodeError error;
    const auto encoding = o.shift_jis ? qr::TextEncoding::kShiftJis : qr::TextEncoding::kUtf8;
    const std::optional<qr::QrCode> code = qr::QrCode::Encode(text.bytes, encoding, &error);
    if (!code) {
        std::cerr << "lorvex-cli qr: cannot encode the text: " << error.message << "\n";
        return kExitBadInput;
    }
    const bool png = o.png || EndsWithPng(o.out);
    // A label is written and printed at once: the rename keeps it whole, a flush to disk would
    // only slow every call down.
    const platform::FileResult written =
        platform::AtomicWriteFile(o.out, png ? qr::RenderQrPng(*code) : qr::RenderQrBmp(*code),
                                  {.durable = false, .direct_to_non_regular = true});
    if (!written) {
        std::cerr << "lorvex-cli qr: cannot write " << o.out << ": " << written.Message() << "\n";
        return kExitFailure;
    }
    const qr::ImageGeometry g = qr::BmpGeometry(code->Size());
    std::ostream& summary = StdoutIs(o.out) ? std::cerr : std::cout;
    summary << o.out << ": " << (png ? "PNG" : "BMP") << ", QR version " << code->Version()
            << "-M, " << code->Size() << " x " << code->Size() << " modules, mask " << code->Mask()
            << ", " << g.width << " x " << g.height << " pixels\n";
    return kExitOk;
}

}  // namespace

std::optional<int> RunPlainQr(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "qr") != 0) return std::nullopt;
    const auto is_out = [](const char* a) {
        return std::strcmp(a, "--out") == 0 || std::strcmp(a, "-o") == 0;
    };
    // Nothing the parser could read as an option or take apart.
    const auto plain = [](const char* a) { return a[0] != '\0' && a[0] != '-'; };
    QrOptions o;
    if (is_out(argv[2]) && plain(argv[3]) && plain(argv[4])) {
        o.out = argv[3];
        o.text = argv[4];
    } else if (plain(argv[2]) && is_out(argv[3]) && plain(argv[4])) {
        o.text = argv[2];
        o.out = argv[4];
    } else {
        return std::nullopt;
    }
    return RunQr(o);
}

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
