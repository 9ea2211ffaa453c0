// Animated GIF clips with giflib. The colour table is shared by all frames
// and grows as colours first appear; a colour keeps its index, so frames
// written early stay right, and the table is written over its placeholder
// once the clip ends. Index 255 is kept for transparency.
#include "pictures/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace pictures {

namespace {

constexpr int tableSize = 256;
constexpr GifPixelType transparentIndex = 255;
constexpr int sharedColours = 255;  // every index but the transparent one
constexpr std::uint32_t rgbMask = 0x00FFFFFFu;

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "giflib error " + std::to_string(code);
}

struct Rect {
    int x0, y0, x1, y1;  // both corners included; x0 > x1: nothing
};

int writeBytes(GifFileType* gif, const GifByteType* bytes, int count);

}  // namespace

// The writer's state holds these two as fields, so they live in a named
// namespace: a type with linkage must not hold one of an anonymous namespace
// (in a unity build this file is included, and GCC says so).
namespace gif_tables {

// Colours to indices: open addressing over a table four times the size of
// the palette, keyed by the colour with a mark bit.
class ColourIndex {
  public:
    ColourIndex() { clear(); }
    void clear() {
        keys_.fill(0);
        colours.clear();
    }
    // The index of `colour`, added when there is room; -1 when full.
    int find(std::uint32_t colour, int room) {
        const std::uint32_t key = colour | 0x80000000u;
        std::size_t slot = (colour * 2654435761u) >> 22;  // top 10 bits
        for (;; slot = (slot + 1) & (keys_.size() - 1)) {
            if (keys_[slot] == key) return index_[slot];
            if (keys_[slot] == 0) break;
        }
        if (static_cast<int>(colours.size()) >= room) return -1;
        keys_[slot] = key;
        index_[slot] = static_cast<std::uint8_t>(colours.size());
        colours.push_back(colour);
        return index_[slot];
    }
    std::vector<std::uint32_t> colours;  // by index

  private:
    std::array<std::uint32_t, 1024> keys_;
    std::array<std::uint8_t, 1024> index_{};
};

// GIF's LZW compression of 8-bit indices, code for code as giflib's own
// encoder makes it (the same code widths, a clear code where its table
// fills), but with a direct table of every (pixel, prefix) pair in place of
// its hash: a frame of the arena is 300 000 pixels, and the lookup is the
// cost of each. giflib writes the result as the image's data.
class Lzw {
  public:
    Lzw() : table_(std::size_t{1} << 20, 0) {}

    // The codes of `count` indices (at least one) as GIF sub-blocks, each a
    // length byte and up to 255 bytes, without the terminating empty block.
    void compress(const GifPixelType* in, std::size_t count, std::vector<GifByteType>& blocks) {
        raw_.clear();
        bits_ = 0;
        bitCount_ = 0;
        restart();
        put(clearCode);
        std::uint32_t current = in[0];
        std::uint32_t* table = table_.data();
        std::uint32_t generation = generation_;
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint32_t pixel = in[i];
            // By pixel first: a run of one index walks codes that lie
            // together, so its entries stay in the cache.
            const std::uint32_t key = pixel << 12 | current;
            const std::uint32_t entry = table[key];
            if (entry >> 12 == generation) {
                current = entry & 0xFFF;
                continue;
            }
            put(current);
            current = pixel;
            if (nextCode_ >= lastCode) {
                put(clearCode);
                restart();
                generation = generation_;
            } else {
                table[key] = generation << 12 | nextCode_++;
            }
        }
        put(current);
        put(endCode);
        if (bitCount_ > 0) raw_.push_back(static_cast<GifByteType>(bits_));
        blocks.clear();
        for (std::size_t at = 0; at < raw_.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, raw_.size() - at);
            blocks.push_back(static_cast<GifByteType>(n));
            blocks.insert(blocks.end(), raw_.begin() + at, raw_.begin() + at + n);
        }
    }

  private:
    static constexpr std::uint32_t clearCode = 256;
    static constexpr std::uint32_t endCode = 257;
    static constexpr std::uint32_t lastCode = 4095;

    // An empty table: entries of an older generation count as absent.
    void restart() {
        if (++generation_ == (1u << 20)) {
            std::fill(table_.begin(), table_.end(), 0);
            generation_ = 1;
        }
        nextCode_ = endCode + 1;
        width_ = 9;
        widthLimit_ = 1u << width_;
    }

    void put(std::uint32_t code) {
        bits_ |= std::uint64_t{code} << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            raw_.push_back(static_cast<GifByteType>(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        // The next code may not fit: widen as the decoder will.
        if (nextCode_ >= widthLimit_ && code <= lastCode) widthLimit_ = 1u << ++width_;
    }

    std::vector<std::uint32_t> table_;  // (pixel << 12 | prefix) -> generation << 12 | code
    std::uint32_t generation_ = 0;
    std::uint32_t nextCode_ = 0;
    int width_ = 9;
    std::uint32_t widthLimit_ = 512;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<GifByteType> raw_;
};

}  // namespace gif_tables

