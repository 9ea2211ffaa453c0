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

// A clip shows a picture for a whole number of slots of 2 hundredths of a
// second, at most 50 pictures a second: browsers show a frame delay under
// 2 hundredths as a tenth of a second. At 60 frames a second one frame in
// six is left out.
inline constexpr int clipSlotCentiseconds = 2;

// The slot (from 0) in which a picture finished `seconds` after the clip
// started first shows: the first slot that ends at or after it, so that
// each slot shows the last picture finished by its end.
std::int64_t clipSlot(double seconds);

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
    // Changes the delay of the page added last, for a clip whose end comes
    // earlier or later than was known when it was added.
    void setLastDelay(int centiseconds);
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
