// One label per call, as a production line's script prints them: `lorvex-cli qr --out F ID`
// against `qrencode -o F ID` (level M, 6 pixels a module, a one-module margin: the nearest
// to our image), beside two floors: starting a program that does nothing, and the leanest
// program that writes our label (qr_label_floor: encode, PNG, rename). Every run makes its
// calls of each, interleaved, and reports its median time per call; the summary gives the
// median of the runs, their spread and each run's value. All of it twice: into an empty
// folder, and into one that already holds a shift's labels. The files are checked after the
// runs: ours byte for byte against the encoder, both decoded by zbarimg when it is there.
//   qr_cli_bench [runs] [calls per run] [another lorvex-cli] [labels in the full folder]

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/FileIo.h"
#include "lorvex/qr/QrBmp.h"
#include "lorvex/qr/QrCode.h"
#include "lorvex/qr/QrPng.h"

extern char** environ;

namespace {

const std::array<std::string, 8> kP2PIds = {
    "VSTC123456ABCDE",        "vstb654321xyzab",           "ABCD-123456-EFGHI",
    "HXWX0123456789ABCD",     "p2p-sz-20240611-0042",      "JAXC-000117-UVWXYZ-77",
    "ipc_a1b2c3d4e5f6g7h8i9", "NVR-8CH-2024-06-000123-ZZ",
};

// Runs argv to its end with standard output and error on /dev/null; the exit code.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Tool {
    const char* name;
    // The command for one label of `text` into `out`.
    std::vector<std::string> (*command)(const std::string& text, const std::string& out);
    std::string extension;
    std::vector<double> run_medians_us;
};

std::string g_cli = LORVEX_CLI;
std::string g_qrencode = QRENCODE_EXECUTABLE;
std::string g_true = "/bin/true";
std::string g_floor = LABEL_FLOOR;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool Decodes(const std::filesystem::path& file, const std::string& text) {
    if (std::string(ZBARIMG_EXECUTABLE).empty()) return true;
    const auto out = file.string() + ".txt";
    const std::string command = std::string(ZBARIMG_EXECUTABLE) + " --raw -q '" + file.string() +
                                "' > '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    return platform::ReadFile(out).bytes == text + "\n";
}

