// The player of recorded sessions: a replay's --watch. It runs the game's
// own frame with the session's keys on the virtual clock, shows each page on
// the desktop exactly as the game showed it, and goes anywhere in the
// session at once, from states of the game it keeps as it plays the session
// through, a slice at a time beside the frames it shows.
//
// Besides what the replays' run loop asks of it (replay_run.h), the game's
// adapter gives:
//   static constexpr int keepEvery;  // frames between two kept states
//   struct State;                    // everything a frame reads or writes
//   void save(State&);  void restore(const State&);
//   void showStart();  // the picture before the first frame: nothing drawn
//   void show();       // the page the last frame drew, on the screen
//   bool windowed;     // start-up opens a window instead of the full screen
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/random_block.h>

#include "key_script.h"

namespace replay {

template <class Game>
class Player {
  public:
    // After the game's start-up: `frames` frames of `keys`, checked
    // against `checks`.
    Player(Game& game, session::KeyScript& keys, const std::vector<session::Check>& checks,
           int frames)
        : game_(game), keys_(keys), follower_(checks), frames_(frames), last_(frames) {}

    // Keeps the state after start-up and shows frame 0. The session is then
    // played through by extend, a slice at a time, or at once by a seek
    // past what has been played. Once for a player.
    void start() {
        kept_.clear();
        kept_.reserve(static_cast<std::size_t>(frames_ / Game::keepEvery) + 1);
        kept_.push_back(capture());
        ahead_ = kept_[0];
        played_ = 0;
        done_ = frames_ == 0;
        std::string error;
        if (!follower_.agree(
                0, [&] { return game_.stateSum(0); }, error))
            leave(0, error);
        frame_ = -1;
        goTo(0);
    }

    // start, then the whole session played through.
    void prepare() {
        start();
        extend([] { return true; });
    }

    // Plays the session on from where it has been played while `more()`
    // says so, keeping a state every Game::keepEvery frames and finding
    // where the replay leaves the recording, then shows the frame it showed
    // again (the frames played drew on the pages). Returns whether the
    // whole session has been played.
    template <class More>
    bool extend(More more) {
        if (done_) return true;
        const int shown = frame_;
        put(ahead_);
        std::string error;
        // No page drawn here is shown: the frame shown is drawn again below.
        facility::memory::skipDrawing(true);
        while (!done_ && more()) {
            const int frame = ++played_;
            const bool escape = game_.playFrame(keys_.nextFrame());
            if (leftAt_ < 0 && !follower_.agree(
                                   frame, [&] { return game_.stateSum(frame); }, error)) {
                leave(frame, error);
            }
            if (frame % Game::keepEvery == 0) kept_.push_back(capture());
            if (escape || frame == frames_) {
                done_ = true;
                last_ = frame;
                if (frame < frames_ && leftAt_ < 0) {
                    leave(frame, "the replay left the recording at frame " + std::to_string(frame) +
                                     ": it ended on Escape there, but the recording goes on to "
                                     "frame " +
                                     std::to_string(frames_));
                }
            }
        }
        facility::memory::skipDrawing(false);
        ahead_ = capture();
        // The frame shown is drawn again from the state before it.
        if (shown > 0 && priorFrame_ == shown - 1) {
            put(prior_);
            game_.playFrame(keys_.nextFrame());
            frame_ = shown;
            game_.show();
        } else {
            frame_ = -1;
            goTo(shown < 0 ? 0 : shown);
        }
        return done_;
    }

    // The state after `frame` (cut to 0..last()), with the page it drew shown.
    void goTo(int frame) {
        if (frame > played_) {
            const int wanted = frame;
            extend([&] { return played_ < wanted; });
        }
        if (frame < 0) frame = 0;
        if (frame > last_) frame = last_;
        if (frame == frame_) return;
        if (frame == 0) {
            put(kept_[0]);
            frame_ = 0;
            game_.showStart();
            return;
        }
        // At least one frame runs, so that its page is drawn; a kept state
        // nearer than the frame shown is taken when there is one.
        const std::size_t k = static_cast<std::size_t>((frame - 1) / Game::keepEvery);
        const int keptFrame = static_cast<int>(k) * Game::keepEvery;
        if (frame_ < keptFrame || frame_ >= frame) {
            put(kept_[k]);
            frame_ = keptFrame;
        }
        // Only the last frame's page is shown, and each frame clears its
        // page and draws it whole, so the frames before it need not draw.
        facility::memory::skipDrawing(true);
        while (frame_ < frame) {
            if (frame_ == frame - 1) {
                prior_ = capture();
                priorFrame_ = frame_;
                facility::memory::skipDrawing(false);
            }
            game_.playFrame(keys_.nextFrame());
            ++frame_;
        }
        facility::memory::skipDrawing(false);
        game_.show();
    }

    int frame() const { return frame_; }
    // The last frame of the session: its end, or the frame that ended on
    // Escape (known once done()).
    int last() const { return last_; }
    // Whether the whole session has been played through.
    bool done() const { return done_; }
    // The first frame where the replay left the recording, -1 when it never
    // did (as far as the session has been played).
    int leftAt() const { return leftAt_; }
    const std::string& leaving() const { return leaving_; }

  private:
    struct Kept {
        typename Game::State state;
        facility::RandomPlace random;
        double clock;
        session::KeyScript::Place keys;
    };

    Kept capture() {
        Kept k;
        game_.save(k.state);
        k.random = facility::randomPlace();
        k.clock = facility::clockSeconds();
        k.keys = keys_.place();
        return k;
    }

    void put(const Kept& k) {
        game_.restore(k.state);
        facility::setRandomPlace(k.random);
        facility::memory::setClock(k.clock);
        keys_.setPlace(k.keys);
    }

    void leave(int frame, const std::string& why) {
        leftAt_ = frame;
        leaving_ = why;
    }

    Game& game_;
    session::KeyScript& keys_;
    session::CheckFollower follower_;
    int frames_;
    int last_;
    int frame_ = -1;
    int played_ = 0;  // frames played through so far
    bool done_ = false;
    int leftAt_ = -1;
    std::string leaving_;
    std::vector<Kept> kept_;
    Kept ahead_;  // the state after frame played_
    Kept prior_;  // the state after frame priorFrame_, the one before the frame shown
    int priorFrame_ = -1;
};

}  // namespace replay
