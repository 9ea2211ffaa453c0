// The replays' command line: the options they share, the
// frames of a session to run, and the dumps and clip checked before a run.
#include <limits>
#include <utility>

#include <pictures/gif.h>
#include <pictures/safe_file.h>

#include "messages.h"
#include "number_text.h"
#include "replay_common.h"

namespace replay {

// Works on a local copy and hands it over only at the end, so after an error `options` still holds
// what the caller put there. Numbers and duplicates are settled here; whatever depends on the
// length of the run waits for sessionFrames and checkDumps.
bool parseOptions(int argc, const char* const* argv,
                  const std::vector<std::string_view>& extraNames, Options& options,
                  std::string& error) {
    using programs::quoted;
    Options parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        bool known = name == "--frames" || name == "--seed" || name == "--dump" ||
                     name == "--gif" || name == "--from" || name == "--to" || name == "--scale";
        // A program's own names are accepted beside the shared ones, but a shared name listed in
        // `extraNames` would still take its shared branch below and never reach `extras`.
        bool extra = false;
        for (std::string_view e : extraNames)
            extra = extra || name == e;
        if (!known && !extra) {
            error = "unknown argument " + quoted(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        // Steps `i` onto the value, so the loop's own increment moves to the next option. The
        // value is taken even if it begins with dashes: `--gif --from` names a file "--from".
        std::string_view text = argv[++i];
        if (name == "--frames") {
            if (parsed.haveFrames) {
                error = "--frames given twice";
                return false;
            }
            // 0 is a valid count here, which is why haveFrames, and not the number, records that
            // the option was given.
            if (!parseInt(text, parsed.frames) || parsed.frames < 0) {
                error = "--frames wants a whole number of at least 0, not " + quoted(text);
                return false;
            }
            parsed.haveFrames = true;
        } else if (name == "--seed") {
            if (parsed.haveSeed) {
                error = "--seed given twice";
                return false;
            }
            if (!parseSeed(text, parsed.seed)) {
                error = "--seed wants a decimal number, not " + quoted(text);
                return false;
            }
            parsed.haveSeed = true;
        } else if (name == "--dump") {
            // Only the first colon separates, so the file name may hold more of them: "3:a:b" is
            // frame 3 and file "a:b".
            std::size_t colon = text.find(':');
            Dump dump{0, ""};
            dump.last = colon != std::string_view::npos && text.substr(0, colon) == "last";
            // The missing colon is tested first, since the later tests use its position. "3:" has
            // its colon at 1 and a size of 2, so the file name is empty and the dump is refused. A
            // frame of 0 or less passes here and is caught by checkDumps.
            if (colon == std::string_view::npos ||
                (!dump.last && !parseInt(text.substr(0, colon), dump.frame)) ||
                colon + 1 == text.size()) {
                error = "--dump wants FRAME:FILE, not " + quoted(text);
                return false;
            }
            dump.path = std::string(text.substr(colon + 1));
            parsed.dumps.push_back(std::move(dump));
        } else if (name == "--gif") {
            // An empty `gif` means that no clip was asked for, so an empty name has to be refused:
            // it would read as no option at all, and a second --gif would go unnoticed.
            if (!parsed.gif.empty() || text.empty()) {
                error = "--gif wants one file name, once";
                return false;
            }
            parsed.gif = std::string(text);
        } else if (name == "--from" || name == "--to" || name == "--scale") {
            // One branch serves three fields through this reference. In each of them 0 means not
            // given, which works as a duplicate test because values below 1 are refused.
            std::int32_t& value = name == "--from" ? parsed.from
                                  : name == "--to" ? parsed.to
                                                   : parsed.scale;
            const std::int32_t most = name == "--scale" ? pictures::maxClipScale
                                                        : std::numeric_limits<std::int32_t>::max();
            std::int32_t read = 0;
            if (value != 0) {
                error = std::string(name) + " given twice";
                return false;
            }
            if (!parseInt(text, read) || read < 1 || read > most) {
                error =
                    std::string(name) +
                    (name == "--scale" ? " wants a whole number from 1 to " + std::to_string(most)
                                       : " wants a frame of at least 1") +
                    ", not " + quoted(text);
                return false;
            }
            value = read;
        } else {
            parsed.extras.emplace_back(std::string(name), std::string(text));
        }
    }
    options = std::move(parsed);
    return true;
}

bool sessionFrames(const Options& options, std::int32_t recorded, std::int32_t& frames,
                   std::string& error) {
    // Tests the flag and not the number: `--frames 0` runs nothing, while no --frames runs the
    // whole recording.
    if (!options.haveFrames) {
        frames = recorded;
        return true;
    }
    if (options.frames > recorded) {
        error = "--frames " + std::to_string(options.frames) + " goes past the " +
                std::to_string(recorded) + " frames of the session";
        return false;
    }
    frames = options.frames;
    return true;
}

// Goes from cheap to costly: frame numbers first, with no file looked at, then which file each
// path names, then whether it can be written.
bool checkDumps(const Options& options, std::int32_t frames, const std::string& input,
                std::string& error) {
    using programs::quoted;
    for (const Dump& dump : options.dumps) {
        if (dump.last && frames < 1) {
            error = "--dump last has no frame in a run of 0 frames";
            return false;
        }
        if (!dump.last && (dump.frame < 1 || dump.frame > frames)) {
            error = "--dump frame " + std::to_string(dump.frame) + " is not in 1.." +
                    std::to_string(frames);
            return false;
        }
    }
    const bool clip = !options.gif.empty();
    if (!clip && (options.from != 0 || options.to != 0 || options.scale != 0)) {
        error = "--from, --to and --scale go with --gif";
        return false;
    }
    if (clip) {
        // An option not given is 0 and passes. Only the upper end needs a test, as parseOptions
        // lets no value below 1 through.
        for (const auto& [name, frame] :
             {std::pair{"--from", options.from}, {"--to", options.to}}) {
            if (frame > frames) {
                error = std::string(name) + " frame " + std::to_string(frame) + " is not in 1.." +
                        std::to_string(frames);
                return false;
            }
        }
        if (frames < 1) {
            error = "--gif has no frame in a run of 0 frames";
            return false;
        }
        // With --to left out the clip runs to the last frame, so `--from 5` alone must not be
        // compared with 0. A missing --from is 0 and passes as well.
        if (options.to != 0 && options.from > options.to) {
            error = "--from " + std::to_string(options.from) + " comes after --to " +
                    std::to_string(options.to);
            return false;
        }
    }
    // Holds the clip's file first, if there is one, then those of the dumps already checked; the
    // message below relies on that order.
    std::vector<FileId> ids;
    // With no input this is a blank id, so each comparison with it first checks that `input` is
    // not empty.
    const FileId inputId = input.empty() ? FileId{} : fileId(input);
    if (clip) {
        ids.push_back(fileId(options.gif));
        if (!input.empty() && ids.back() == inputId) {
            error =
                "--gif " + quoted(options.gif) + " would overwrite its own input " + quoted(input);
            return false;
        }
        std::string why;
        if (!pictures::canWrite(options.gif, why)) {
            error = "cannot write the clip file " + quoted(options.gif) + ": " + why;
            return false;
        }
    }
    for (const Dump& dump : options.dumps) {
        const FileId id = fileId(dump.path);
        if (!input.empty() && id == inputId) {
            error =
                "--dump " + quoted(dump.path) + " would overwrite its own input " + quoted(input);
            return false;
        }
        // `other` must stay a reference: its address tells whether the clash is with the clip, at
        // the front, or with an earlier dump. The new id is added only after the loop, because
        // growing the vector could move its elements.
        for (const FileId& other : ids) {
            if (id == other) {
                error = clip && &other == &ids.front() ? "the clip and a dump go to one file, "
                                                       : "two dumps go to one file, ";
                error += quoted(dump.path);
                return false;
            }
        }
        ids.push_back(id);
    }
    // A second pass, so that a dump is tried for writing only once all of them are known to go to
    // different files and not onto the input.
    for (const Dump& dump : options.dumps) {
        std::string why;
        if (!pictures::canWrite(dump.path, why)) {
            error = "cannot write the dump file " + quoted(dump.path) + ": " + why;
            return false;
        }
    }
    return true;
}

int reject(const char* program, std::string_view message) {
    // argv[0] can be null when a program is started with no arguments at all, hence the fallback
    // name.
    programs::say(program ? program : "replay", message);
    return badArguments;
}

}  // namespace replay
