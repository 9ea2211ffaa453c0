// Writes clips whose pages show their frame number, for a browser to play:
// sixteen stripes, white for a set bit, the highest bit first. Through the
// replays' own clip writer, with the times of a paced program (60 frames a
// second) or of an unpaced one (1000 frames a second, as a session's time
// marks would say).
//
//   clip_timing_pages paced|unpaced SECONDS FILE.gif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame_times.h"
#include "replay_common.h"

namespace {

constexpr int stripes = 16;
constexpr int stripeWidth = 4;
constexpr int width = stripes * stripeWidth;
constexpr int height = 16;

void drawNumber(std::vector<std::uint32_t>& page, int number) {
    for (int x = 0; x < width; ++x) {
        const int bit = stripes - 1 - x / stripeWidth;
        const std::uint32_t colour = (number >> bit & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
        for (int y = 0; y < height; ++y)
            page[std::size_t(y) * width + x] = colour;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: clip_timing_pages paced|unpaced SECONDS FILE.gif\n");
        return 2;
    }
    const bool paced = std::string_view(argv[1]) == "paced";
    const int seconds = std::atoi(argv[2]);
    const int rate = paced ? session::pacedRate : 1000;
    const int frames = seconds * rate;
    std::vector<session::TimeMark> marks;
    // Marks every half second, as a recording makes them.
    for (int frame = 0; frame <= frames; frame += rate / 2)
        marks.push_back({frame, frame / static_cast<double>(rate)});
    const session::FrameTimes times = paced ? session::FrameTimes() : session::FrameTimes(marks);

    replay::Options options;
    options.gif = argv[3];
    options.scale = 4;
    replay::ClipWriter clip(options, times);
    std::vector<std::uint32_t> page(std::size_t(width) * height);
    std::string error;
    for (int frame = 1; frame <= frames; ++frame) {
        drawNumber(page, frame);
        if (!clip.frame(frame, page.data(), width, height, error)) {
            std::fprintf(stderr, "clip_timing_pages: %s\n", error.c_str());
            return 1;
        }
    }
    if (!clip.finish(frames, page.data(), width, height, error)) {
        std::fprintf(stderr, "clip_timing_pages: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
