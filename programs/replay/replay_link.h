// The replays and links of sessions (session_link.h): --session takes a link
// as well as a file, read from the text itself with nothing fetched, and
// --link prints the link of a session, on the player's page --site names
// (watch.html beside the link by default). Links need zlib, which the web
// build has not: there --session takes files only and --link is unknown.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "program_options.h"
#include "replay_common.h"
#if REPLAY_CAN_LINK
#include "session_link.h"
#endif

namespace replay {

struct LinkOptions {
    bool print = false;  // --link
    bool haveSite = false;
    std::string site;  // --site URL
};

// The file to read a replay's input from: standard input ("-"), the file
// `path`, or with `isSession` the session a link carries, its text kept in
// `text` and `name` then "the link". Null with `error` saying why.
inline std::FILE* openInput(const std::string& path, bool isSession, std::string& name,
                            std::string& text, std::string& error) {
#if REPLAY_CAN_LINK
    if (isSession && session::isLink(path)) {
        name = "the link";
        if (!session::sessionFromLink(path, text, error)) return nullptr;
        // fmemopen wants room for at least one byte.
        if (text.empty()) text = "\n";
        std::FILE* file = fmemopen(text.data(), text.size(), "rb");
        if (file == nullptr) error = "cannot read the link's session";
        return file;
    }
#else
    (void)isSession;
    (void)name;
    (void)text;
#endif
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        error = "cannot read " + programs::quoted(path) + ": " + std::strerror(errno);
    return file;
}

#if REPLAY_CAN_LINK

// Takes --link and --site URL out of the arguments after the program's
// name. False with `error` set for either given twice or --site without a
// value.
inline bool takeLinkOptions(std::vector<char*>& rest, LinkOptions& link, std::string& error) {
    std::vector<char*> kept;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string_view arg = rest[i];
        if (i == 0 || (arg != "--link" && arg != "--site")) {
            kept.push_back(rest[i]);
            // An option's value stays with it, whatever it reads.
            if (i > 0 && arg.substr(0, 2) == "--" && i + 1 < rest.size()) kept.push_back(rest[++i]);
            continue;
        }
        bool& given = arg == "--link" ? link.print : link.haveSite;
        if (given) {
            error = std::string(arg) + " given twice";
            return false;
        }
        given = true;
        if (arg == "--site") {
            if (i + 1 >= rest.size() || std::string_view(rest[i + 1]).empty()) {
                error = "--site wants the address of the player's page";
                return false;
            }
            link.site = rest[++i];
        }
    }
    rest = std::move(kept);
    return true;
}

// Whether --link and --site are given as they go: --site with --link, and
// --link with a --session FILE or LINK (`session`) and nothing to run.
// False with `error` saying what goes with what.
inline bool linkAsked(const LinkOptions& link, const Options& options, bool session, bool watch,
                      std::string& error) {
    if (link.haveSite && !link.print) {
        error = "--site goes with --link";
        return false;
    }
    if (link.print && (!session || watch || options.haveFrames || !options.dumps.empty() ||
                       !options.gif.empty())) {
        error = "--link prints the link of a --session FILE, and runs nothing";
        return false;
    }
    return true;
}

// The player's page of a link: --site as given, with watch.html added to an
// address that ends in "/", else watch.html.
inline std::string linkSite(const LinkOptions& link) {
    if (!link.haveSite) return std::string(session::linkPage);
    if (link.site.back() == '/') return link.site + std::string(session::linkPage);
    return link.site;
}

// --link: prints the link of the session `path` names (a file, or a link
// read again) and returns the exit status.
inline int printLink(const char* program, const std::string& path, const LinkOptions& link) {
    std::string text;
    std::string error;
    if (session::isLink(path)) {
        if (!session::sessionFromLink(path, text, error)) {
            programs::say(program, error);
            return runFailed;
        }
    } else {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            programs::say(program,
                          "cannot read " + programs::quoted(path) + ": " + std::strerror(errno));
            return runFailed;
        }
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
            text.append(block, n);
        }
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            programs::say(program, "cannot read " + programs::quoted(path));
            return runFailed;
        }
    }
    return programs::printOutput(program, session::linkFromSession(text, linkSite(link)) + "\n");
}

#else

// Without links there are no link options: --link and --site are unknown
// options to the command line.
inline bool takeLinkOptions(std::vector<char*>&, LinkOptions&, std::string&) {
    return true;
}
inline bool linkAsked(const LinkOptions&, const Options&, bool, bool, std::string&) {
    return true;
}
inline int printLink(const char*, const std::string&, const LinkOptions&) {
    return runFailed;
}

#endif

}  // namespace replay
