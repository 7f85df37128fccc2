/*
 * Compiles a date pattern once into a list of fields, each literal text or a run of one pattern
 * letter with its count, then reads and writes dates by walking that list in order. Parsing fills
 * year, month, day, time, fraction and zone offset from the text, starting from 1970-01-01
 * 00:00:00 UTC, and checks the calendar date before converting to seconds. Formatting splits the
 * seconds into days and seconds of the day and writes each field in UTC. A pattern marked invalid
 * during construction makes both directions return nothing.
 */
#include "qor/platform/DateFormatter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform::inline qor_v2 {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `min` to `max` digits at `pos`.
std::optional<int64_t> readNumber(std::string_view text, size_t& pos, int min, int max, int* digits = nullptr) {
  int n = 0;
  int64_t value = 0;
  while (n < max && pos < text.size() && isDigit(text[pos])) {
    value = value * 10 + (text[pos++] - '0');
    ++n;
  }
  if (n < min) return std::nullopt;
  if (digits) *digits = n;
  return value;
}

// Seconds east of UTC.
std::optional<int> readZone(std::string_view text, size_t& pos) {
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
    return 0;
  }
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos++] == '-' ? -1 : 1;
  const auto hours = readNumber(text, pos, 2, 2);
  if (!hours || *hours > 23) return std::nullopt;
  int64_t minutes = 0;
  const bool colon = pos < text.size() && text[pos] == ':';
  if (colon) ++pos;
  if (colon || (pos < text.size() && isDigit(text[pos]))) {
    const auto m = readNumber(text, pos, 2, 2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
  }
  return sign * static_cast<int>(*hours * 3600 + minutes * 60);
}

}  // namespace

DateFormatter::DateFormatter(std::string_view format) {
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'') {
      // '' is a quote, inside or outside a quoted run.
      Field literal;
      ++i;
      // Two quotes right after each other give one quote; otherwise a quoted run follows, in which
      // '' adds a quote and a single quote closes it, and the final step moves past that closing
      // quote.
      if (i < format.size() && format[i] == '\'') {
        literal.literal = "'";
        ++i;
      } else {
        while (i < format.size()) {
          if (format[i] == '\'' && i + 1 < format.size() && format[i + 1] == '\'') {
            literal.literal.push_back('\'');
            i += 2;
          } else if (format[i] == '\'') {
            break;
          } else {
            literal.literal.push_back(format[i++]);
          }
        }
        if (i >= format.size()) valid_ = false;  // unterminated quote
        ++i;
      }
      fields_.push_back(std::move(literal));
    } else if (isLetter(c)) {
      // Counts the run of one letter, so "yyyy" becomes a single field with count 4.
      int count = 0;
      while (i < format.size() && format[i] == c) ++count, ++i;
      const bool supported = (c == 'y' && count == 4) ||
                             ((c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's') && count <= 2) ||
                             (c == 'S' && count <= 9) || (c == 'Z' && count <= 3);
      if (!supported) valid_ = false;
      fields_.push_back({c, count, {}});
    } else {
      // Any other character becomes a one-character literal.
      fields_.push_back({0, 0, std::string(1, c)});
      ++i;
    }
  }
}

std::optional<double> DateFormatter::dateFromString(std::string_view text) const {
  if (!valid_) return std::nullopt;
  int64_t year = 1970;
  int64_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  int offset = 0;
  size_t pos = 0;
  for (const auto& f : fields_) {
    if (f.letter == 0) {
      // substr clips at the end of the text, so a text too short for the literal fails the
      // comparison.
      if (text.substr(pos, f.literal.size()) != f.literal) return std::nullopt;
      pos += f.literal.size();
      continue;
    }
    if (f.letter == 'Z') {
      const auto zone = readZone(text, pos);
      if (!zone) return std::nullopt;
      offset = *zone;
      continue;
    }
    if (f.letter == 'S') {
      int digits = 0;
      const auto value = readNumber(text, pos, 1, 9, &digits);
      if (!value) return std::nullopt;
      fraction = static_cast<double>(*value) / std::pow(10.0, digits);
      continue;
    }
    // Years take exactly four digits, a doubled letter exactly two and a single letter one or two:
    // "d" reads "7" or "17".
    const int min = f.letter == 'y' ? 4 : f.count == 1 ? 1 : 2;
    const int max = f.letter == 'y' ? 4 : 2;
    const auto value = readNumber(text, pos, min, max);
    if (!value) return std::nullopt;
    switch (f.letter) {
      case 'y': year = *value; break;
      case 'M': month = *value; break;
      case 'd': day = *value; break;
      case 'H': hour = *value; break;
      case 'm': minute = *value; break;
      case 's': second = *value; break;
    }
  }
  // Trailing text not covered by the pattern rejects the whole string.
  if (pos != text.size()) return std::nullopt;
  // Years have four digits, months and days two, so every value fits the calendar types.
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() rejects impossible dates such as month 13 or 2023-02-29.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // For "1970-01-02T01:00:00+0100": one day gives 86400, plus 3600 for the hour, minus the 3600
  // offset, so 86400.
  const int64_t seconds = std::chrono::sys_days(date).time_since_epoch().count() * 86400 + hour * 3600 +
                          minute * 60 + second - offset;
  return static_cast<double>(seconds) + fraction;
}

