// The text of a session, in one place: the `#@` keywords, the version, the
// widths of its fields and the form of its checksums, and the lines built
// from them. The recorder writes these lines, the key-script reader reads
// them back, and the tests build their sessions with them.
//
// A session is a key script (`COUNT [CODE ...]` lines, `#` comments) whose
// comments also carry, in this order:
//   #@ session VERSION     the format's version, the first `#@` line
//   #@ build NAME          the program that recorded it
//   #@ generator NAME      the random generator, as the facility names it
//   #@ seed S              the seed exactly as seedRandom received it
// and then, among the key lines,
//   #@ check FRAME SUM     the state after FRAME (0: start-up), 16 hex digits
//   #@ time FRAME SECONDS  the wall clock after FRAME, in seconds since the
//                          recording started (from version 2 on)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <facility/key_record.h>

namespace session::format {

// The version this build writes. It reads every version from oldestVersion
// up to this one and refuses a newer one, whose lines it may not know.
inline constexpr int version = 2;
inline constexpr int oldestVersion = 1;
// The first version with `#@ time` lines.
inline constexpr int timeVersion = 2;

// What starts a session line, and the word after it.
inline constexpr std::string_view marker = "#@";
inline constexpr std::string_view sessionWord = "session";
inline constexpr std::string_view buildWord = "build";
inline constexpr std::string_view generatorWord = "generator";
inline constexpr std::string_view seedWord = "seed";
inline constexpr std::string_view checkWord = "check";
inline constexpr std::string_view timeWord = "time";

// A key line's frame count, right-aligned in this many characters: any
// int32 fits, so that a recording can rewrite a growing run in place.
inline constexpr int countWidth = 10;
// A checksum: 64 bits in exactly this many lower-case hex digits.
inline constexpr int sumDigits = 16;
// A seed: seventeen significant digits read back as the very same double.
inline constexpr int seedDigits = 17;
// A time: seconds with this many decimals (microseconds).
inline constexpr int timeDecimals = 6;

inline std::string wordLine(std::string_view word, std::string_view value) {
    std::string line(marker);
    line += ' ';
    line += word;
    line += ' ';
    line += value;
    line += '\n';
    return line;
}

inline std::string versionLine(int v = version) {
    return wordLine(sessionWord, std::to_string(v));
}

inline std::string seedText(double seed) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", seedDigits, seed);
    return text;
}

inline std::string sumText(std::uint64_t sum) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", sumDigits, static_cast<unsigned long long>(sum));
    return text;
}

// The four lines that open a session, in their order.
inline std::string headerLines(std::string_view build, std::string_view generator, double seed,
                               int v = version) {
    return versionLine(v) + wordLine(buildWord, build) + wordLine(generatorWord, generator) +
           wordLine(seedWord, seedText(seed));
}

inline std::string checkLine(std::int32_t frame, std::uint64_t sum) {
    return wordLine(checkWord, std::to_string(frame) + " " + sumText(sum));
}

inline std::string timeText(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", timeDecimals, seconds);
    return text;
}

inline std::string timeLine(std::int32_t frame, double seconds) {
    return wordLine(timeWord, std::to_string(frame) + " " + timeText(seconds));
}

inline std::string countField(std::int32_t frames) {
    char field[countWidth + 8];  // room for any int, though counts are never negative
    std::snprintf(field, sizeof field, "%*d", countWidth, static_cast<int>(frames));
    return field;
}

// A key line: `frames` frames holding exactly `keys`, codes rising.
inline std::string keyLine(std::int32_t frames, const facility::KeyRecord& keys) {
    std::string line = countField(frames);
    for (int code = 0; code < 128; ++code) {
        if (!keys.has(code)) continue;
        line += ' ';
        line += std::to_string(code);
    }
    line += '\n';
    return line;
}

// Reads a checksum as sumText writes it, and nothing else.
inline bool parseSum(std::string_view text, std::uint64_t& sum) {
    if (text.size() != static_cast<std::size_t>(sumDigits)) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    sum = value;
    return true;
}

}  // namespace session::format
