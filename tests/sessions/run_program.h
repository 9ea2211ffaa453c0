// Runs a program as a user's shell would, with the standard streams and the
// limits a test asks for, and tells how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sessions {

enum class Output { file, full, closed };  // standard output: a file, /dev/full, closed

struct Run {
    std::vector<std::string> args;  // the program first
    std::string display;            // DISPLAY; empty: none
    std::string input = "/dev/null";
    Output output = Output::file;
    long memoryLimitBytes = 0;  // RLIMIT_AS; 0: none
    // RLIMIT_FSIZE, as a full disk: a write past it fails (SIGXFSZ ignored);
    // -1: none.
    long fileSizeLimitBytes = -1;
};

struct Outcome {
    int status = -1;  // the exit status, 128 + signal, or -1 when it did not end in time
    std::string out;
    std::string err;
};

// Starts the program; the result is its process id (-1 on failure). Its
// standard output and error go to `outPath` and `errPath`.
pid_t start(const Run& run, const std::string& outPath, const std::string& errPath);

// Waits up to `seconds` for `pid`; its status as in Outcome, -1 when still running.
int waitFor(pid_t pid, double seconds);

// start, waitFor (killing the program when it takes longer) and the output.
Outcome runToEnd(const Run& run, const std::string& scratchDir, double seconds);

std::string readFile(const std::string& path);

// POSIX extended regular expressions, which the tests use in place of
// std::regex: GCC 12's <regex> warns of values maybe used uninitialised in
// its own code when built with the address sanitizer. The parts in
// parentheses, [0] the whole match; empty when `text` does not match.
// `matchWhole` wants all of `text`, `search` the first match anywhere.
std::vector<std::string> matchWhole(const std::string& text, const std::string& pattern);
std::vector<std::string> search(const std::string& text, const std::string& pattern);

}  // namespace sessions
