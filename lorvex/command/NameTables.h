#pragma once
// The names the additional-function dialog offers and the read-out shows for the boot
// settings: sensors, largest picture heights, LCD types and LCD logos. Sensors and heights
// read the same in every language; LCD types and logos have a Chinese and an English name.
// A code outside a table gives the empty text.

#include <string>

namespace command {

enum class NameLanguage { kChinese, kEnglish };

constexpr int kSensorNameCount = 9;     // codes 0 … 8
constexpr int kMaxHeightNameCount = 5;  // codes 0 … 4
constexpr int kLcdTypeNameCount = 3;    // codes 0 … 2
constexpr int kLcdLogoNameCount = 14;   // codes 0 … 13

std::string SensorName(int code);
std::string MaxHeightName(int code);
std::string LcdTypeName(int code, NameLanguage language);
std::string LcdLogoName(int code, NameLanguage language);

}  // namespace command
