// Animated GIF clips of pages, written frame by frame as a replay runs.
// Every frame is exact: the pages use few colours, so one colour table
// holds them all, and each frame stores only the rectangle that changed,
// with the unchanged pixels in it transparent where that makes fewer runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pictures/png.h"

namespace pictures {

// The largest whole enlargement of a clip.
inline constexpr int maxClipScale = 8;

// The delay of frame n (from 1) of a clip at 60 frames a second, in
// centiseconds: the delays of frames 1..n add up to round(n * 100 / 60), so
// the clip keeps the game's pace exactly over any length.
int clipDelay(std::int64_t n);

class GifWriter {
  public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts a clip of width x height pages, each page pixel a scale x scale
    // block (1..maxClipScale), into `file`, which must be seekable: the
    // colour table is filled in at the end. False with `error` set.
    bool start(std::FILE* file, int width, int height, int scale, std::string& error);
    // Adds the next page, shown for `centiseconds`. Pixels are 0xAARRGGBB,
    // alpha dropped. False with `error` set when the frame cannot be exact
    // (more than 256 colours in what changed, past a full colour table) or
    // the file cannot be written.
    bool add(const std::uint32_t* pixels, int centiseconds, std::string& error);
    // Ends the clip and fills in its colour table; the file stays open. A
    // writer destroyed without it writes nothing more into the file.
    bool finish(std::string& error);

    int colourCount() const;  // in the shared table so far

    struct State;  // the encoder's own, in gif.cpp

  private:
    std::unique_ptr<State> s_;
};

// A clip read back with giflib: each frame as it is shown, the frames
// before it drawn under it, and its delay in centiseconds.
struct Clip {
    std::vector<Picture> frames;
    std::vector<int> delays;
};
bool readGifFile(const std::string& path, Clip& clip, std::string& error);

}  // namespace pictures