using gif_tables::ColourIndex;
using gif_tables::Lzw;

std::int64_t clipSlot(double seconds) {
    // A picture due at a slot's very end, give or take the rounding of its
    // time, shows in that slot.
    const double slots = std::ceil(seconds * (100.0 / clipSlotCentiseconds) - 1e-6);
    return std::max<std::int64_t>(static_cast<std::int64_t>(slots) - 1, 0);
}

struct GifWriter::State {
    std::FILE* file = nullptr;
    GifFileType* gif = nullptr;
    long written = 0;
    bool discarding = false;  // an unfinished clip is dropped: write nothing more
    long tableAt = -1;
    long lastDelayAt = -1;  // where the delay of the last page added is written
    int lastDelay = -1;     // its delay as it is to be, when it changed
    int width = 0, height = 0, scale = 1;
    bool first = true;
    std::vector<std::uint32_t> previous;  // the last frame, red green blue
    ColourIndex shared;
    ColourIndex local;
    std::vector<GifPixelType> indices;   // the rectangle's, as it goes in
    std::vector<GifPixelType> opaque;    // two sample rows, without and with transparency
    std::vector<GifPixelType> enlarged;  // the rectangle at the clip's scale
    std::vector<GifByteType> blocks;     // its compressed data
    Lzw lzw;

    std::string writeFailure(int code) const {
        return code == E_GIF_ERR_WRITE_FAILED && errno != 0 ? std::strerror(errno) : gifError(code);
    }
};

namespace {

int writeBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* s = static_cast<GifWriter::State*>(gif->UserData);
    if (s->discarding) return count;
    const std::size_t n = std::fwrite(bytes, 1, static_cast<std::size_t>(count), s->file);
    s->written += static_cast<long>(n);
    return static_cast<int>(n);
}

// The rectangle where `page` differs from `previous`, red green blue only.
Rect changedRect(const std::uint32_t* page, const std::uint32_t* previous, int width, int height) {
    Rect r{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* a = page + std::size_t(y) * width;
        const std::uint32_t* b = previous + std::size_t(y) * width;
        std::uint32_t any = 0;
        for (int x = 0; x < width; ++x)
            any |= (a[x] ^ b[x]) & rgbMask;
        if (any == 0) continue;
        int first = 0;
        while (((a[first] ^ b[first]) & rgbMask) == 0)
            ++first;
        int last = width - 1;
        while (((a[last] ^ b[last]) & rgbMask) == 0)
            --last;
        r.x0 = std::min(r.x0, first);
        r.x1 = std::max(r.x1, last);
        r.y0 = std::min(r.y0, y);
        r.y1 = y;
    }
    return r;
}

}  // namespace

namespace {

// The indices of `count` pixels of a row; with `before`, the row of the
// frame before, the unchanged ones transparent. Eight pixels at a time while
// they are all unchanged, or all of the last colour looked up. False when a
// new colour finds the table full.
bool mapRow(const std::uint32_t* row, const std::uint32_t* before, int count, ColourIndex& table,
            int room, GifPixelType* out) {
    std::uint32_t lastColour = 0xFFFFFFFFu;
    GifPixelType lastIndex = 0;
    for (int x = 0; x < count;) {
        if (x + 8 <= count) {
            std::uint32_t differs = 0;
            if (before != nullptr) {
                for (int i = 0; i < 8; ++i)
                    differs |= (row[x + i] ^ before[x + i]) & rgbMask;
            } else {
                for (int i = 0; i < 8; ++i)
                    differs |= (row[x + i] & rgbMask) ^ lastColour;
            }
            if (differs == 0) {
                std::memset(out + x, before != nullptr ? transparentIndex : lastIndex, 8);
                x += 8;
                continue;
            }
        }
        for (const int end = std::min(x + 8, count); x < end; ++x) {
            const std::uint32_t colour = row[x] & rgbMask;
            if (before != nullptr && colour == (before[x] & rgbMask)) {
                out[x] = transparentIndex;
                continue;
            }
            if (colour != lastColour) {
                const int index = table.find(colour, room);
                if (index < 0) return false;
                lastColour = colour;
                lastIndex = static_cast<GifPixelType>(index);
            }
            out[x] = lastIndex;
        }
    }
    return true;
}

}  // namespace

