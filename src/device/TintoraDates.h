#pragma once
// Dates on the device's wire: calendar components read as UTC.

#include <optional>

#include "platform/foundation/Value.h"

namespace mv {

// The date these components name in UTC; components out of range carry over as a calendar
// does (month 13 is January of the next year).
Date utcDate(int year, int month, int day, int hour, int minute, int second);
// The 7-byte clock layout: year (16-bit big-endian), month, day, hour, minute, second.
std::optional<Date> utcDateFromClockBytes(const Data& bytes);
Data localClockBytes(Date date);

}  // namespace mv
