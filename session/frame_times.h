// When each frame of a run was seen. A paced program shows a frame every
// 1/60 s, so its frame n is at n / 60 s whatever its recording's clock said;
// an unpaced one (the fountain) runs as fast as it can, and its session's
// `#@ time` lines say where the wall clock was at some frames: the frames
// between two of them are spread evenly over the time between.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace session {

// Where the wall clock was as a recording reached frame `frame`: seconds
// since the recording started.
struct TimeMark {
    std::int32_t frame;
    double seconds;
};

// The frames a second of a paced program.
inline constexpr int pacedRate = 60;

class FrameTimes {
  public:
    // A paced program's frames: frame n at n / 60 s.
    FrameTimes() = default;
    // An unpaced program's frames, at its session's marks (rising frames,
    // never falling seconds), the frames past the last mark at the pace of
    // the stretch before it. Without a mark past frame 0 (a session older
    // than the marks, or a key script) the frames are taken as paced.
    explicit FrameTimes(const std::vector<TimeMark>& marks) {
        for (const TimeMark& m : marks) {
            if (m.frame < 0 || (m.frame == 0 && m.seconds != 0.0)) continue;
            if (marks_.empty() && m.frame > 0) marks_.push_back({0, 0.0});
            marks_.push_back(m);
        }
        if (marks_.size() < 2) marks_.clear();
    }

    bool paced() const { return marks_.empty(); }

    // The time at which frame `frame` (0: start-up) was finished.
    double seconds(std::int64_t frame) const {
        if (paced()) return static_cast<double>(frame) / pacedRate;
        const std::size_t i = segment(frame);
        const TimeMark& a = marks_[i];
        const TimeMark& b = marks_[i + 1];
        double each = (b.seconds - a.seconds) / static_cast<double>(b.frame - a.frame);
        // Past the end time goes on, at the paced rate if the last stretch stood still.
        if (frame > b.frame && !(each > 0.0)) {
            return b.seconds + static_cast<double>(frame - b.frame) / pacedRate;
        }
        return a.seconds + static_cast<double>(frame - a.frame) * each;
    }

    // The last frame finished by `seconds`: the greatest n >= 0 with
    // seconds(n) <= `seconds` (0 before the start).
    std::int64_t frameAt(double seconds) const {
        if (!(seconds > 0.0)) return 0;
        std::int64_t n = 0;
        if (paced()) {
            // A frame's own time comes out as that frame, in spite of the
            // rounding of seconds(n).
            n = static_cast<std::int64_t>(std::floor(seconds * pacedRate + 1e-9));
        } else {
            auto after =
                std::upper_bound(marks_.begin(), marks_.end(), seconds,
                                 [](double s, const TimeMark& m) { return s < m.seconds; });
            std::size_t i = static_cast<std::size_t>(after - marks_.begin());
            i = std::min(std::max<std::size_t>(i, 1), marks_.size() - 1) - 1;
            const TimeMark& a = marks_[i];
            const TimeMark& b = marks_[i + 1];
            const double span = b.seconds - a.seconds;
            const double part = span > 0.0 ? (seconds - a.seconds) / span : 1.0;
            n = a.frame + static_cast<std::int64_t>(std::floor(part * (b.frame - a.frame)));
        }
        n = std::max<std::int64_t>(n, 0);
        while (this->seconds(n + 1) <= seconds)
            ++n;
        while (n > 0 && this->seconds(n) > seconds)
            --n;
        return n;
    }

  private:
    // The stretch between two marks that holds `frame`, or the last one.
    std::size_t segment(std::int64_t frame) const {
        auto after = std::upper_bound(marks_.begin(), marks_.end(), frame,
                                      [](std::int64_t f, const TimeMark& m) {
                                          return f < static_cast<std::int64_t>(m.frame);
                                      });
        const std::size_t i = static_cast<std::size_t>(after - marks_.begin());
        return std::min(std::max<std::size_t>(i, 1), marks_.size() - 1) - 1;
    }

    std::vector<TimeMark> marks_;  // from frame 0; empty: paced
};

}  // namespace session