GifWriter::GifWriter() : s_(std::make_unique<State>()) {}

GifWriter::~GifWriter() {
    // Its file may be gone already: giflib's closing words go nowhere.
    s_->discarding = true;
    if (s_->gif != nullptr) EGifCloseFile(s_->gif, nullptr);
}

int GifWriter::colourCount() const {
    return static_cast<int>(s_->shared.colours.size());
}

bool GifWriter::start(std::FILE* file, int width, int height, int scale, std::string& error) {
    State& s = *s_;
    if (width <= 0 || height <= 0 || scale < 1 || scale > maxClipScale || width * scale > 65535 ||
        height * scale > 65535) {
        error = "a clip of " + std::to_string(width) + "x" + std::to_string(height) + " at scale " +
                std::to_string(scale) + " cannot be made";
        return false;
    }
    s.file = file;
    s.width = width;
    s.height = height;
    s.scale = scale;
    s.previous.assign(std::size_t(width) * height, 0);
    int code = 0;
    s.gif = EGifOpen(&s, writeBytes, &code);
    if (s.gif == nullptr) {
        error = gifError(code);
        return false;
    }
    EGifSetGifVersion(s.gif, true);
    // A placeholder of the full size: the real colours are known at the end.
    ColorMapObject* placeholder = GifMakeMapObject(tableSize, nullptr);
    errno = 0;
    const bool ok =
        placeholder != nullptr &&
        EGifPutScreenDesc(s.gif, width * scale, height * scale, 8, 0, placeholder) == GIF_OK;
    GifFreeMapObject(placeholder);
    if (!ok) {
        error = s.writeFailure(s.gif->Error);
        return false;
    }
    s.tableAt = s.written - 3 * tableSize;
    // Played over and over, as a clip is watched.
    static const GifByteType loop[] = {1, 0, 0};
    static const char application[] = "NETSCAPE2.0";
    if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(s.gif, 11, application) != GIF_OK ||
        EGifPutExtensionBlock(s.gif, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(s.gif) != GIF_OK) {
        error = s.writeFailure(s.gif->Error);
        return false;
    }
    return true;
}

