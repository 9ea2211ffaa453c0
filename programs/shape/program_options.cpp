/*
 * Reads a live program's command line and writes the texts that answer it. readOptions goes
 * through the arguments once; a wrong one ends in fault, which writes the reason and the usage to
 * standard error. Only after the whole line has passed are help or the version printed, or the
 * options handed to the caller. The usage text is built in one place, so help and a refusal show
 * the same one.
 */
#include "program_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "messages.h"

#ifndef PROGRAMS_VERSION
#error "PROGRAMS_VERSION must name the project's version"
#endif

namespace programs {

std::string usage(const Program& p) {
    const std::string name = p.name;
    std::string text = "usage: " + name + " [--window] [--record FILE]\n";
    text += "       " + name + " --help | -h | --version\n\n";
    text += p.summary;
    text += "\n\n";
    text += "  --window       start in a window (" + std::string(p.screen) +
            ") instead of the full screen\n"
            "                 (Alt+Enter switches between the two while it runs)\n";
    text +=
        "  --record FILE  write the session to FILE as it is played, for\n"
        "                 " +
        name + "_replay --session FILE\n";
    text +=
        "  -h, --help     print this help and exit\n"
        "  --version      print the name and version and exit\n\n";
    text += p.keys;
    text += "\n";
    return text;
}

// Help and the version are the output asked for: a failure to write them is
// said, not passed off as success.
int printOutput(std::string_view program, const std::string& text) {
    if (standardOutputOpen()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        // The write above may only fill the buffer, so its count proves little; the flush brings
        // out a late failure, and ferror one that an earlier write left behind.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
        say(program, std::string("cannot write the standard output: ") + std::strerror(errno));
    } else {
        say(program, "cannot write the standard output: it is closed");
    }
    return 1;
}

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + PROGRAMS_VERSION + "\n";
}

namespace {

int fault(const Program& p, const std::string& message) {
    say(p.name, message);
    const std::string text = usage(p);
    std::fwrite(text.data(), 1, text.size(), stderr);
    return usageError;
}

}  // namespace

// Returns -1 when the program is to run, else the exit status to end with. `options` is changed
// only in the -1 case.
int readOptions(int argc, const char* const* argv, const Program& p, Options& options) {
    Options read;
    bool haveWindow = false;
    bool haveRecord = false;
    bool help = false;
    bool version = false;
    // Help and the version are given only for a command line that is
    // right throughout: a fault anywhere in it is said first.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--window") {
            if (haveWindow) return fault(p, "--window given twice");
            haveWindow = read.window = true;
        } else if (arg == "--record") {
            if (haveRecord) return fault(p, "--record given twice");
            if (i + 1 >= argc) return fault(p, "--record needs a file name");
            // Takes the name out of the loop's way, so that it is not read as an argument itself.
            const std::string_view file = argv[++i];
            // "-x" is far more likely a forgotten name than a file; ./-x works.
            if (file.empty() || file[0] == '-') {
                return fault(p, "--record wants a file name, not " + quoted(file));
            }
            read.record = std::string(file);
            haveRecord = true;
        } else {
            return fault(p, "unknown argument " + quoted(arg));
        }
    }
    // Help goes before the version whatever their order: "--version -h" prints the usage alone.
    if (help) return printOutput(p.name, usage(p));
    if (version) return printOutput(p.name, versionLine(p.name));
    options = std::move(read);
    return -1;
}

}  // namespace programs
