// lorvex-cli qr, run as a script on a production line would run it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrPng.h"
#include "tests/qr/QrTestSupport.h"
#include "tests/support/Sandbox.h"

namespace qr {
namespace {

// GoogleTest builds a new fixture for each test, so every test has its own sandbox and finds no
// files of another.
class QrCliTest : public ::testing::Test {
protected:
    testsupport::Sandbox sandbox;

    // `args` is taken by value, so putting the program and its subcommand in front does not touch
    // the caller's list. `input` is what the program gets on standard input, empty by default.
    qrtest::ProcessResult Cli(std::vector<std::string> args, std::string_view input = {}) {
        args.insert(args.begin(), {LORVEX_CLI, "qr"});
        return qrtest::RunProcess(args, sandbox.Path(), input);
    }
};

// Checks the summary line to the character and the file to the byte. A version 2 code has 17 + 4 *
// 2 = 25 modules a side. The mask is asked from the library rather than written out, so the line
// has to agree with the encoder's own choice.
TEST_F(QrCliTest, WritesTheBmpOfTheText) {
    const std::string out = (sandbox / "label.bmp").string();
    const auto r = Cli({"--out", out, "abcdefghijklmnopqrst"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, out + ": BMP, QR version 2-M, 25 x 25 modules, mask " +
                         std::to_string(QrCode::Encode("abcdefghijklmnopqrst")->Mask()) +
                         ", 158 x 158 pixels\n");
    EXPECT_EQ(testsupport::ReadFile(out), RenderQrBmp(*QrCode::Encode("abcdefghijklmnopqrst")));
}

// The plain forms skip the option parser; every other spelling of the same call goes through
// it. Both give the same file, the same lines and the same exit code, failures included.
TEST_F(QrCliTest, PlainFormsAndParsedFormsAgree) {
    const std::string text = "VSTC123456ABCDE";
    struct Form {
        const char* name;
        std::vector<std::string> args;  // "OUT" stands for the file
    };
    // The first form is the reference the others are compared with. The text is plain ASCII, so
    // the extra --shift-jis in the last form must not change the result.
    const std::vector<Form> forms = {
        {"plain, --out first", {"--out", "OUT", text}},
        {"plain, -o first", {"-o", "OUT", text}},
        {"plain, text first", {text, "--out", "OUT"}},
        {"parsed, --out=", {"--out=OUT", text}},
        {"parsed, a flag more", {"--out", "OUT", text, "--shift-jis"}},
    };
    // Two targets that can be written, one per image format, and two that cannot: a file in a
    // folder that is not there, and a folder itself.
    for (const std::string& target :
         {(sandbox / "label.bmp").string(), (sandbox / "label.png").string(),
          (sandbox / "no" / "x.bmp").string(), sandbox.Path().string()}) {
        std::optional<qrtest::ProcessResult> first;
        std::string first_file;
        for (const Form& f : forms) {
            std::vector<std::string> args;
            for (const std::string& a : f.args) {
                std::string arg = a;
                // Replaces inside the argument, so "--out=OUT" works as well as a separate "OUT".
                // The text must not contain "OUT", or it would be changed too.
                if (const auto at = arg.find("OUT"); at != std::string::npos)
                    arg.replace(at, 3, target);
                args.push_back(arg);
            }
            // Without this, a form that wrote nothing would pass on the file of the form before
            // it. The check for a regular file also keeps the sandbox folder, which is the last
            // target, from being removed.
            if (std::filesystem::is_regular_file(target)) std::filesystem::remove(target);
            const auto r = Cli(args);
            const std::string file =
                std::filesystem::is_regular_file(target) ? testsupport::ReadFile(target) : "";
            // Only agreement is tested here; whether the first result is right is left to the
            // other tests.
            if (!first) {
                first = r;
                first_file = file;
                continue;
            }
            EXPECT_EQ(r.exit_code, first->exit_code) << f.name << " " << target;
            EXPECT_EQ(r.out, first->out) << f.name << " " << target;
            EXPECT_EQ(r.err, first->err) << f.name << " " << target;
            EXPECT_EQ(file, first_file) << f.name << " " << target;
        }
    }
}

TEST_F(QrCliTest, PngByFlagOrByName) {
    // The flag makes a PNG whatever the name ends in, and the ending counts in capitals too.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--png", "--out", (sandbox / "a.img").string(), "ABC-123"},
          std::vector<std::string>{"--out", (sandbox / "b.PNG").string(), "ABC-123"}}) {
        const auto r = Cli(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // In both lists the output path is the last argument but one, just before the text.
        EXPECT_EQ(testsupport::ReadFile(args[args.size() - 2]),
                  RenderQrPng(*QrCode::Encode("ABC-123")));
    }
}

TEST_F(QrCliTest, ShiftJisInputFromAFileOrStandardInput) {
    // Four two-byte characters in Shift JIS. Given as raw bytes, so the test does not depend on
    // the encoding of the source.
    const std::string kanji = "\x93\x5f\xe4\xaa\x93\x5f\xe4\xaa";
    const auto in = sandbox.Write("id.txt", kanji);
    const auto expected = RenderQrBmp(*QrCode::Encode(kanji, TextEncoding::kShiftJis));
    const std::string out = (sandbox / "k.bmp").string();
    auto r = Cli({"--shift-jis", "--input", in.string(), "--out", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testsupport::ReadFile(out), expected);
    // "-" stands for standard input, which must give the same image as the file did.
    r = Cli({"--shift-jis", "--input", "-", "--out", out}, kanji);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testsupport::ReadFile(out), expected);
}

// Exit code 2 goes with a text or options that cannot be used, 1 with an output that cannot be
// written. Standard output must stay empty in every case, so a script does not take a failure for
// a summary.
TEST_F(QrCliTest, Failures) {
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int exit_code;
        std::string error;  // part of standard error
    };
    const std::string out = (sandbox / "x.bmp").string();
    // The 19220 bits in the first row are 2400 * 8 for the bytes plus a 4-bit mode and a 16-bit
    // length.
    const std::vector<Case> kCases = {
        {"too long",
         {"--out", out, std::string(2400, 'x')},
         2,
         "lorvex-cli qr: cannot encode the text: the text is too long for a QR code: it needs "
         "19220 data bits"},
        {"empty",
         {"--out", out, ""},
         2,
         "lorvex-cli qr: cannot encode the text: the text is empty"},
        {"no text at all", {"--out", out}, 2, "the text is empty"},
        {"no --out", {"ABC"}, 2, "--out"},
        {"text and --input",
         {"--out", out, "--input", out, "ABC"},
         2,
         "give the text or --input, not both"},
        {"unreadable input",
         {"--out", out, "--input", (sandbox / "none").string()},
         2,
         "cannot read"},
        {"unwritable output",
         {"--out", (sandbox / "no" / "x.bmp").string(), "ABC"},
         1,
         "cannot write"},
        {"a folder as input",
         {"--out", out, "--input", sandbox.Path().string()},
         2,
         "cannot read " + sandbox.Path().string() + ": not a regular file"},
        // Endless input: refused after the longest encodable text, not read to the end.
        {"endless input",
         {"--out", out, "--input", "/dev/zero"},
         2,
         "cannot encode the text: /dev/zero holds more than the 5596 bytes a QR code can hold"},
        {"a folder as output", {"--out", sandbox.Path().string(), "ABC"}, 1, "not a regular file"},
    };
    for (const Case& c : kCases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.why << ": " << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.why << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.why;
    }
    // Checked once after all the rows: none of the failed calls may have left a file at the shared
    // output path.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Digits are the densest content, ten bits for three. 5596 digits take 1865 * 10 + 4 = 18654 bits,
// and with 4 for the mode and 14 for the length that makes 18672, exactly the 2334 data bytes of
// version 40-M.
TEST_F(QrCliTest, TheLongestTextFitsAndOneMoreByteDoesNot) {
    const std::string out = (sandbox / "long.bmp").string();
    const auto fits = sandbox.Write("fits.txt", std::string(QrCode::kMaxTextBytes, '7'));
    auto r = Cli({"--input", fits.string(), "--out", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("QR version 40-M"), std::string::npos) << r.out;
    // One byte over the limit gets the same message as the endless device in Failures.
    const auto over = sandbox.Write("over.txt", std::string(QrCode::kMaxTextBytes + 1, '7'));
    r = Cli({"--input", over.string(), "--out", out});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("more than the 5596 bytes"), std::string::npos) << r.err;
}

// The label goes to standard output as it is; the summary then goes to standard error.
TEST_F(QrCliTest, StandardOutputAsTheImage) {
    const auto r = Cli({"--png", "--out", "/dev/stdout", "ABC-123"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Compared whole, so a summary line mixed into the image would fail here.
    EXPECT_EQ(r.out, RenderQrPng(*QrCode::Encode("ABC-123")));
    EXPECT_NE(r.err.find("/dev/stdout: PNG, QR version 1-M"), std::string::npos) << r.err;
}

TEST_F(QrCliTest, ALinkedLabelIsWrittenThroughAndAReadOnlyOneKept) {
    const auto target = sandbox.Write("labels/real.bmp", "old");
    // The relative target counts from the link's own folder, the sandbox.
    std::filesystem::create_symlink("labels/real.bmp", sandbox / "label.bmp");
    auto r = Cli({"--out", (sandbox / "label.bmp").string(), "ABC"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(sandbox / "label.bmp"));
    EXPECT_EQ(testsupport::ReadFile(target), RenderQrBmp(*QrCode::Encode("ABC")));

    // Takes the write permission from the target, not from the link. The message must still name
    // the path given on the command line, and the earlier "ABC" image must stay.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read);
    r = Cli({"--out", (sandbox / "label.bmp").string(), "XYZ"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(
        r.err.find("cannot write " + (sandbox / "label.bmp").string() + ": the file is read-only"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(testsupport::ReadFile(target), RenderQrBmp(*QrCode::Encode("ABC")));
}

}  // namespace
}  // namespace qr