namespace {

// Whether the unchanged pixels of rectangle `r` go in transparent, told by
// the runs of either way on every eighth row: LZW's codes grow with the
// runs, and an unchanged pixel among changed ones of its own colour would
// only break a run.
bool transparencyPays(GifWriter::State& s, const std::uint32_t* pixels, const Rect& r,
                      ColourIndex& table, int room) {
    const int w = r.x1 - r.x0 + 1;
    s.opaque.resize(std::size_t(w) * 2);
    GifPixelType* opaque = s.opaque.data();
    GifPixelType* clear = opaque + w;
    long opaqueRuns = 0, clearRuns = 0;
    for (int y = r.y0; y <= r.y1; y += 8) {
        const std::uint32_t* row = pixels + std::size_t(y) * s.width + r.x0;
        const std::uint32_t* before = s.previous.data() + std::size_t(y) * s.width + r.x0;
        if (!mapRow(row, nullptr, w, table, room, opaque) ||
            !mapRow(row, before, w, table, room, clear)) {
            break;  // the shared table is full: the frame will bring its own
        }
        long o = 1, c = 1;
        for (int x = 1; x < w; ++x) {
            o += opaque[x] != opaque[x - 1];
            c += clear[x] != clear[x - 1];
        }
        opaqueRuns += o;
        clearRuns += c;
    }
    return clearRuns < opaqueRuns;
}

// The indices of rectangle `r` into s.indices, in the shared table, or past
// 255 shared colours in a table of the frame's own (then without
// transparency: each pixel as it is). Sets `ownTable`; false with `error`
// set when even its own table cannot hold the frame exactly.
bool mapFrame(GifWriter::State& s, const std::uint32_t* pixels, const Rect& r, bool& transparent,
              bool& ownTable, std::string& error) {
    const int w = r.x1 - r.x0 + 1;
    const int h = r.y1 - r.y0 + 1;
    ColourIndex* table = &s.shared;
    int room = sharedColours;
    s.indices.resize(std::size_t(w) * h);
    for (bool retried = false;;) {
        bool full = false;
        for (int y = r.y0; y <= r.y1 && !full; ++y) {
            const std::uint32_t* row = pixels + std::size_t(y) * s.width + r.x0;
            const std::uint32_t* before =
                transparent ? s.previous.data() + std::size_t(y) * s.width + r.x0 : nullptr;
            full =
                !mapRow(row, before, w, *table, room, s.indices.data() + std::size_t(y - r.y0) * w);
        }
        if (!full) break;
        if (retried) {
            error =
                "it has more than 256 colours where it changed, more than a GIF frame holds "
                "exactly";
            return false;
        }
        retried = true;
        s.local.clear();
        table = &s.local;
        room = tableSize;
        transparent = false;
    }
    ownTable = table == &s.local;
    return true;
}

// The frame's indices, each pixel a k x k block at scale k.
const GifPixelType* enlarged(GifWriter::State& s, int w, int h) {
    const int k = s.scale;
    if (k == 1) return s.indices.data();
    s.enlarged.resize(std::size_t(w) * k * h * k);
    GifPixelType* out = s.enlarged.data();
    for (int y = 0; y < h; ++y) {
        const GifPixelType* row = s.indices.data() + std::size_t(y) * w;
        GifPixelType* first = out;
        for (int x = 0; x < w; ++x, out += k)
            std::fill_n(out, k, row[x]);
        for (int copy = 1; copy < k; ++copy, out += std::size_t(w) * k)
            std::copy_n(first, std::size_t(w) * k, out);
    }
    return s.enlarged.data();
}

// Writes the frame: its delay and transparency, its place, its own table
// if it has one, and the compressed indices.
bool putFrame(GifWriter::State& s, const Rect& r, int centiseconds, bool transparent, bool ownTable,
              std::string& error) {
    const int w = r.x1 - r.x0 + 1;
    const int h = r.y1 - r.y0 + 1;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = centiseconds;
    control.TransparentColor = transparent ? transparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);

    ColorMapObject* own = nullptr;
    if (ownTable) {
        own = GifMakeMapObject(tableSize, nullptr);
        if (own == nullptr) {
            error = "out of memory";
            return false;
        }
        for (std::size_t i = 0; i < s.local.colours.size(); ++i) {
            own->Colors[i] = {static_cast<GifByteType>(s.local.colours[i] >> 16),
                              static_cast<GifByteType>(s.local.colours[i] >> 8),
                              static_cast<GifByteType>(s.local.colours[i])};
        }
    }
    const int k = s.scale;
    errno = 0;
    // The extension's introducer, label, size and flags come before the delay.
    s.lastDelayAt = s.written + 4;
    s.lastDelay = -1;
    bool ok = EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(s.gif, r.x0 * k, r.y0 * k, w * k, h * k, false, own) == GIF_OK;
    GifFreeMapObject(own);
    s.lzw.compress(enlarged(s, w, h), std::size_t(w) * k * h * k, s.blocks);
    // giflib has written the code size with the image's header; the data
    // goes in as its sub-blocks, then the empty block that ends it.
    for (std::size_t at = 0; ok && at < s.blocks.size(); at += s.blocks[at] + 1u) {
        ok = (at == 0 ? EGifPutCode(s.gif, 8, &s.blocks[at])
                      : EGifPutCodeNext(s.gif, &s.blocks[at])) == GIF_OK;
    }
    ok = ok && EGifPutCodeNext(s.gif, nullptr) == GIF_OK;
    // giflib keeps a copy of a frame's own table and would drop it unfreed
    // at the next frame that has none.
    if (ownTable && s.gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(s.gif->Image.ColorMap);
        s.gif->Image.ColorMap = nullptr;
    }
    if (!ok) error = s.writeFailure(s.gif->Error);
    return ok;
}

}  // namespace

