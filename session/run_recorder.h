// What a program records while it is played: its session kept in memory
// from the first frame, so that F9 saves the play so far whatever the
// command line asked for, and the --record file when there is one. Both
// take every frame from the one recorder (recorder.h); the kept one has
// fewer checks, so that ten hours of play stay within a few MB.
//
// F9 writes the kept session whole as NAME-YYYY-MM-DD-HHMMSS.session (-2,
// -3, ... for another in the same second) in the sessions folder, under a
// temporary name first, and says on standard error which file, or why none.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "recorder.h"

namespace session {

// Seconds of play between two checks of a kept session.
inline constexpr double keptCheckInterval = 2.0;

// Where F9 saves sessions: $XDG_DATA_HOME/arena-games/sessions, else
// $HOME/.local/share/arena-games/sessions; empty when neither is set.
std::string sessionsFolder();

// Saves the recording kept in memory into sessionsFolder() (made when
// missing) under the name for `program` at `when`; says on standard error
// which file it wrote, or why it wrote none. Returns the file's path, empty
// when none was written.
std::string saveKeptSession(const Recording& kept, std::string_view program, std::time_t when);

class RunRecorder {
  public:
    // Before start-up: keeps the session in memory when `keep` says so, and
    // opens `recordPath` for --record (empty: no file). False, said, when
    // the file cannot be opened.
    bool open(std::string_view program, const std::string& recordPath, bool keep);
    // After start-up: the header and the check of frame 0.
    void start(std::string_view generator, double seed, std::uint64_t startSum, double now);
    // After each frame: its keys, and the state's checksum sum(frame) where a
    // recording checks it; then a save for each F9 pressed since.
    template <class Sum>
    void frame(const KeySet& keys, double now, bool last, Sum&& sum) {
        bool summed = false;
        std::uint64_t checksum = 0;
        auto check = [&](Recording& r) {
            if (!summed) checksum = sum(r.frame);
            summed = true;
            recordCheck(r, checksum);
        };
        if (toFile_ && recordFrame(file_, keys, now, last)) check(file_);
        if (keep_ && recordFrame(kept_, keys, now, last)) check(kept_);
        saveIfAsked();
    }
    // Saves the kept session once for each F9 pressed since the last look.
    void saveIfAsked();
    // Closes the --record file; false (said) when the system reports a failure.
    bool finish();

    const Recording& kept() const { return kept_; }

  private:
    std::string program_;
    bool keep_ = false;
    bool toFile_ = false;
    Recording kept_;
    Recording file_;
};

}  // namespace session
