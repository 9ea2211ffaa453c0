// What the replay programs share: their command line (replay_options.cpp),
// which file a path names (file_identity.cpp), dumps of a page, PNG or PPM
// by the name's ending (page_dumps.cpp), the --gif clip (gif_clip.cpp) and
// the JSON Lines output (json_lines.cpp). Every replay program prints
// nothing on standard output until its arguments have been accepted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame_times.h"
#include "number_text.h"  // parseInt, parseSeed

namespace replay {

// Exit status for arguments the program does not accept.
inline constexpr int badArguments = 2;

struct Dump {
    std::int32_t frame;  // 0 for the last frame
    std::string path;
    bool last = false;  // --dump last:FILE, the last frame the run reaches
};

struct Options {
    bool haveFrames = false;
    std::int32_t frames = 0;
    bool haveSeed = false;
    double seed = 0.0;
    std::vector<Dump> dumps;  // in command-line order
    // --gif FILE, with the frames --from A --to B (0: the first or last
    // frame run) and the enlargement --scale K.
    std::string gif;
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t scale = 0;
    // The program's own options, in command-line order, each with its value
    // unchecked: {"--keys", "script.txt"}.
    std::vector<std::pair<std::string, std::string>> extras;
};

// Reads `--frames N` (N >= 0, at most once), `--seed S` (at most once),
// `--dump K:FILE` (any number, K a whole number or "last", FILE not empty),
// `--gif FILE`, `--from A`, `--to B` and `--scale K` (each at most once, A,
// B and K whole numbers of at least 1, K at most 8) and the options named
// in `extraNames`, each of which takes one value and may
// repeat. Options come in any order. Anything else (an unknown option, a
// missing value, a bare argument) is an error: returns false with `error`
// set to one line without its newline, naming the argument at fault. Which
// options are required, and the dump frames' range, are the program's to
// check (see checkDumps).
bool parseOptions(int argc, const char* const* argv,
                  const std::vector<std::string_view>& extraNames, Options& options,
                  std::string& error);

// The frames to run of a session that recorded `recorded` frames: all of
// them, or the `--frames` asked for. False, with `error` set, when that
// goes past the end of the session.
bool sessionFrames(const Options& options, std::int32_t recorded, std::int32_t& frames,
                   std::string& error);

// Which file a path names, so that two spellings of one file compare equal:
// an existing file by its device and inode, a new one by its directory's
// real path and its name. A link names the file it leads to, a dangling one
// the file it would create.
struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string place;

    bool operator==(const FileId& o) const {
        return exists == o.exists &&
               (exists ? device == o.device && inode == o.inode : place == o.place);
    }
};
FileId fileId(const std::string& path);

// Checks the dumps and the clip of a run of `frames` frames before anything
// is written: each frame in 1..frames (a run of none has no last frame),
// --from, --to and --scale only with --gif and from <= to, no two files
// the same, none onto the file named `input` (the key script or session;
// empty for none), and each file writable, which is found out without
// emptying or creating it. False with `error` naming the first at fault.
bool checkDumps(const Options& options, std::int32_t frames, const std::string& input,
                std::string& error);

// Writes "<program>: <message>\n" to standard error and returns badArguments,
// for `return replay::reject(argv[0], error);`.
int reject(const char* program, std::string_view message);

// Exit status of a run that failed once it had started: a write that failed,
// a dump frame never reached, a replay that left its recording.
inline constexpr int runFailed = 1;

// Writes the line of `json` to standard output; false, with the failure said
// on standard error, once standard output cannot be written.
class JsonWriter;
bool emitLine(JsonWriter& json, std::string_view program);
// Flushes standard output at the end of a run; false, said, on a failure.
bool finishOutput(std::string_view program);

// Writes width x height pixels 0xAARRGGBB, row by row, as a binary PPM (P6,
// maxval 255, red green blue; alpha dropped). A regular file (or a new one)
// is written under a temporary name beside it and renamed into place, so it
// never holds half a picture; a device or pipe is written as it is. False
// with `error` set when the file cannot be written.
bool writePpm(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error);
// A dump: PNG when the name ends in ".png", else PPM as writePpm; written
// the same safe way, with the same errors.
bool writeDump(const std::string& path, const std::uint32_t* pixels, int width, int height,
               std::string& error);
// Writes the dumps of the last frame (--dump last:FILE) from that frame's
// page, once the run has ended; false, said on standard error, on a failure.
bool writeLastDumps(const Options& options, const std::uint32_t* pixels, int width, int height,
                    std::string_view program);

// The --gif clip of a run: the pages of frames --from..--to, as the dumps
// of those frames would hold them, each picture shown at the time its frame
// was (`times`), 50 pictures a second at most (pictures::clipSlot): each
// slot of the clip shows the last frame finished by its end. Nothing is
// written without --gif.
class ClipWriter {
  public:
    explicit ClipWriter(const Options& options,
                        const session::FrameTimes& times = session::FrameTimes());
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // Whether the clip is written at all.
    bool active() const;
    // Whether the page of `frame` goes into the clip; the pages of the other
    // frames need not be drawn, unless the run may end on them.
    bool wants(std::int32_t frame) const;
    // After a frame with the page a dump of it holds (only the pages of the
    // frames it wants are taken); false with `error` set when the clip
    // cannot be written.
    bool frame(std::int32_t frame, const std::uint32_t* pixels, int width, int height,
               std::string& error);
    // Once the run has ended at frame `last`, whose page is `pixels`:
    // completes the file; false with `error` set when --to was not reached
    // or the file cannot be written.
    bool finish(std::int32_t last, const std::uint32_t* pixels, int width, int height,
                std::string& error);

    struct State;

  private:
    std::unique_ptr<State> s_;
};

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

    // Writes the text and a newline to `file` and starts a new line; false
    // when the write failed (errno tells why).
    bool writeLine(std::FILE* file);

    std::string text;

  private:
    void beforeValue();

    bool needComma_[16] = {};
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace replay
