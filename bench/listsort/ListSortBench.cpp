#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "lorvex/ui/ListSort.h"

namespace {

std::vector<std::string> Column(size_t rows, int kind) {
    std::mt19937 random(7);
    std::vector<std::string> texts;
    texts.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        switch (kind) {
            case 0:  // IP column
                texts.push_back("192.168." + std::to_string(random() % 256) + "." +
                                std::to_string(random() % 256));
                break;
            case 1:  // port or channel numbers
                texts.push_back(std::to_string(random() % 65536));
                break;
            default:  // version texts
                texts.push_back("V7.1." + std::to_string(random() % 100) + " build " +
                                std::to_string(random() % 999));
                break;
        }
    }
    return texts;
}

// The same merge sort as the list's, comparing the texts at every step.
std::vector<size_t> DirectOrder(const std::vector<std::string>& texts) {
    std::vector<size_t> items(texts.size()), buffer(texts.size());
    for (size_t i = 0; i < items.size(); ++i) items[i] = i;
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t left = 0; left < items.size(); left += 2 * width) {
            const size_t middle = std::min(left + width, items.size());
            const size_t right = std::min(left + 2 * width, items.size());
            size_t i = left, j = middle, out = left;
            while (i < middle && j < right) {
                buffer[out++] = ui::CompareCellTexts(texts[items[j]], texts[items[i]]) < 0
                                    ? items[j++]
                                    : items[i++];
            }
            while (i < middle) buffer[out++] = items[i++];
            while (j < right) buffer[out++] = items[j++];
        }
        items.swap(buffer);
    }
    return items;
}

void BM_KeyedSort(benchmark::State& state) {
    const auto texts =
        Column(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::SortedRowOrder(texts, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DirectSort(benchmark::State& state) {
    const auto texts =
        Column(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(DirectOrder(texts));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Rows: a roof (40), a site (1 000), a production line's day (10 000); kinds: 0 IP,
// 1 numbers, 2 text.
#define SORT_ARGS ArgsProduct({{40, 1000, 10000}, {0, 1, 2}})
BENCHMARK(BM_KeyedSort)->SORT_ARGS;
BENCHMARK(BM_DirectSort)->SORT_ARGS;

}  // namespace

// The program runs in the user's locale (the toolkit sets it), where text comparison goes
// through the collation tables: measured in C.UTF-8, the one locale every system has.
int main(int argc, char** argv) {
    const char* locale = std::setlocale(LC_COLLATE, "C.UTF-8");
    benchmark::AddCustomContext("LC_COLLATE", locale != nullptr ? locale : "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
