#include "ToolNumbers.h"

#include <cctype>
#include <cstdio>

namespace ScmSim {

namespace {

std::string RangeText(uint64_t min, uint64_t max, bool hex) {
  char text[64];
  if (hex) {
    const int digits = max > 0xFFFFFFFFull ? 16 : max > 0xFFFFull ? 8 : max > 0xFFull ? 4 : 2;
    std::snprintf(text, sizeof text, "0x%0*llX to 0x%0*llX", digits, static_cast<unsigned long long>(min), digits,
                  static_cast<unsigned long long>(max));
  } else {
    std::snprintf(text, sizeof text, "%llu to %llu", static_cast<unsigned long long>(min),
                  static_cast<unsigned long long>(max));
  }
  return text;
}

}  // namespace

uint64_t ParseNumber(const std::string& text, uint64_t min, uint64_t max, const std::string& what, bool hexRange) {
  const std::string notNumber = what + " " + text + ": not a number (decimal, or hex with 0x)";
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) throw NumberError(notNumber);
  for (char c : digits) {
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) {
      throw NumberError(notNumber);
    }
  }
  // "0060" is octal to C and hex or decimal to a person: none of them is guessed
  if (!hex && digits.size() > 1 && digits[0] == '0') {
    throw NumberError(what + " " + text + ": a leading 0 is ambiguous (write hex with 0x, or decimal without the 0)");
  }
  uint64_t value = 0;
  const unsigned base = hex ? 16 : 10;
  for (char c : digits) {
    const unsigned d = std::isdigit(static_cast<unsigned char>(c)) ? static_cast<unsigned>(c - '0')
                                                                   : static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    if (value > (UINT64_MAX - d) / base) throw NumberError(what + " " + text + ": out of range " + RangeText(min, max, hexRange));
    value = value * base + d;
  }
  if (value < min || value > max) throw NumberError(what + " " + text + ": out of range " + RangeText(min, max, hexRange));
  return value;
}

}  // namespace ScmSim
