/*
 * Converts between epoch seconds, calendar fields in the system's time zone and the fixed text
 * form the picker shows. The two epoch functions leave zone and daylight-saving rules to the C
 * library. Formatting writes fields unchecked, while parsing checks shape first and ranges second,
 * so a parsed value always names a real calendar day.
 */
#include "lorvex/ui/LocalDateTime.h"

#include <cstdio>
#include <ctime>

namespace ui {

LocalDateTime LocalDateTimeFromEpoch(int64_t seconds_since_1970) {
    const auto seconds = static_cast<std::time_t>(seconds_since_1970);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // tm counts years from 1900 and months from 0, so 124 and 4 become 2024 and 5.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

int64_t EpochFromLocalDateTime(const LocalDateTime& time) {
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // A negative flag makes mktime work out daylight saving for that date; 0 would claim standard
    // time and shift summer times.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

std::string FormatLocalDateTime(const LocalDateTime& time) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return buffer;
}

std::optional<LocalDateTime> ParseLocalDateTime(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // "yyyy-MM-dd HH:mm:ss": digits and separators at fixed places.
    constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' in the shape demands a digit, and any other character must match itself, so
        // number() below meets digits only.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const LocalDateTime time{number(0, 4),  number(5, 2),  number(8, 2),
                             number(11, 2), number(14, 2), number(17, 2)};
    if (time.year < 1970 || time.year > 2037 || time.month < 1 || time.month > 12)
        return std::nullopt;
    // Century years are leap only when divisible by 400: 2000 has a 29 February.
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = kDays[time.month - 1] + (time.month == 2 && leap ? 1 : 0);
    // Hour, minute and second need no lower check, because digits alone cannot give a negative
    // number.
    if (time.day < 1 || time.day > days || time.hour > 23 || time.minute > 59 || time.second > 59) {
        return std::nullopt;
    }
    return time;
}

}  // namespace ui
