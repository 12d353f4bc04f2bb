/*
 * Converts between calendar dates, the platform's day count and four-byte BCD dates. Both
 * directions pass through a day number counted from 1 January 1970, which kDateDelta shifts to the
 * platform's origin. BCDDateToStr turns the bytes into a day count and splits that again, so a
 * date that BCDDateToDateTime rejects gives an empty text.
 */
#include "core/lib/Dates.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1 March of year 0 based civil arithmetic, for the date form of
// the platform (days since 30 December 1899).
constexpr int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Months count from March, which puts the leap day at the end of the counted year: March gives
  // 0, December gives 9 and 275 days before it.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// This is -25569, as 1 January 1970 is day 25569 of the platform's count.
constexpr int64_t kDateDelta = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

int FromBCD(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

}  // namespace

void DecodeDateTime(TDateTime dt, int& y, unsigned& mo, unsigned& d, int& h, int& mi) {
  const double days = std::trunc(dt);
  CivilFromDays(int64_t(days) + kDateDelta, y, mo, d);
  // The small addend keeps 10:30 from dropping to 10:29 when its fraction is stored slightly low.
  const int64_t minutes = int64_t(std::floor(std::fabs(dt - days) * 1440.0 + 1e-7));
  h = int(minutes / 60 % 24);
  mi = int(minutes % 60);
}

TDateTime BCDDateToDateTime(const std::array<uint8_t, 4>& Bytes) {
  const int day = FromBCD(Bytes[0]);
  const int month = FromBCD(Bytes[1]);
  const int year = FromBCD(Bytes[3]) * 100 + FromBCD(Bytes[2]);
  // The month must be in range before DaysInMonth uses it as an index.
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  if (year < 1 || day > DaysInMonth(year, month)) return 0;
  return TDateTime(DaysFromCivil(year, unsigned(month), unsigned(day)) - kDateDelta);
}

std::string BCDDateToStr(const std::array<uint8_t, 4>& Bytes) {
  const TDateTime dt = BCDDateToDateTime(Bytes);
  if (dt == 0) return "";
  int y, h, mi;
  unsigned mo, d;
  DecodeDateTime(dt, y, mo, d, h, mi);
  char text[16];
  std::snprintf(text, sizeof text, "%.2u/%.2u/%.4d", d, mo, y);
  return text;
}
