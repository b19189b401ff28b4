// What a language switch and the settings' save at close cost: loading the language files,
// translating the main window and its menu, and writing the list settings in one rewrite
// against one rewrite per key (each rewrite is flushed to disk).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/LangMan.h"
#include "lorvex/i18n/ResourceIds.h"
#include "lorvex/settings/IniConfig.h"
#include "lorvex/settings/SettingsStore.h"
#include "tests/i18n/FakeTextTargets.h"

namespace {

std::filesystem::path TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

std::unique_ptr<i18ntest::FakeWindow> MainWindow() {
    auto dialog = std::make_unique<i18ntest::FakeWindow>(0, "");
    for (const auto& key : i18n::DesignedTexts().Keys(std::to_string(i18n::kDialogMain)))
        if (key != "0") dialog->Add(std::stoi(key), *i18n::DesignedText(i18n::kDialogMain, key));
    return dialog;
}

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
    lang.LoadLanguages(i18n::kLanguageResourceType, i18n::kLcidTurkish);
    auto dialog = MainWindow();
    auto menu = i18ntest::FakeMenu::FromTemplate(i18n::DesignedMenu(i18n::kMenuMain));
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
        s.m_bAutoRefresh ^= 1;
        benchmark::DoNotOptimize(store.SaveListSettings(s));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveListSettingsOneRewrite)->Unit(benchmark::kMillisecond);

void BM_SaveListSettingsRewritePerKey(benchmark::State& state) {
    const auto dir = TempDir();
    settings::IniConfig ini(dir / "Varnisk.ini");
    int flag = 0;
    for (auto _ : state) {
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
    store.Save(s);
    for (auto _ : state) benchmark::DoNotOptimize(store.Load());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadAllSettings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
