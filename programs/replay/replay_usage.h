// The replay programs' help and the usage a refused argument is told, from
// one table: a row of each replay program's own texts, and every option's
// line with the programs it belongs to.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace replay {

// Which replays an option belongs to.
inline constexpr unsigned arenaHelp = 1;     // arena_replay, arena_lockcam_replay
inline constexpr unsigned fountainHelp = 2;  // fountain_replay
inline constexpr unsigned programHelp = 4;   // a program of one's own (ProgramReplayTexts)
inline constexpr unsigned everyHelp = arenaHelp | fountainHelp | programHelp;

// What one replay program says of itself.
struct ReplayTexts {
    const char* program;       // "arena_replay"
    unsigned help;             // its options' rows: arenaHelp, fountainHelp or programHelp
    const char* runInput;      // after --seed S on the first synopsis line
    const char* sessionInput;  // after --frames N on the session's line
    const char* summary;       // what it does, wrapped at 80 columns
    std::size_t column;        // where the options' texts start
    bool usageOnRefusal;       // a refused argument's line ends in the usage
};

// An option's line: `text` continues on further lines at the column.
struct OptionRow {
    const char* option;
    const char* text;
    unsigned help;
};

inline constexpr OptionRow optionRows[] = {
    {"--frames N", "frames to run (with --session: at most the recorded ones, all\nby default)",
     everyHelp},
    {"--seed S", "the seed of the random numbers (default 0)", everyHelp},
    {"--keys FILE", "the key script, - for standard input: lines COUNT [SCAN CODE]...",
     arenaHelp | programHelp},
    {"--session FILE", "the recorded session; its checks are compared as they come", everyHelp},
    {"--session LINK", "the same, from a link that Copy link or --link made (nothing\nfetched)",
     everyHelp},
    {"--particles-at K", "prints the particles in the line of frame K", fountainHelp},
    {"--dump K:FILE",
     "writes the page drawn in frame K (last: the last frame) to FILE,\na PNG picture when FILE "
     "ends in .png, else a PPM one",
     arenaHelp},
    {"--dump K:FILE",
     "writes the page shown after frame K (last: the last frame) to\nFILE, a PNG picture when "
     "FILE ends in .png, else a PPM one",
     fountainHelp | programHelp},
    {"--gif FILE", "writes the frames run as an animated GIF at the game's pace", arenaHelp},
    {"--gif FILE", "writes the frames run as an animated GIF at the fountain's pace", fountainHelp},
    {"--gif FILE", "writes the frames run as an animated GIF at the program's pace", programHelp},
    {"--from A, --to B", "the first and last frame of the clip (default all)", everyHelp},
    {"--scale K", "the clip's pixels K times as large, 1 to 8 (default 1)", everyHelp},
    {"--jsonl",
     "the JSON Lines too, with --dump or --gif (which alone print\nnothing but one line on "
     "standard error of what they wrote)",
     everyHelp},
    {"--time",
     "runs the frames as fast as they run and prints only\n\"N frames in S s: F frames/s\"",
     everyHelp},
    {"--link", "prints the link of the session (its checks thinned) and exits", everyHelp},
    {"--site URL",
     "with --link: the player's page the link opens (default watch.html;\nan address ending in / "
     "gets watch.html added)",
     everyHelp},
    {"--watch", "plays the session full screen (Alt+Enter: a window)", everyHelp},
    {"--window", "with --watch: in a window", everyHelp},
    {"-h, --help", "print this help and exit", everyHelp},
    {"--version", "print the name and version and exit", everyHelp},
};

// Each replay program's own texts.
inline constexpr ReplayTexts arenaReplayTexts = {
    "arena_replay",
    arenaHelp,
    "[--keys FILE|-]",
    "",
    "Replays arena without a window, from a seed and a key script or from "
    "a session\nthat arena --record FILE wrote, and prints its state as "
    "JSON Lines: line 0 after\nstart-up, then one line after each frame.",
    18,
    false};
inline constexpr ReplayTexts arenaLockcamReplayTexts = {
    "arena_lockcam_replay",
    arenaHelp,
    "[--keys FILE|-]",
    "",
    "Replays arena_lockcam without a window, from a seed and a key script "
    "or from a\nsession that arena_lockcam --record FILE wrote, and prints "
    "its state as JSON Lines:\nline 0 after start-up, then one line after "
    "each frame.",
    18,
    false};
inline constexpr ReplayTexts fountainReplayTexts = {
    "fountain_replay",
    fountainHelp,
    "[--particles-at K]...",
    "[--particles-at K]... ",
    "Replays fountain without a window, from a seed or from a session that\nfountain "
    "--record FILE wrote, and prints its state as JSON Lines: line 0 after\nstart-up, then "
    "one line after each frame.",
    21,
    true};

