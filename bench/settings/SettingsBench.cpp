// What a language switch and the settings' save at close cost: loading the language files,
// translating the main window and its menu, and writing the list settings in one rewrite
// against one rewrite per key (each rewrite is flushed to disk). Then a 10 MB settings file
// (125 000 sections, the list section last): loading and saving the list settings against
// the floor of reading the file and writing it back unparsed. Each prints its runs, their
// median and their spread (min, max); the large-file results are checked after the runs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/FileIo.h"
#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/ResourceIds.h"
#include "lorvex/settings/IniConfig.h"
#include "lorvex/settings/SettingsStore.h"
#include "tests/i18n/FakeTextTargets.h"

namespace {

// mkdtemp replaces the six X characters inside the string itself, so pattern ends up holding the
// name of the directory it made. Each call makes a new one, and the caller has to remove it.
std::filesystem::path TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// Builds a fake window with one child for each designed text of the main dialog except key "0".
// The text is dereferenced without a test because the key was just listed from the same designed
// texts.
std::unique_ptr<i18ntest::FakeWindow> MainWindow() {
    auto dialog = std::make_unique<i18ntest::FakeWindow>(0, "");
    for (const auto& key : i18n::DesignedTexts().Keys(std::to_string(i18n::kDialogMain)))
        if (key != "0") dialog->Add(std::stoi(key), *i18n::DesignedText(i18n::kDialogMain, key));
    return dialog;
}

// Every iteration loads into the same two objects, so all but the first measure a load over tables
// that are already filled.
void BM_LoadLanguages(benchmark::State& state) {
    i18n::CMessageTable messages;
    i18n::CLangMan lang(i18n::EmbeddedResources(), messages);
    for (auto _ : state) {
        lang.LoadLanguages(i18n::kLanguageResourceType, i18n::kLcidChinese);
        benchmark::DoNotOptimize(lang.GetCurrentFileId());
    }
}
BENCHMARK(BM_LoadLanguages)->Unit(benchmark::kMicrosecond);

void BM_TranslateMainWindowAndMenu(benchmark::State& state) {
    i18n::CMessageTable messages;
    i18n::CLangMan lang(i18n::EmbeddedResources(), messages);
    // Loaded before the timed loop, so only the translation is measured.
    lang.LoadLanguages(i18n::kLanguageResourceType, i18n::kLcidTurkish);
    auto dialog = MainWindow();
    auto menu = i18ntest::FakeMenu::FromTemplate(i18n::DesignedMenu(i18n::kMenuMain));
    // The same dialog and menu are used throughout: from the second iteration on they have already
    // been translated once.
    for (auto _ : state) {
        lang.TranslateDialog(*dialog, i18n::kDialogMain);
        lang.TranslateMenu(*menu, i18n::kMenuMain);
    }
}
BENCHMARK(BM_TranslateMainWindowAndMenu)->Unit(benchmark::kMicrosecond);

void BM_SaveListSettingsOneRewrite(benchmark::State& state) {
    const auto dir = TempDir();
    settings::CSettingsStore store({dir / "Varnisk.ini", dir / "Lorvex.ini", dir / "registry.ini"},
                                   nullptr);
    settings::LorvexSettings s;
    for (auto _ : state) {
        // Flipped so that two saves in a row differ; a store that skipped unchanged values would
        // otherwise have nothing to write.
        s.m_bAutoRefresh ^= 1;
        benchmark::DoNotOptimize(store.SaveListSettings(s));
    }
    // After the loop, so removing the files is not timed.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveListSettingsOneRewrite)->Unit(benchmark::kMillisecond);

// The counterpart of the single rewrite: one WriteInt for each column flag and two more for
// refresh and interval, so an iteration costs kColumnCount + 2 calls.
void BM_SaveListSettingsRewritePerKey(benchmark::State& state) {
    const auto dir = TempDir();
    settings::IniConfig ini(dir / "Varnisk.ini");
    int flag = 0;
    for (auto _ : state) {
        // The flag turns 0, 1, 0, 1, so the column and refresh values change in each iteration,
        // while the interval stays at 10.
        flag ^= 1;
        for (int k = 0; k < settings::kColumnCount; ++k)
            ini.WriteInt("Varnisk", "DEV_LIST_IDX_VISIBLE_" + std::to_string(k), flag);
        ini.WriteInt("Varnisk", "m_bAutoRefresh", flag);
        ini.WriteInt("Varnisk", "m_nRefreshInterval", 10);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveListSettingsRewritePerKey)->Unit(benchmark::kMillisecond);

void BM_LoadAllSettings(benchmark::State& state) {
    const auto dir = TempDir();
    settings::CSettingsStore store({dir / "Varnisk.ini", dir / "Lorvex.ini", dir / "registry.ini"},
                                   nullptr);
    settings::LorvexSettings s;
    s.m_placement = settings::WindowPlacement{};
    // Saved once before the loop, so that Load finds files to parse.
    store.Save(s);
    for (auto _ : state) benchmark::DoNotOptimize(store.Load());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadAllSettings)->Unit(benchmark::kMicrosecond);

constexpr int kLargeSections = 125'000;

// Sections as another tool might leave them, then the list section.
std::string LargeFilePrefix() {
    std::string text;
    // A section takes about 75 bytes, so 125 000 of them stay below these 11 MiB and the string
    // does not have to move while it grows.
    text.reserve(11u << 20);
    for (int i = 0; i < kLargeSections; ++i) {
        const std::string n = std::to_string(i);
        // Section names and IDs are unique; the address repeats every 250 sections and the hall
        // every 7.
        text += "[Device_" + n + "]\nID=CAM" + n + "\nIP=10.0." + std::to_string(i % 250) +
                ".1\nNote=seen on the line in hall " + std::to_string(i % 7) + "\n\n";
    }
    return text;
}

// Owns a directory with the large file and a store that works on it. Members are initialised in
// the order they are declared, so dir must stay above store, which builds its paths from it. The
// file itself is written in the constructor body, after the store exists.
struct LargeFile {
    std::filesystem::path dir = TempDir();
    std::string prefix = LargeFilePrefix();
    settings::CSettingsStore store{{dir / "Varnisk.ini", dir / "Lorvex.ini", dir / "registry.ini"},
                                   nullptr};

    LargeFile() {
        std::string text = prefix + "[Varnisk]\nm_nRefreshInterval=7\nm_bAutoRefresh=1\n";
        // Column k gets k % 2, so the flags alternate 0, 1, 0, 1 and a loader that gives all
        // columns one value is caught.
        for (int k = 0; k < settings::kColumnCount; ++k)
            text +=
                "DEV_LIST_IDX_VISIBLE_" + std::to_string(k) + "=" + std::to_string(k % 2) + "\n";
        if (!platform::AtomicWriteFile(dir / "Varnisk.ini", text)) std::abort();
    }
    // std::abort does not run this, so the directory stays after a failed check.
    ~LargeFile() { std::filesystem::remove_all(dir); }

    // The values read are the values written, and every other section is as it was.
    void Check(const settings::LorvexSettings& saved) {
        settings::LorvexSettings read;
        store.LoadListSettings(read);
        // Only the start of the text is compared with prefix, so the list section behind it may be
        // laid out differently after a save. A file shorter than prefix fails as well.
        const auto text = platform::ReadFile(dir / "Varnisk.ini").bytes;
        if (read.m_bColVisible != saved.m_bColVisible ||
            read.m_nRefreshInterval != saved.m_nRefreshInterval ||
            read.m_bAutoRefresh != saved.m_bAutoRefresh ||
            text.compare(0, prefix.size(), prefix) != 0) {
            std::fprintf(stderr, "large settings file: read back wrong\n");
            std::abort();
        }
    }
};

void BM_LargeFileLoad(benchmark::State& state) {
    LargeFile file;
    settings::LorvexSettings s;
    for (auto _ : state) {
        file.store.LoadListSettings(s);
        benchmark::DoNotOptimize(s);
    }
    // Compared with the constants the constructor wrote: interval 7, column 1 odd and so 1, column
    // 2 even and so 0. Check alone would not do, since it compares two loads, which could be wrong
    // in the same way.
    if (s.m_nRefreshInterval != 7 || s.m_bColVisible[1] != 1 || s.m_bColVisible[2] != 0) {
        std::fprintf(stderr, "large settings file: loaded wrong values\n");
        std::abort();
    }
    file.Check(s);
}

void BM_LargeFileSave(benchmark::State& state) {
    LargeFile file;
    settings::LorvexSettings s;
    // Loaded first, so the saves carry the file's own interval and column flags and change just
    // two of them.
    file.store.LoadListSettings(s);
    for (auto _ : state) {
        // With the five iterations set in LargeFileRuns both flags end up flipped, from 1 to 0, so
        // Check can tell a save that wrote nothing.
        s.m_bAutoRefresh ^= 1;
        s.m_bColVisible[5] ^= 1;
        if (!file.store.SaveListSettings(s)) std::abort();
    }
    file.Check(s);
}

// The floor: the same bytes read, and written back the same safe way, without parsing.
void BM_LargeFileFloorReadWrite(benchmark::State& state) {
    LargeFile file;
    const auto path = file.dir / "Varnisk.ini";
    for (auto _ : state) {
        const auto content = platform::ReadFile(path);
        if (!content || !platform::AtomicWriteFile(path, content.bytes)) std::abort();
    }
}

void BM_LargeFileFloorRead(benchmark::State& state) {
    LargeFile file;
    const auto path = file.dir / "Varnisk.ini";
    for (auto _ : state) benchmark::DoNotOptimize(platform::ReadFile(path));
}

// The library passes one value per repetition, seven here, so the vector is not empty.
double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double Max(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// The iteration count is fixed, and each repetition calls the benchmark function again: seven
// repetitions build the large file seven times, outside the timed loop, and time five operations
// each.
void LargeFileRuns(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(7)
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max);
}
// Each floor is registered just before the benchmark it is compared with, which puts the two next
// to each other in the output.
BENCHMARK(BM_LargeFileFloorRead)->Apply(LargeFileRuns);
BENCHMARK(BM_LargeFileLoad)->Apply(LargeFileRuns);
BENCHMARK(BM_LargeFileFloorReadWrite)->Apply(LargeFileRuns);
BENCHMARK(BM_LargeFileSave)->Apply(LargeFileRuns);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
