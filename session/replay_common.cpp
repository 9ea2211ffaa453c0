#include "replay_common.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <pictures/gif.h>
#include <pictures/png.h>
#include <pictures/safe_file.h>

#include "number_text.h"

#include "messages.h"

namespace replay {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Index just past a run of digits starting at i.
std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

}  // namespace

bool parseInt(std::string_view text, std::int32_t& value) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size() || skipDigits(text, i) != text.size()) return false;
    return readInt32(text, value);
}

bool parseSeed(std::string_view text, double& value) {
    // A plain number parser alone would also take "inf", "nan" and hex-like forms.
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::size_t afterWhole = skipDigits(text, i);
    std::size_t digits = afterWhole - i;
    i = afterWhole;
    if (i < text.size() && text[i] == '.') {
        std::size_t afterFraction = skipDigits(text, i + 1);
        digits += afterFraction - (i + 1);
        i = afterFraction;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t afterExponent = skipDigits(text, i);
        if (afterExponent == i) return false;
        i = afterExponent;
    }
    if (i != text.size()) return false;
    return readDouble(text, value);
}

bool parseOptions(int argc, const char* const* argv,
                  const std::vector<std::string_view>& extraNames, Options& options,
                  std::string& error) {
    using programs::quoted;
    Options parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        bool known = name == "--frames" || name == "--seed" || name == "--dump" ||
                     name == "--gif" || name == "--from" || name == "--to" || name == "--scale";
        bool extra = false;
        for (std::string_view e : extraNames)
            extra = extra || name == e;
        if (!known && !extra) {
            error = "unknown argument " + quoted(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        std::string_view text = argv[++i];
        if (name == "--frames") {
            if (parsed.haveFrames) {
                error = "--frames given twice";
                return false;
            }
            if (!parseInt(text, parsed.frames) || parsed.frames < 0) {
                error = "--frames wants a whole number of at least 0, not " + quoted(text);
                return false;
            }
            parsed.haveFrames = true;
        } else if (name == "--seed") {
            if (parsed.haveSeed) {
                error = "--seed given twice";
                return false;
            }
            if (!parseSeed(text, parsed.seed)) {
                error = "--seed wants a decimal number, not " + quoted(text);
                return false;
            }
            parsed.haveSeed = true;
        } else if (name == "--dump") {
            std::size_t colon = text.find(':');
            Dump dump{0, ""};
            dump.last = colon != std::string_view::npos && text.substr(0, colon) == "last";
            if (colon == std::string_view::npos ||
                (!dump.last && !parseInt(text.substr(0, colon), dump.frame)) ||
                colon + 1 == text.size()) {
                error = "--dump wants FRAME:FILE, not " + quoted(text);
                return false;
            }
            dump.path = std::string(text.substr(colon + 1));
            parsed.dumps.push_back(std::move(dump));
        } else if (name == "--gif") {
            if (!parsed.gif.empty() || text.empty()) {
                error = "--gif wants one file name, once";
                return false;
            }
            parsed.gif = std::string(text);
        } else if (name == "--from" || name == "--to" || name == "--scale") {
            std::int32_t& value = name == "--from" ? parsed.from
                                  : name == "--to" ? parsed.to
                                                   : parsed.scale;
            const std::int32_t most = name == "--scale" ? pictures::maxClipScale
                                                        : std::numeric_limits<std::int32_t>::max();
            std::int32_t read = 0;
            if (value != 0) {
                error = std::string(name) + " given twice";
                return false;
            }
            if (!parseInt(text, read) || read < 1 || read > most) {
                error =
                    std::string(name) +
                    (name == "--scale" ? " wants a whole number from 1 to " + std::to_string(most)
                                       : " wants a frame of at least 1") +
                    ", not " + quoted(text);
                return false;
            }
            value = read;
        } else {
            parsed.extras.emplace_back(std::string(name), std::string(text));
        }
    }
    options = std::move(parsed);
    return true;
}

namespace {

// Which file a path names, so that two spellings of one file compare equal:
// an existing file by its device and inode, a new one by its directory's
// real path and its name.
struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string place;

    bool operator==(const FileId& o) const {
        return exists == o.exists &&
               (exists ? device == o.device && inode == o.inode : place == o.place);
    }
};

FileId fileId(const std::string& given) {
    // A link names the file it leads to, a dangling one the file it would create.
    pictures::Target target;
    std::string why;
    const std::string path = pictures::findTarget(given, target, why) ? target.path : given;
    FileId id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    id.place = (real != nullptr ? std::string(real) : dir) + "/" + name;
    std::free(real);
    return id;
}

}  // namespace

