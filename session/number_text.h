// Decimal text of numbers for the session reader and the replays: the
// strict forms a session and a command line take, and the conversions
// under them and the replays' output. Each conversion gives exactly what the
// matching std::from_chars / std::to_chars gives, and is that call where the
// C++ library has the floating-point <charconv>. Where it has not (the web
// build's), the portable versions below stand in, so the replay output is the
// same byte for byte whichever library a build uses.
#pragma once

#include <cstdint>
#include <string_view>
#include <version>

// The portable versions are built where they are needed and, for their
// tests, in a build with tests where the fmt headers they take the shortest
// digits from are (the build defines REPLAY_PORTABLE_NUMBER_TEXT then): the
// headers take seconds to compile, which a build without tests is spared.
#ifndef REPLAY_PORTABLE_NUMBER_TEXT
#if !defined(__cpp_lib_to_chars)
#define REPLAY_PORTABLE_NUMBER_TEXT 1
#else
#define REPLAY_PORTABLE_NUMBER_TEXT 0
#endif
#endif

namespace replay {

// Strict decimal integer: an optional '-' then one or more digits, nothing
// else (no blanks, no '+'), within int32. False leaves `value` unchanged.
bool parseInt(std::string_view text, std::int32_t& value);

// Strict decimal number taken as a double: optional '-', digits with at most
// one '.', at least one digit, optional exponent e/E[+-]digits. No hex, inf,
// nan, blanks or out-of-range values. False leaves `value` unchanged.
bool parseSeed(std::string_view text, double& value);

// Reads all of `text` as a decimal int32: an optional '-' then digits.
// False (value unchanged) for anything else or a value outside int32.
bool readInt32(std::string_view text, std::int32_t& value);

// Reads all of `text`, already checked to be a plain decimal number
// (optional '-', digits with at most one '.', optional exponent), as the
// nearest double. False (value unchanged) when it lies outside the doubles.
bool readDouble(std::string_view text, double& value);

// Writes the shortest decimal that reads back as `value` (finite), in fixed
// or exponent notation, whichever is shorter (fixed on a tie): "0.1", "-0",
// "1e+20", "1.17549435e-38". `out` holds 32 characters; returns how many were
// written (at most 15, not counting the terminating zero).
int writeShortest(char* out, float value);

// Writes `value` in decimal, "-" before negatives, into 24 characters.
// Returns the length.
int writeInt64(char* out, std::int64_t value);

#if REPLAY_PORTABLE_NUMBER_TEXT
namespace portable {
// readDouble and writeShortest from strtod and the fmt library's shortest
// digits, for a C++ library without the floating-point <charconv>.
bool readDouble(std::string_view text, double& value);
int writeShortest(char* out, float value);
}  // namespace portable
#endif

}  // namespace replay
