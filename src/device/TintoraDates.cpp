/*
 * Converts between dates and calendar fields through the C library's tm structure. Reading takes
 * the fields as UTC, while localClockBytes writes the host's local time, so a round trip shifts by
 * the zone's offset.
 */
#include "device/TintoraDates.h"

#include <cmath>
#include <ctime>

namespace mv {

Date utcDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return Date::fromUnixSeconds(double(timegm(&tm)));
}

std::optional<Date> utcDateFromClockBytes(const Data& b) {
    if (b.size() < 7) return std::nullopt;
    // The year's high byte comes first: 0x07, 0xE8 gives 7 * 256 + 232 = 2024.
    return utcDate(b[0] << 8 | b[1], b[2], b[3], b[4], b[5], b[6]);
}

Data localClockBytes(Date date) {
    // Rounds down also before 1970: -0.5 becomes -1, where a plain cast would give 0.
    const std::time_t seconds = std::time_t(std::floor(date.unixSeconds()));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    const int year = tm.tm_year + 1900;
    return {uint8_t(year >> 8), uint8_t(year), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
            uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
}

}  // namespace mv
