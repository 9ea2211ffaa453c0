// The player of recorded sessions: a replay's --watch. It runs the game's
// own frame with the session's keys on the virtual clock, shows each page on
// the desktop exactly as the game showed it, and goes anywhere in the
// session at once, from states of the game it keeps as it plays the session
// through, a slice at a time beside the frames it shows.
//
// The game's adapter is a WatchableGame (below).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <facility/facility.h>
#include <facility/memory.h>
#include <facility/random_block.h>

#include "key_script.h"

namespace replay {

// What the player asks of a game's adapter, besides its frame and checksum;
// a type that lacks a piece fails here, naming it.
template <class G>
concept WatchableGame = requires(G& game, typename G::State& state, const session::KeySet& keys,
                                 int frame, std::optional<double> seed, std::string& error) {
    { G::program } -> std::convertible_to<const char*>;
    requires std::same_as<decltype(G::paced), const bool>;
    { game.startUp(seed, error) } -> std::same_as<bool>;
    { game.playFrame(keys) } -> std::same_as<bool>;
    { game.stateSum(frame) } -> std::same_as<std::uint64_t>;
    { G::keepEvery } -> std::convertible_to<int>;  // frames between two kept states, at first
    game.save(state);                              // State: everything a frame reads or writes
    game.restore(static_cast<const typename G::State&>(state));
    game.showStart();  // the picture before the first frame: nothing drawn
    game.show();       // the page the last frame drew, on the screen
    { game.windowed } -> std::convertible_to<bool>;  // start-up opens a window, not the full screen
};

// The most the kept states of a session may take: past it every other one
// is let go and the spacing doubles, so a session of any length keeps a few
// hundred states at most, and a seek runs at most the frames of a spacing.
inline constexpr std::size_t keptStatesBytes = std::size_t{64} << 20;

// A State may give its size beyond sizeof with static keptBytes(const State&).
template <WatchableGame Game>
class Player {
  public:
    // After the game's start-up: `frames` frames of `keys`, checked
    // against `checks`, its kept states within `keptBudget` bytes.
    Player(Game& game, session::KeyScript& keys, const std::vector<session::Check>& checks,
           int frames, std::size_t keptBudget = keptStatesBytes)
        : game_(game),
          keys_(keys),
          follower_(checks),
          frames_(frames),
          last_(frames),
          budget_(keptBudget) {}

    // Keeps the state after start-up and shows frame 0. The session is then
    // played through by extend, a slice at a time, or at once by a seek
    // past what has been played. Once for a player.
    void start() {
        kept_.clear();
        every_ = Game::keepEvery;
        kept_.push_back(capture());
        keptBytes_ = bytesOf(kept_[0]);
        ahead_ = kept_[0];
        played_ = 0;
        done_ = frames_ == 0;
        std::string error;
        if (!follower_.agree(
                0, [&] { return game_.stateSum(0); }, error))
            leave(0, error);
        frame_ = -1;
        at_ = 0;
        goTo(0);
    }

    // start, then the whole session played through.
    void prepare() {
        start();
        extend([] { return true; });
    }

