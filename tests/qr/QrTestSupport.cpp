/*
 * Turns symbols into plain forms that tests can compare, scores them by direct scanning, finds
 * texts that fill a given version, runs child programs and reads pixels out of BMP bytes. Modules
 * produces the row-by-row layout that NaivePenalty reads. The functions share no variables, but
 * RunProcess uses fixed file names, so runs that overlap need separate scratch directories.
 */
#include "tests/qr/QrTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "lorvex/qr/internal/QrSegmenter.h"
#include "tests/support/Sandbox.h"

extern char** environ;

namespace qrtest {

std::vector<uint8_t> Modules(const qr::QrCode& code) {
    const int n = code.Size();
    std::vector<uint8_t> m(static_cast<size_t>(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) m[static_cast<size_t>(y * n + x)] = code.IsDark(x, y) ? 1 : 0;
    return m;
}

std::string Picture(const qr::QrCode& code) {
    std::string s;
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size(); ++x) s += code.IsDark(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

int NaivePenalty(const std::vector<uint8_t>& modules, int n) {
    auto at = [&](int x, int y) { return modules[static_cast<size_t>(y * n + x)] != 0; };
    int penalty = 0;
    // Pass 0 reads rows and pass 1 columns, through the same accessor, so the run and finder rules
    // are written once.
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < n; ++line) {
            // Outside the symbol counts as light.
            auto m = [&](int i) {
                return i >= 0 && i < n && (pass == 0 ? at(i, line) : at(line, i));
            };
            int run = 1;
            // Going one step past the end closes the last run; without it a run touching the edge
            // would score nothing. A run of 5 adds 3, a run of 7 adds 5.
            for (int i = 1; i <= n; ++i) {
                if (i < n && m(i) == m(i - 1)) {
                    ++run;
                } else {
                    if (run >= 5) penalty += run - 2;
                    run = 1;
                }
            }
            for (int p = 0; p + 7 <= n; ++p) {
                const bool pattern =
                    m(p) && !m(p + 1) && m(p + 2) && m(p + 3) && m(p + 4) && !m(p + 5) && m(p + 6);
                // Both direct neighbours must be light, and at least one side must stay light for
                // three modules more. In "1.1011101......" the pattern starts at 2: the dark
                // module at 0 spoils the left side, the right is light, so it still costs 40.
                if (!pattern || m(p - 1) || m(p + 7)) continue;
                const bool dark_left = m(p - 2) || m(p - 3) || m(p - 4);
                const bool dark_right = m(p + 8) || m(p + 9) || m(p + 10);
                if (!(dark_left && dark_right)) penalty += 40;
            }
        }
    }
    // Blocks may overlap, so a 3×3 area of one colour holds four of them and adds 12.
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const bool c = at(x, y);
            if (at(x + 1, y) == c && at(x, y + 1) == c && at(x + 1, y + 1) == c) penalty += 3;
        }
    int light = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) light += at(x, y) ? 0 : 1;
    // Both divisions cut off, and the share is that of the light modules, which matters near a
    // step. Of 441 modules, 200 light give 45 percent and 10 points, but 241 light give 54 percent
    // and none.
    penalty += 10 * (std::abs(50 - light * 100 / (n * n)) / 5);
    return penalty;
}

std::string TextForVersion(int version, const std::string& pattern, qr::TextEncoding encoding) {
    // More than the 5596 digits that version 40 holds at level M, so the search's upper end lies
    // beyond the largest symbol. The pattern must not be empty, or this loop would not end.
    std::string all;
    while (all.size() < 6000) all += pattern;
    auto version_of = [&](size_t length) {
        const auto plan =
            qr::internal::PlanEncoding(std::string_view(all).substr(0, length), encoding, nullptr);
        // A text that fits no symbol ranks above the largest version, so the search moves to
        // shorter ones.
        return plan ? plan->version : qr::QrCode::kMaxVersion + 1;
    };
    size_t lo = 1;
    size_t hi = all.size();
    while (lo < hi) {
        // Rounds up because lo may be set to mid: with lo 4 and hi 5, rounding down would pick 4
        // again and loop forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (version_of(mid) <= version)
            lo = mid;
        else
            hi = mid - 1;
    }
    return all.substr(0, lo);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                         std::string_view input) {
    const auto in_path = scratch / "process.in";
    const auto out_path = scratch / "process.out";
    const auto err_path = scratch / "process.err";
    {
        const std::string in(input);
        // The whole input is on disk before the child starts, so neither process can block on a
        // full pipe.
        const int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            if (!in.empty() && ::write(fd, in.data(), in.size()) < 0) {
                // The child then reads an empty input, which the test will notice.
            }
            ::close(fd);
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> args;
    // These pointers lead into the caller's strings, and the list must end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ProcessResult result;
    pid_t pid = 0;
    // The program is given by path, with no search through PATH. The exit code stays −1 when the
    // start fails or a signal ends the child.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = testsupport::ReadFile(out_path);
    result.err = testsupport::ReadFile(err_path);
    return result;
}

int BmpPixel(const std::string& bmp, int x, int y) {
    auto u32 = [&bmp](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bmp[at + static_cast<size_t>(i)]);
        return v;
    };
    // Width, height and the offset of the pixels are little-endian fields at bytes 18, 22 and 10
    // of the file.
    const auto width = static_cast<int>(u32(18));
    const auto height = static_cast<int>(u32(22));
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and occupy 16.
    const auto pitch = static_cast<size_t>((width * 24 + 31) / 32 * 4);
    // Rows are stored from the bottom up, so y = 0 is the last one. This expects 24-bit pixels and
    // a positive height.
    const size_t at =
        u32(10) + static_cast<size_t>(height - 1 - y) * pitch + static_cast<size_t>(x) * 3;
    const auto b = static_cast<unsigned char>(bmp[at]);
    const auto g = static_cast<unsigned char>(bmp[at + 1]);
    const auto r = static_cast<unsigned char>(bmp[at + 2]);
    return (b == g && g == r) ? b : -1;
}

}  // namespace qrtest
