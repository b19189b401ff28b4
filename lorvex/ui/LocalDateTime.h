#pragma once
// A local calendar date and time of day, as a date-and-time picker shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1 … 12
    int day = 1;    // 1 … 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// In the system's time zone.
LocalDateTime LocalDateTimeFromEpoch(int64_t seconds_since_1970);
// Seconds since 1970-01-01 00:00 UTC; the system decides daylight saving.
int64_t EpochFromLocalDateTime(const LocalDateTime& time);
// "2024-05-01 08:30:00", the picker's display format.
std::string FormatLocalDateTime(const LocalDateTime& time);
// The same format read back: blanks around it allowed, every field in its range, the day
// within its month, and years 1970 … 2037, which the device clock takes.
std::optional<LocalDateTime> ParseLocalDateTime(std::string_view text);

}  // namespace ui