bool GifWriter::add(const std::uint32_t* pixels, int centiseconds, std::string& error) {
    State& s = *s_;
    Rect r = s.first ? Rect{0, 0, s.width - 1, s.height - 1}
                     : changedRect(pixels, s.previous.data(), s.width, s.height);
    const bool unchanged = r.x0 > r.x1;
    // An unchanged frame still takes its time: one transparent pixel.
    if (unchanged) r = Rect{0, 0, 0, 0};
    bool transparent = unchanged;
    if (!s.first && !unchanged)
        transparent = transparencyPays(s, pixels, r, s.shared, sharedColours);
    bool ownTable = false;
    if (!mapFrame(s, pixels, r, transparent, ownTable, error)) return false;
    if (!putFrame(s, r, centiseconds, transparent, ownTable, error)) return false;
    if (!unchanged) {
        for (int y = r.y0; y <= r.y1; ++y) {
            const std::uint32_t* row = pixels + std::size_t(y) * s.width;
            std::uint32_t* kept = s.previous.data() + std::size_t(y) * s.width;
            for (int x = r.x0; x <= r.x1; ++x)
                kept[x] = row[x] & rgbMask;
        }
    }
    s.first = false;
    return true;
}

void GifWriter::setLastDelay(int centiseconds) {
    s_->lastDelay = centiseconds;
}

bool GifWriter::finish(std::string& error) {
    State& s = *s_;
    if (s.gif == nullptr) {
        error = "the clip was not started";
        return false;
    }
    int code = 0;
    errno = 0;
    const int closed = EGifCloseFile(s.gif, &code);
    s.gif = nullptr;
    if (closed != GIF_OK) {
        error =
            code == E_GIF_ERR_WRITE_FAILED && errno != 0 ? std::strerror(errno) : gifError(code);
        return false;
    }
    std::uint8_t table[3 * tableSize] = {};
    for (std::size_t i = 0; i < s.shared.colours.size(); ++i) {
        table[3 * i + 0] = static_cast<std::uint8_t>(s.shared.colours[i] >> 16);
        table[3 * i + 1] = static_cast<std::uint8_t>(s.shared.colours[i] >> 8);
        table[3 * i + 2] = static_cast<std::uint8_t>(s.shared.colours[i]);
    }
    const std::uint8_t delay[2] = {static_cast<std::uint8_t>(s.lastDelay & 0xFF),
                                   static_cast<std::uint8_t>(s.lastDelay >> 8 & 0xFF)};
    if (std::fflush(s.file) != 0 ||
        (s.lastDelay >= 0 && s.lastDelayAt >= 0 &&
         (std::fseek(s.file, s.lastDelayAt, SEEK_SET) != 0 ||
          std::fwrite(delay, 1, sizeof delay, s.file) != sizeof delay)) ||
        std::fseek(s.file, s.tableAt, SEEK_SET) != 0 ||
        std::fwrite(table, 1, sizeof table, s.file) != sizeof table || std::fflush(s.file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool readGifFile(const std::string& path, Clip& clip, std::string& error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        error = "cannot read '" + path + "': " + gifError(code);
        return false;
    }
    auto fail = [&](const std::string& why) {
        error = "cannot read '" + path + "': " + why;
        DGifCloseFile(gif, nullptr);
        return false;
    };
    if (DGifSlurp(gif) != GIF_OK) return fail(gifError(gif->Error));
    Clip read;
    Picture canvas;
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    canvas.pixels.assign(std::size_t(canvas.width) * canvas.height, 0xFF000000u);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK) control = {};
        if (control.DisposalMode > DISPOSE_DO_NOT || d.Interlace) {
            return fail("frame " + std::to_string(i + 1) + " is drawn in a way not read here");
        }
        const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (colours == nullptr || d.Left < 0 || d.Top < 0 || d.Left + d.Width > canvas.width ||
            d.Top + d.Height > canvas.height) {
            return fail("frame " + std::to_string(i + 1) + " lies outside the clip");
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[std::size_t(y) * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= colours->ColorCount) return fail("an index past the colour table");
                const GifColorType c = colours->Colors[index];
                canvas.pixels[std::size_t(d.Top + y) * canvas.width + d.Left + x] =
                    0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
            }
        }
        read.frames.push_back(canvas);
        read.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, nullptr);
    clip = std::move(read);
    return true;
}

}  // namespace pictures