// A text put together when compiling, such as a replay's texts from its
// program's name.
template <std::size_t N>
struct MadeText {
    char chars[N + 1] = {};
};

// The parts one after another, N characters in all; with `columns`, each
// space that would run a line past that many characters a line break.
template <std::size_t N>
constexpr MadeText<N> madeText(std::initializer_list<std::string_view> parts,
                               std::size_t columns = 0) {
    MadeText<N> text;
    std::size_t at = 0;
    for (const std::string_view part : parts) {
        for (const char c : part)
            text.chars[at++] = c;
    }
    if (columns == 0) return text;
    std::size_t lineStart = 0;
    std::size_t space = N;  // none on this line yet
    for (std::size_t i = 0; i < N; ++i) {
        if (text.chars[i] == ' ') space = i;
        if (i - lineStart >= columns && space != N) {
            text.chars[space] = '\n';
            lineStart = space + 1;
            space = N;
        }
    }
    return text;
}

// The texts of the replay program of the program P (its shape, program.h),
// named for it ("square_replay"), with the options' rows of a program of
// one's own.
template <class P>
struct ProgramReplayTexts {
    static constexpr std::string_view build = P::about.name;
    static constexpr std::string_view recorded =
        " --record FILE wrote, and prints its state as "
        "JSON Lines: line 0 after start-up, then one "
        "line after each frame.";
    static constexpr std::string_view by =
        " without a window, from a seed and a key script "
        "or from a session that ";
    static constexpr auto program = madeText<build.size() + 7>({build, "_replay"});
    static constexpr auto summary = madeText<8 + 2 * build.size() + by.size() + recorded.size()>(
        {"Replays ", build, by, build, recorded}, 80);
    static constexpr ReplayTexts texts = {
        program.chars, programHelp, "[--keys FILE|-]", "", summary.chars, 18, false};
};

inline constexpr const char* watchKeysHelp =
    "Keys while watching: Space pauses and goes on, Right and Left step one frame while\n"
    "paused, Page Down and Page Up jump 10 s, Home and End go to the first and the last\n"
    "frame, + and - change the speed (1/8x to 8x), Escape ends. F12 saves the picture\n"
    "shown as a PNG file, as in the game.\n\n";
inline constexpr const char* exitStatusHelp =
    "Exit status: 0 when the run went through; 1 when it failed once started (the\n"
    "replay left the recording, a write failed); 2 for arguments or input refused.\n"
    "A closed pipe on standard output (... | head) may end the replay quietly.\n";

// The two synopsis lines of a run, the first ending where the second
// begins: "NAME --frames N ... [--dump K|last:FILE]..." and the clip's part.
inline std::string runSynopsis(const ReplayTexts& t) {
    return std::string(t.program) + " --frames N [--seed S] " + t.runInput +
           " [--dump K|last:FILE]...";
}
inline constexpr const char* clipSynopsis =
    "[--gif FILE [--from A] [--to B] [--scale K]] [--jsonl]";
inline std::string sessionSynopsis(const ReplayTexts& t) {
    return std::string(t.program) + " --session FILE [--frames N] " + t.sessionInput +
           "[--dump K|last:FILE]... [--gif FILE ...] [--jsonl]";
}

// What --help prints.
inline std::string usageText(const ReplayTexts& t) {
    const std::string name = t.program;
    const std::string under(name.size() + 8, ' ');
    std::string text = "usage: " + runSynopsis(t) + "\n" + under + clipSynopsis + "\n";
    text += "       " + sessionSynopsis(t) + "\n";
    text += "       " + name + " --session FILE [--frames N] --time\n";
    text += "       " + name + " --session FILE --watch [--window]\n";
    text += "       " + name + " --session FILE --link [--site URL]\n";
    text += "       " + name + " --help | -h | --version\n\n";
    text += std::string(t.summary) + "\n\n";
    for (const OptionRow& row : optionRows) {
        if ((row.help & t.help) == 0) continue;
        std::string line = std::string("  ") + row.option;
        line += std::string(line.size() + 2 > t.column ? 2 : t.column - line.size(), ' ');
        for (const char* c = row.text; *c != '\0'; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(t.column, ' ');
        }
        text += line + "\n";
    }
    return text + "\n" + watchKeysHelp + exitStatusHelp;
}

// What follows a refused argument's line: "; usage: ..." on one line, or
// nothing.
inline std::string argumentHint(const ReplayTexts& t) {
    if (!t.usageOnRefusal) return "";
    return "; usage: " + runSynopsis(t) + " " + clipSynopsis + " | " +
           std::string(sessionSynopsis(t)).substr(std::string_view(t.program).size() + 1);
}

}  // namespace replay