// Runs every tool `calls` times in each of `runs` runs, writing into `dir`, prints the
// table and checks the last labels; false when a tool failed or a label is wrong.
bool Measure(std::vector<Tool> tools, const std::filesystem::path& dir, int runs, int calls) {
    for (int run = 0; run < runs; ++run) {
        std::vector<std::vector<double>> per_call(tools.size());
        for (int call = 0; call < calls; ++call) {
            const std::string& text = kP2PIds[static_cast<size_t>(call) % kP2PIds.size()];
            for (size_t t = 0; t < tools.size(); ++t) {
                const std::string out = (dir / ("label" + tools[t].extension)).string();
                const auto start = std::chrono::steady_clock::now();
                const int rc = Run(tools[t].command(text, out));
                const auto end = std::chrono::steady_clock::now();
                if (rc != 0) {
                    std::fprintf(stderr, "%s failed (exit %d)\n", tools[t].name, rc);
                    return false;
                }
                per_call[t].push_back(
                    std::chrono::duration<double, std::micro>(end - start).count());
            }
        }
        for (size_t t = 0; t < tools.size(); ++t)
            tools[t].run_medians_us.push_back(Median(per_call[t]));
    }

    // The last label of each tool is of the last text: check it.
    const std::string& last = kP2PIds[static_cast<size_t>(calls - 1) % kP2PIds.size()];
    const auto code = qr::QrCode::Encode(last);
    bool correct = platform::ReadFile(dir / "label.png").bytes == qr::RenderQrPng(*code) &&
                   platform::ReadFile(dir / "label.bmp").bytes == qr::RenderQrBmp(*code);
    correct =
        platform::ReadFile(dir / "label.floor.png").bytes == qr::RenderQrPng(*code) && correct;
    for (const char* name : {"label.png", "label.bmp", "label.qrencode.png"})
        correct = Decodes(dir / name, last) && correct;

    std::printf("%d runs of %d calls each; time per call in microseconds (median of the run)\n",
                runs, calls);
    const double qrencode = Median(tools[2].run_medians_us);
    for (const Tool& tool : tools) {
        const auto& v = tool.run_medians_us;
        std::printf("%-22s median %8.0f  spread %6.0f .. %-6.0f  x qrencode %.2f  runs:", tool.name,
                    Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()), Median(v) / qrencode);
        for (const double x : v) std::printf(" %.0f", x);
        // The same run's ratio: the calls were interleaved, so a busy moment hits both.
        std::vector<double> ratios;
        for (size_t r = 0; r < v.size(); ++r) ratios.push_back(v[r] / tools[2].run_medians_us[r]);
        std::printf("\n%-22s per-run ratio to qrencode: median %.2f, spread %.2f .. %.2f\n", "",
                    Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::printf("file sizes: PNG %ju bytes, BMP %ju bytes, qrencode's PNG %ju bytes\n",
                static_cast<uintmax_t>(std::filesystem::file_size(dir / "label.png")),
                static_cast<uintmax_t>(std::filesystem::file_size(dir / "label.bmp")),
                static_cast<uintmax_t>(std::filesystem::file_size(dir / "label.qrencode.png")));
    std::printf("labels %s\n",
                correct ? "checked: bytes as encoded, decoded back to the text" : "WRONG");
    return correct;
}

std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-qr-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 40;
    if (argc > 3) g_cli = argv[3];
    const int earlier_labels = argc > 4 ? std::atoi(argv[4]) : 10000;
    if (runs < 1 || calls < 1 || earlier_labels < 0 || g_qrencode.empty()) {
        std::fprintf(stderr,
                     "usage: qr_cli_bench [runs] [calls per run] [lorvex-cli] [labels in the "
                     "full folder] (needs qrencode)\n");
        return 2;
    }
    const std::vector<Tool> tools = {
        {"floor: /bin/true",
         [](const std::string&, const std::string&) { return std::vector<std::string>{g_true}; },
         "",
         {}},
        {"floor: encode + write",
         [](const std::string& text, const std::string& out) {
             return std::vector<std::string>{g_floor, out, text};
         },
         ".floor.png",
         {}},
        {"qrencode -o (PNG)",
         [](const std::string& text, const std::string& out) {
             return std::vector<std::string>{g_qrencode, "-l", "M",  "-s", "6",
                                             "-m",       "1",  "-o", out,  text};
         },
         ".qrencode.png",
         {}},
        {"lorvex-cli qr (PNG)",
         [](const std::string& text, const std::string& out) {
             return std::vector<std::string>{g_cli, "qr", "--out", out, text};
         },
         ".png",
         {}},
        {"lorvex-cli qr (BMP)",
         [](const std::string& text, const std::string& out) {
             return std::vector<std::string>{g_cli, "qr", "--out", out, text};
         },
         ".bmp",
         {}},
    };

    // Every program runs from a copy made as installing one does. The linker's output is
    // written 4 KiB at a time, and the page cache then maps it at each start with about ten
    // page faults more (0.1 ms here) than the same bytes written whole: that would measure
    // how the build wrote the file, not the program.
    const std::filesystem::path programs = MakeFolder();
    if (programs.empty()) return 1;
    for (std::string* program : {&g_cli, &g_qrencode, &g_true, &g_floor}) {
        const std::filesystem::path copy = programs / std::filesystem::path(*program).filename();
        std::error_code error;
        std::filesystem::copy_file(*program, copy, error);
        if (error) {
            std::fprintf(stderr, "cannot copy %s: %s\n", program->c_str(), error.message().c_str());
            return 1;
        }
        *program = copy.string();
    }

    // A line prints into one folder all day: the same calls again beside the labels of a
    // long shift, where anything that looks through the folder pays for every file in it.
    bool correct = true;
    for (const int held : {0, earlier_labels}) {
        const std::filesystem::path dir = MakeFolder();
        if (dir.empty()) return 1;
        for (int i = 0; i < held; ++i) {
            const std::string name = "P2P-" + std::to_string(100000 + i) + ".png";
            if (!platform::AtomicWriteFile(dir / name, "earlier label", {.durable = false}))
                return 1;
        }
        std::printf("%sfolder holding %d earlier labels:\n", held == 0 ? "" : "\n", held);
        correct = Measure(tools, dir, runs, calls) && correct;
        std::filesystem::remove_all(dir);
        if (earlier_labels == 0) break;
    }
    std::filesystem::remove_all(programs);
    return correct ? 0 : 1;
}