bool sessionFrames(const Options& options, std::int32_t recorded, std::int32_t& frames,
                   std::string& error) {
    if (!options.haveFrames) {
        frames = recorded;
        return true;
    }
    if (options.frames > recorded) {
        error = "--frames " + std::to_string(options.frames) + " goes past the " +
                std::to_string(recorded) + " frames of the session";
        return false;
    }
    frames = options.frames;
    return true;
}

bool checkDumps(const Options& options, std::int32_t frames, const std::string& input,
                std::string& error) {
    using programs::quoted;
    for (const Dump& dump : options.dumps) {
        if (dump.last && frames < 1) {
            error = "--dump last has no frame in a run of 0 frames";
            return false;
        }
        if (!dump.last && (dump.frame < 1 || dump.frame > frames)) {
            error = "--dump frame " + std::to_string(dump.frame) + " is not in 1.." +
                    std::to_string(frames);
            return false;
        }
    }
    const bool clip = !options.gif.empty();
    if (!clip && (options.from != 0 || options.to != 0 || options.scale != 0)) {
        error = "--from, --to and --scale go with --gif";
        return false;
    }
    if (clip) {
        for (const auto& [name, frame] :
             {std::pair{"--from", options.from}, {"--to", options.to}}) {
            if (frame > frames) {
                error = std::string(name) + " frame " + std::to_string(frame) + " is not in 1.." +
                        std::to_string(frames);
                return false;
            }
        }
        if (frames < 1) {
            error = "--gif has no frame in a run of 0 frames";
            return false;
        }
        if (options.to != 0 && options.from > options.to) {
            error = "--from " + std::to_string(options.from) + " comes after --to " +
                    std::to_string(options.to);
            return false;
        }
    }
    std::vector<FileId> ids;
    const FileId inputId = input.empty() ? FileId{} : fileId(input);
    if (clip) {
        ids.push_back(fileId(options.gif));
        if (!input.empty() && ids.back() == inputId) {
            error =
                "--gif " + quoted(options.gif) + " would overwrite its own input " + quoted(input);
            return false;
        }
        std::string why;
        if (!pictures::canWrite(options.gif, why)) {
            error = "cannot write the clip file " + quoted(options.gif) + ": " + why;
            return false;
        }
    }
    for (const Dump& dump : options.dumps) {
        const FileId id = fileId(dump.path);
        if (!input.empty() && id == inputId) {
            error =
                "--dump " + quoted(dump.path) + " would overwrite its own input " + quoted(input);
            return false;
        }
        for (const FileId& other : ids) {
            if (id == other) {
                error = clip && &other == &ids.front() ? "the clip and a dump go to one file, "
                                                       : "two dumps go to one file, ";
                error += quoted(dump.path);
                return false;
            }
        }
        ids.push_back(id);
    }
    for (const Dump& dump : options.dumps) {
        std::string why;
        if (!pictures::canWrite(dump.path, why)) {
            error = "cannot write the dump file " + quoted(dump.path) + ": " + why;
            return false;
        }
    }
    return true;
}

int reject(const char* program, std::string_view message) {
    programs::say(program ? program : "replay", message);
    return badArguments;
}

