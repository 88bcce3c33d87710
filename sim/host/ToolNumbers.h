// Numbers as the host's tools take them from people: decimal, or hex with 0x,
// each within the range of the field it fills. Nothing is cut to fit: a value
// outside its range is refused with the range, and a number that C would read
// otherwise than a person means (a leading zero read as octal, hex digits
// without 0x) is refused, not guessed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ScmSim {

/// A refused number; what() names the field, the text and the rule it broke.
struct NumberError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// The number written in text (decimal, or hex with 0x/0X) when it lies in min..max; otherwise
/// throws NumberError: "WHAT TEXT: not a number (decimal, or hex with 0x)" or "WHAT TEXT: out of
/// range MIN to MAX" (the range in hex when hexRange).
uint64_t ParseNumber(const std::string& text, uint64_t min, uint64_t max, const std::string& what,
                     bool hexRange = false);

}  // namespace ScmSim
