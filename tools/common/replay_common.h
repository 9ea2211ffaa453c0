// What the replay programs share: their command line, JSON Lines output and
// PPM dumps of a page. Every replay program prints nothing on standard output
// until its arguments have been accepted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// Exit status for arguments the program does not accept.
inline constexpr int badArguments = 2;

// Strict decimal integer: an optional '-' then one or more digits, nothing
// else (no blanks, no '+'), within int32. False leaves `value` unchanged.
bool parseInt(std::string_view text, std::int32_t& value);

// Strict decimal number taken as a double: optional '-', digits with at most
// one '.', at least one digit, optional exponent e/E[+-]digits. No hex, inf,
// nan, blanks or out-of-range values. False leaves `value` unchanged.
bool parseSeed(std::string_view text, double& value);

struct Dump {
    std::int32_t frame;
    std::string path;
};

struct Options {
    std::int32_t frames = 0;
    bool haveSeed = false;
    double seed = 0.0;
    std::vector<Dump> dumps;  // in command-line order
    // The program's own options, in command-line order, each with its value
    // unchecked: {"--keys", "script.txt"}.
    std::vector<std::pair<std::string, std::string>> extras;
};

// Reads `--frames N` (required, N >= 0, once), `--seed S` (at most once),
// `--dump K:FILE` (any number, 1 <= K <= N, FILE not empty) and the options
// named in `extraNames`, each of which takes one value and may repeat.
// Options come in any order. Anything else (an unknown option, a missing
// value, a bare argument) is an error: returns false with `error` set to one
// line without its newline, naming the argument at fault.
bool parseOptions(int argc, const char* const* argv,
                  const std::vector<std::string_view>& extraNames, Options& options,
                  std::string& error);

// Opens (and so creates or empties) every dump file once, so that a path
// that cannot be written is found before anything runs. False with `error`
// naming the first such path.
bool dumpsWritable(const Options& options, std::string& error);

// Writes "<program>: <message>\n" to standard error and returns badArguments,
// for `return replay::reject(argv[0], error);`.
int reject(const char* program, std::string_view message);

// Writes width x height pixels 0xAARRGGBB, row by row, as a binary PPM (P6,
// maxval 255, red green blue; alpha dropped). False with `error` set when the
// file cannot be written.
bool writePpm(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error);

// Appends the shortest decimal that reads back as the same single ("0.1",
// "-0", "1e+20", "1.17549435e-38"). JSON has no NaN or infinity: those are
// written as null, so a line stays valid JSON and the fault still shows.
void appendSingle(std::string& out, float value);
void appendInt(std::string& out, std::int64_t value);

// Builds one JSON object (or array) at a time into `text`, putting in the
// commas. Keys are written as given: plain identifiers, nothing to escape.
// Nesting deeper than 15 levels is not supported.
class JsonWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void integer(std::int64_t value);
    void single(float value);
    void boolean(bool value);

    // Writes the text and a newline to `file` and starts a new line.
    void writeLine(std::FILE* file);

    std::string text;

  private:
    void beforeValue();

    bool needComma_[16] = {};
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace replay
