// Key scripts and recorded sessions, as the replay programs read them.
//
// A key script is text: each line `COUNT [CODE ...]` holds exactly those PC
// scan codes (0..127) for the next COUNT frames; blanks separate, `#` starts
// a comment, and after the last line no key is held. A session is a key
// script whose comments also carry the lines `#@ ...` that a recording
// writes (session_format.h): the build, the random generator, the seed,
// checksums of the state at some frames and where the wall clock was then.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <facility/key_record.h>

#include "frame_times.h"

namespace session {

// Which of the 128 scan codes are held: a frame's key record.
using KeySet = facility::KeyRecord;

// A line of a key script may be at most this long (the newline aside).
inline constexpr std::size_t longestLine = 65536;

// The state checksum a recording made after frame `frame` (0: start-up).
struct Check {
    std::int32_t frame;
    std::uint64_t sum;
};

// What the `#@` lines of a session say.
struct SessionHeader {
    int version = 0;
    std::string build;            // "arena", "arena_lockcam" or "fountain"
    std::string generator;        // the random generator's name
    double seed = 0.0;            // exactly as seedRandom received it
    std::vector<Check> checks;    // rising frames
    std::vector<TimeMark> times;  // rising frames, never falling seconds; none before version 2
};

// Whether a replay of `build`, whose random generator is `generator`, can
// run the session read from `path`: the same build and the same generator
// made it. Otherwise false with `error` saying why; `remade` names what the
// replay could not make again ("its world").
bool acceptHeader(const SessionHeader& header, const std::string& path, std::string_view build,
                  std::string_view generator, std::string_view remade, std::string& error);

// Follows a replay through a session's checks: at each frame that has one,
// the replayed state's checksum must be the recorded one.
class CheckFollower {
  public:
    explicit CheckFollower(const std::vector<Check>& checks) : checks_(checks) {}

    // The state after `frame` against its check, if it has one; `sum` gives
    // the replayed state's checksum and is called only then. False with
    // `error` saying where the replay left the recording.
    template <typename Sum>
    bool agree(int frame, Sum sum, std::string& error) {
        if (next_ >= checks_.size() || checks_[next_].frame != frame) return true;
        if (sum() == checks_[next_].sum) {
            agreed_ = frame;
            ++next_;
            return true;
        }
        error = leftAt(frame);
        return false;
    }

  private:
    std::string leftAt(int frame) const;

    const std::vector<Check>& checks_;
    std::size_t next_ = 0;
    int agreed_ = -1;
};

class KeyScript {
  public:
    // Reads a whole key script (`header` null: `#@` lines are comments like
    // any other) or session (`header` filled in; its `#@` lines are checked
    // and required). Only the first `keepFrames` frames are kept, but every
    // line is checked. False with `error` set to one line naming `name` and
    // the line at fault.
    bool read(std::FILE* file, const std::string& name, std::int64_t keepFrames,
              SessionHeader* header, std::string& error);

    // Frames the script covers (the sum of its counts).
    std::int64_t frames() const { return frames_; }

    // The keys held in frame n (1, 2, ... in order; each call moves on).
    const KeySet& nextFrame();

    // Where nextFrame stands, to come back to it (a player's kept states).
    struct Place {
        std::size_t at = 0;
        std::int64_t leftInRun = 0;
        KeySet current;
    };
    Place place() const { return {at_, leftInRun_, current_}; }
    void setPlace(const Place& place) {
        at_ = place.at;
        leftInRun_ = place.leftInRun;
        current_ = place.current;
    }

  private:
    // Runs of frames with the same keys, idle stretches costing nothing,
    // packed as bytes: the frame count in 7-bit groups, the number of keys,
    // then each scan code. A run so packed never takes more bytes than its
    // line in the file, so a session of any length costs at most its size.
    void addRun(std::int64_t frames, const KeySet& keys);
    void packRun();
    std::vector<unsigned char> runs_;
    std::int64_t pendingFrames_ = 0;  // the last run read, still growing
    KeySet pendingKeys_;
    std::int64_t frames_ = 0;
    std::size_t at_ = 0;          // the next packed run
    std::int64_t leftInRun_ = 0;  // frames of the current run still to give
    KeySet current_;
    KeySet none_;
};

}  // namespace session
