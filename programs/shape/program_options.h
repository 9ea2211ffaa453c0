// The command line of the three programs (arena, arena_lockcam, fountain):
//
//   NAME [--window] [--record FILE]
//   NAME --help | -h | --version
//
// Help and the version go to standard output with status 0, when nothing
// else on the command line is at fault. Anything else
// (an unknown argument, a missing or doubled value) is reported in one line
// that names the fault, followed by the usage, on standard error, with
// status 2: the game never starts on a command line it does not understand.
#pragma once

#include <string>
#include <string_view>

#include "messages.h"

namespace programs {

// What tells one program from another on its command line.
struct Program {
    const char* name;     // "arena"
    const char* summary;  // one sentence of what it is
    const char* screen;   // "640x480"
    const char* keys;     // the keys it reads, as a sentence or two
};

struct Options {
    bool window = false;  // a window instead of the full screen
    std::string record;   // the session file; empty: no recording
};

// Exit status for a command line that is not accepted.
inline constexpr int usageError = 2;

// The full usage text of `program`, ending in a newline.
std::string usage(const Program& program);

// "<program> <version>\n", as --version prints it.
std::string versionLine(std::string_view program);
// Writes the text --help or --version asked for to standard output: 0, or
// 1 with the failure said on standard error.
int printOutput(std::string_view program, const std::string& text);

// Reads the arguments into `options`. Returns -1 when the program is to run,
// otherwise the status to exit with after --help, --version or a fault
// (already printed).
int readOptions(int argc, const char* const* argv, const Program& program, Options& options);

// A program's whole main: the standard streams held, the command line read,
// and `play(options)` run when it is to run, all inside guardedMain.
template <class Play>
int runProgram(int argc, const char* const* argv, const Program& program, Play&& play) {
    return guardedMain(program.name, [&] {
        holdStandardStreams();
        Options options;
        const int status = readOptions(argc, argv, program, options);
        return status >= 0 ? status : play(options);
    });
}

}  // namespace programs