std::string DateFormatter::stringFromDate(double secondsSince1970) const {
  // The fraction is rounded to the decimal digits that the double really carries at this magnitude
  // (microseconds for dates of this era, fewer for far ones), so that a date read from "….123" writes
  // "123" again instead of "122" from the nearest double below.
  // Dates within some 28,000 years of 1970, which the calendar types hold.
  if (!valid_ || !(std::fabs(secondsSince1970) < 9e11)) return {};
  double whole = std::floor(secondsSince1970);
  const double ulp = std::nextafter(std::fabs(secondsSince1970), INFINITY) - std::fabs(secondsSince1970);
  // At 1.7e9 seconds the spacing of doubles is about 2.4e-7, so -log10 gives 6.6 and six digits
  // are kept; at larger magnitudes fewer.
  const int digits = std::clamp(static_cast<int>(std::floor(-std::log10(ulp))), 0, 6);
  const auto unitsPerSecond = static_cast<int64_t>(std::llround(std::pow(10.0, digits)));
  int64_t units = std::llround((secondsSince1970 - whole) * static_cast<double>(unitsPerSecond));
  // A fraction that rounds up to a whole second carries into the seconds: 5.9999999 at six digits
  // gives 1000000 units and is written as 6 with no fraction.
  if (units == unitsPerSecond) whole += 1, units = 0;
  // Scales the kept digits back to microseconds: with three digits, 123 units become 123000.
  const int64_t microsInSecond = units * (1000000 / unitsPerSecond);
  const auto total = static_cast<int64_t>(whole);
  // Division that rounds down for negative totals: -1 gives day -1 and 86399 seconds into it, that
  // is 1969-12-31 23:59:59.
  const int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  const int64_t inDay = total - days * 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  const int year = static_cast<int>(date.year());
  const int month = static_cast<int>(static_cast<unsigned>(date.month()));
  const int day = static_cast<int>(static_cast<unsigned>(date.day()));

  std::string out;
  char buffer[32];
  for (const auto& f : fields_) {
    switch (f.letter) {
      case 0: out += f.literal; continue;
      case 'y': std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year)); break;
      case 'M': std::snprintf(buffer, sizeof buffer, "%0*d", f.count, month); break;
      case 'd': std::snprintf(buffer, sizeof buffer, "%0*d", f.count, day); break;
      case 'H': std::snprintf(buffer, sizeof buffer, "%0*d", f.count, static_cast<int>(inDay / 3600)); break;
      case 'm': std::snprintf(buffer, sizeof buffer, "%0*d", f.count, static_cast<int>(inDay / 60 % 60)); break;
      case 's': std::snprintf(buffer, sizeof buffer, "%0*d", f.count, static_cast<int>(inDay % 60)); break;
      case 'S': {
        // Six digits of microseconds, cut or padded with zeros to the width of the field.
        std::snprintf(buffer, sizeof buffer, "%06lld000", static_cast<long long>(microsInSecond));
        buffer[f.count] = '\0';
        break;
      }
      // Dates are always written in UTC, so the zone is always "+0000".
      case 'Z': std::snprintf(buffer, sizeof buffer, "+0000"); break;
    }
    out += buffer;
  }
  return out;
}

}  // namespace platform