    // Plays the session on from where it has been played while `more()`
    // says so, keeping a state every spacing and finding where the replay
    // leaves the recording, then shows the frame it showed again (the
    // frames played drew on the pages), or frame `land` once the session
    // has been played up to it. Returns whether the whole session has been
    // played.
    template <class More>
    bool extend(More more, int land = -1) {
        if (done_) return true;
        const int shown = frame_;
        put(ahead_);
        std::string error;
        // No page drawn here is shown: the frame shown is drawn again below.
        facility::skipDrawing(true);
        while (!done_ && more()) {
            const int frame = ++played_;
            const bool escape = game_.playFrame(keys_.nextFrame());
            if (leftAt_ < 0 && !follower_.agree(
                                   frame, [&] { return game_.stateSum(frame); }, error)) {
                leave(frame, error);
            }
            if (frame % every_ == 0) keep();
            if (frame == land - 1) {
                prior_ = capture();
                priorFrame_ = frame;
            }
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
        facility::skipDrawing(false);
        ahead_ = capture();
        // The frame shown is drawn again from the state before it.
        const int show = land > 0 && land <= last_ && priorFrame_ == land - 1 ? land : shown;
        if (show > 0 && priorFrame_ == show - 1) {
            put(prior_);
            game_.playFrame(keys_.nextFrame());
            frame_ = at_ = show;
            game_.show();
        } else {
            frame_ = -1;
            goTo(show < 0 ? 0 : show);
        }
        return done_;
    }

    // The state after `frame` (cut to 0..last()), with the page it drew shown.
    void goTo(int frame) {
        goToward(frame, [] { return true; });
    }

    // Goes toward `frame` as goTo does while `more()` says so: true once it
    // is shown; false when `more()` stopped it on the way, frame() unchanged
    // but its page drawn over (the watch holds the picture until a call
    // gives true). A call for the same frame goes on from there.
    template <class More>
    bool goToward(int frame, More more) {
        if (frame > played_ && !done_) {
            const int wanted = frame;
            extend([&] { return played_ < wanted && more(); }, wanted);
            if (played_ < wanted && !done_) {
                reached_ = played_;
                return false;
            }
        }
        if (frame < 0) frame = 0;
        if (frame > last_) frame = last_;
        if (frame == frame_ && at_ == frame_) return true;
        if (frame == 0) {
            put(kept_[0]);
            frame_ = at_ = 0;
            game_.showStart();
            return true;
        }
        // At least one frame runs, so that its page is drawn; a kept state
        // nearer than where the game stands is taken when there is one.
        const std::size_t k = static_cast<std::size_t>((frame - 1) / every_);
        const int keptFrame = static_cast<int>(k) * every_;
        if (at_ < keptFrame || at_ >= frame) {
            put(kept_[k]);
            at_ = keptFrame;
        }
        // Only the last frame's page is shown, and each frame clears its
        // page and draws it whole, so the frames before it need not draw.
        facility::skipDrawing(true);
        while (at_ < frame - 1) {
            if (!more()) {
                facility::skipDrawing(false);
                reached_ = at_;
                return false;
            }
            game_.playFrame(keys_.nextFrame());
            ++at_;
        }
        facility::skipDrawing(false);
        prior_ = capture();
        priorFrame_ = at_;
        game_.playFrame(keys_.nextFrame());
        frame_ = at_ = frame;
        reached_ = frame;
        game_.show();
        return true;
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
    // Frames played through so far, and where the last goToward that was
    // stopped on its way got to.
    int played() const { return played_; }
    int reached() const { return reached_; }
    // The kept states: how many, how far apart, and their bytes.
    std::size_t keptCount() const { return kept_.size(); }
    int keptSpacing() const { return every_; }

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

    static std::size_t bytesOf(const Kept& k) {
        if constexpr (requires { Game::keptBytes(k.state); }) {
            return sizeof(Kept) + Game::keptBytes(k.state);
        } else {
            return sizeof(Kept);
        }
    }

    // Keeps the state after frame played_, a multiple of the spacing; past
    // the budget the spacing doubles and the states between go.
    void keep() {
        kept_.push_back(capture());
        keptBytes_ += bytesOf(kept_.back());
        if (keptBytes_ <= budget_ || kept_.size() < 3) return;
        std::size_t to = 0;
        keptBytes_ = 0;
        for (std::size_t i = 0; i < kept_.size(); i += 2) {
            kept_[to] = std::move(kept_[i]);
            keptBytes_ += bytesOf(kept_[to++]);
        }
        kept_.resize(to);
        every_ *= 2;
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
    int frame_ = -1;  // the frame shown
    int at_ = 0;      // the frame the game's state is after
    int reached_ = 0;
    int played_ = 0;  // frames played through so far
    bool done_ = false;
    int leftAt_ = -1;
    std::string leaving_;
    // The states after frames 0, every_, 2 every_, ...: in blocks, so that
    // growing never holds the old and the new copy of them at once, as a
    // vector's would (three times the budget for a game whose state is
    // held within it).
    std::deque<Kept> kept_;
    int every_ = Game::keepEvery;
    std::size_t keptBytes_ = 0;
    std::size_t budget_;
    Kept ahead_;  // the state after frame played_
    Kept prior_;  // the state after frame priorFrame_, the one before the frame shown
    int priorFrame_ = -1;
};

}  // namespace replay
