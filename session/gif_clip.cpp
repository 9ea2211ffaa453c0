// The --gif clip of a run: the frames' pages at the pace they were shown.
#include <algorithm>
#include <cerrno>

#include <pictures/gif.h>
#include <pictures/safe_file.h>

#include "messages.h"
#include "replay_common.h"

namespace replay {

struct ClipWriter::State {
    std::string path;
    std::int32_t from = 1;
    std::int32_t to = 0;  // 0: the last frame run
    int scale = 1;
    session::FrameTimes times;
    double startSeconds = 0.0;   // when the frame before `from` was finished
    std::int64_t nextSlot = 0;   // where the next picture starts showing
    std::int64_t lastStart = 0;  // where the last picture added started
    std::int32_t lastAdded = 0;
    pictures::GifWriter gif;
    pictures::SafeFile out;  // read back to fill in the colour table
    std::int64_t frames = 0;

    bool inRange(std::int32_t frame) const {
        return !path.empty() && frame >= from && (to == 0 || frame <= to);
    }
    // The slot in which the page of `frame` first shows.
    std::int64_t reach(std::int64_t frame) const {
        return pictures::clipSlot(times.seconds(frame) - startSeconds);
    }
    bool add(std::int32_t frame, const std::uint32_t* pixels, int width, int height,
             std::int64_t end, std::string& error) {
        if (out.stream() == nullptr) {
            if (!open(error)) return false;
            std::string why;
            if (!gif.start(out.stream(), width, height, scale, why)) {
                error = failure(why);
                return false;
            }
        }
        std::string why;
        const int centiseconds = static_cast<int>(
            std::min<std::int64_t>((end - nextSlot) * pictures::clipSlotCentiseconds, 65535));
        if (!gif.add(pixels, centiseconds, why)) {
            error = "cannot write frame " + std::to_string(frame) + " into the clip " +
                    programs::quoted(path) + ": " + why;
            return false;
        }
        ++frames;
        lastAdded = frame;
        lastStart = nextSlot;
        nextSlot = end;
        return true;
    }

    std::string failure(const std::string& why) const {
        return "cannot write the clip file " + programs::quoted(path) + ": " + why;
    }
    bool open(std::string& error) {
        std::string why;
        if (out.open(path, true, why)) return true;
        error = failure(why);
        return false;
    }
};

ClipWriter::ClipWriter(const Options& options, const session::FrameTimes& times)
    : s_(std::make_unique<State>()) {
    s_->path = options.gif;
    if (options.from != 0) s_->from = options.from;
    s_->to = options.to;
    if (options.scale != 0) s_->scale = options.scale;
    s_->times = times;
    s_->startSeconds = times.seconds(s_->from - 1);
}

ClipWriter::~ClipWriter() = default;

bool ClipWriter::active() const {
    return !s_->path.empty();
}

bool ClipWriter::wants(std::int32_t frame) const {
    const State& s = *s_;
    return s.inRange(frame) && (frame == s.to || s.reach(frame + 1) > s.reach(frame));
}

bool ClipWriter::frame(std::int32_t frame, const std::uint32_t* pixels, int width, int height,
                       std::string& error) {
    State& s = *s_;
    if (!wants(frame)) return true;
    // Shown until the next frame shows; the last one's time is set at the end.
    const std::int64_t end = frame == s.to ? s.reach(frame) + 1 : s.reach(frame + 1);
    return s.add(frame, pixels, width, height, end, error);
}

bool ClipWriter::finish(std::int32_t last, const std::uint32_t* pixels, int width, int height,
                        std::string& error) {
    State& s = *s_;
    if (s.path.empty()) return true;
    if (last < s.from || (s.to != 0 && last < s.to)) {
        const std::int32_t wanted = last < s.from ? s.from : s.to;
        error = "the run ended on Escape at frame " + std::to_string(last) + ", before frame " +
                std::to_string(wanted) + " of the clip " + programs::quoted(s.path);
        return false;
    }
    // The last frame shows for its own slot, and the clip ends with it.
    const std::int32_t end = s.to != 0 ? s.to : last;
    if (s.lastAdded != end) {
        if (!s.add(end, pixels, width, height, s.reach(end) + 1, error)) return false;
    } else if (s.nextSlot != s.reach(end) + 1) {
        s.gif.setLastDelay(
            static_cast<int>((s.reach(end) + 1 - s.lastStart) * pictures::clipSlotCentiseconds));
    }
    std::string why;
    errno = 0;
    bool ok = s.gif.finish(why);
    ok = ok ? s.out.commit(why) : (s.out.abandon(), false);
    if (!ok) error = s.failure(why);
    return ok;
}

}  // namespace replay
