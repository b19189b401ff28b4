/*
 * Turns numeric codes of the boot settings into display names by using the code as an index into
 * constant tables. Each lookup checks the range first and gives an empty text for a code outside
 * its table. The two LCD tables hold a pair of names per code, from which Pick takes the one for
 * the language.
 */
#include "lorvex/command/NameTables.h"

#include <array>

namespace command {

namespace {

struct BilingualName {
    const char* chinese;
    const char* english;
};

// The position is the code, so 3 is "CAM1080P"; inserting or reordering entries would rename
// existing codes. The count in the header must grow with the table: a count larger than the list
// leaves null pointers, which must not be turned into a string.
constexpr std::array<const char*, kSensorNameCount> kSensorNames = {
    "", "NONE", "IMX122", "CAM1080P", "CAM960P", "CAM720P", "AR0130", "AR0130_1", "IMX222"};

constexpr std::array<const char*, kMaxHeightNameCount> kMaxHeightNames = {"", "720", "960", "1080",
                                                                          "1296"};

// The English names carry the driver chip's "IC" prefix; the Chinese ones the bare chip name.
constexpr std::array<BilingualName, kLcdTypeNameCount> kLcdTypeNames = {{
    {"SSD2119", "SSD2119"},
    {"ILI9432", "IC ILI9432"},
    {"ILI9432C", "IC ILI9432C"},
}};

// Code 0 is a valid entry with an empty name, so its result looks the same as that of an unknown
// code.
constexpr std::array<BilingualName, kLcdLogoNameCount> kLcdLogoNames = {{
    {"", ""},
    {"Internal", "Internal"},
    {"Normal", "Normal"},
    {"客户定制", "Customer"},
    {"空白", "Blank"},
    {"警用", "Police"},
    {"交通", "Traffic"},
    {"消防", "Fire Service"},
    {"安防", "Security"},
    {"公交", "Bus"},
    {"出租车", "Taxi"},
    {"校车", "School Bus"},
    {"物流", "Logistics"},
    {"中性", "Neutral"},
}};

template <typename Table>
bool InTable(const Table& table, int code) {
    // The sign is tested before the cast, because a negative code would turn into a huge unsigned
    // number.
    return code >= 0 && static_cast<size_t>(code) < table.size();
}

std::string Pick(const BilingualName& name, NameLanguage language) {
    // Every value other than kEnglish gets the Chinese name.
    return language == NameLanguage::kEnglish ? name.english : name.chinese;
}

}  // namespace

std::string SensorName(int code) {
    return InTable(kSensorNames, code) ? kSensorNames[static_cast<size_t>(code)] : "";
}

std::string MaxHeightName(int code) {
    return InTable(kMaxHeightNames, code) ? kMaxHeightNames[static_cast<size_t>(code)] : "";
}

std::string LcdTypeName(int code, NameLanguage language) {
    // Code 1 gives "IC ILI9432" in English and "ILI9432" in Chinese; code 3 is past the end and
    // gives "".
    return InTable(kLcdTypeNames, code) ? Pick(kLcdTypeNames[static_cast<size_t>(code)], language)
                                        : "";
}

std::string LcdLogoName(int code, NameLanguage language) {
    return InTable(kLcdLogoNames, code) ? Pick(kLcdLogoNames[static_cast<size_t>(code)], language)
                                        : "";
}

}  // namespace command
