// Motion-detection grid texts come from host settings and device replies.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sdk/internal/MdGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto grid = qxsdk::MdGrid::Parse(text);
    if (!grid) return 0;
    if (grid->Rows() < 1 || grid->Columns() < 1 || grid->Rows() > qxsdk::MdGrid::kMaxCells ||
        grid->Columns() > qxsdk::MdGrid::kMaxCells)
        std::abort();
    // Drawn over a small picture showing an odd region of a larger one.
    constexpr int kWidth = 13, kHeight = 7;
    std::vector<uint8_t> rgb(kWidth * kHeight * 3, 100);
    grid->Draw(rgb.data(), kWidth, kHeight, 5, 3, 40, 21);
    grid->Draw(rgb.data(), kWidth, kHeight, 0, 0, kWidth, kHeight);
    return 0;
}
