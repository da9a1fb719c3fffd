// Proleptic Gregorian calendar arithmetic shared by the value conversions and the date-times.
#pragma once

#include <cstdint>

namespace kl {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
int DaysInMonth(int year, int month);

}  // namespace kl