bool emitLine(JsonWriter& json, std::string_view program) {
    if (json.writeLine(stdout) && !std::ferror(stdout)) return true;
    programs::say(program,
                  std::string("cannot write the standard output: ") + std::strerror(errno));
    return false;
}

bool finishOutput(std::string_view program) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    programs::say(program,
                  std::string("cannot write the standard output: ") + std::strerror(errno));
    return false;
}

namespace {

bool encodePpm(std::FILE* file, const std::uint32_t* pixels, int width, int height) {
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height && ok; ++y) {
        const std::uint32_t* source = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = static_cast<unsigned char>(source[x] >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(source[x] >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(source[x]);
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return ok;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Writes a dump file with `encode`, as pictures::SafeFile writes it.
template <typename Encode>
bool writeSafely(const std::string& path, std::string& error, Encode encode,
                 std::string_view what = "the dump file") {
    pictures::SafeFile out;
    std::string why;
    if (!out.open(path, false, why)) {
        error = "cannot write " + std::string(what) + " " + programs::quoted(path) + ": " + why;
        return false;
    }
    errno = 0;
    bool ok = encode(out.stream(), why);
    const int saved = ok ? 0 : errno;
    if (ok) {
        ok = out.commit(why);
    } else {
        if (saved != 0 || why.empty()) why = std::strerror(saved);
        out.abandon();
    }
    if (!ok)
        error = "cannot write " + std::string(what) + " " + programs::quoted(path) + ": " + why;
    return ok;
}

}  // namespace

bool writePpm(const std::string& path, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no page to write to " + programs::quoted(path);
        return false;
    }
    return writeSafely(path, error, [&](std::FILE* file, std::string&) {
        return encodePpm(file, pixels, width, height);
    });
}

bool writeDump(const std::string& path, const std::uint32_t* pixels, int width, int height,
               std::string& error) {
    if (!endsWith(path, ".png")) return writePpm(path, pixels, width, height, error);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "no page to write to " + programs::quoted(path);
        return false;
    }
    return writeSafely(path, error, [&](std::FILE* file, std::string& why) {
        return pictures::writePng(file, pixels, width, height, why);
    });
}

bool writeFileSafely(const std::string& path, std::string_view bytes, std::string_view what,
                     std::string& error) {
    return writeSafely(
        path, error,
        [&](std::FILE* file, std::string&) {
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        },
        what);
}

bool writeLastDumps(const Options& options, const std::uint32_t* pixels, int width, int height,
                    std::string_view program) {
    for (const Dump& dump : options.dumps) {
        if (!dump.last) continue;
        std::string error;
        if (!writeDump(dump.path, pixels, width, height, error)) {
            programs::say(program, error);
            return false;
        }
    }
    return true;
}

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

void appendSingle(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    out.append(buffer, static_cast<std::size_t>(writeShortest(buffer, value)));
}

void appendInt(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, static_cast<std::size_t>(writeInt64(buffer, value)));
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (needComma_[depth_]) text += ',';
    needComma_[depth_] = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    text += '{';
    needComma_[++depth_] = false;
}

void JsonWriter::endObject() {
    text += '}';
    --depth_;
}

void JsonWriter::beginArray() {
    beforeValue();
    text += '[';
    needComma_[++depth_] = false;
}

void JsonWriter::endArray() {
    text += ']';
    --depth_;
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    text += '"';
    text += name;
    text += "\":";
    afterKey_ = true;
}

void JsonWriter::integer(std::int64_t value) {
    beforeValue();
    appendInt(text, value);
}

void JsonWriter::single(float value) {
    beforeValue();
    appendSingle(text, value);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    text += value ? "true" : "false";
}

bool JsonWriter::writeLine(std::FILE* file) {
    text += '\n';
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    text.clear();
    depth_ = 0;
    needComma_[0] = false;
    afterKey_ = false;
    return ok;
}

}  // namespace replay
