#pragma once
// Helpers shared by the QR tests: plain reference implementations to hold the fast code
// against, and a way to run the programs the tests check.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lorvex/qr/QrCode.h"

namespace qrtest {

// One byte per module (1 = dark), row by row.
std::vector<uint8_t> Modules(const qr::QrCode& code);
// Rows of '#' (dark) and '.' (light), one per line.
std::string Picture(const qr::QrCode& code);

// The four penalty rules, written the slow and obvious way.
int NaivePenalty(const std::vector<uint8_t>& modules, int size);

// The longest run of `pattern` repeated (and cut) that needs exactly `version`.
std::string TextForVersion(int version, const std::string& pattern, qr::TextEncoding encoding);

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
// Runs `argv` (no shell), feeding `input` to its standard input; output goes through files
// in `scratch`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                         std::string_view input = {});

// The BMP's pixel at (x, y) from the top left as one grey value; -1 when the three
// channels differ.
int BmpPixel(const std::string& bmp, int x, int y);

}  // namespace qrtest
