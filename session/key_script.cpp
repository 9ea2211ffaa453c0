/*
 * Reads key scripts and sessions line by line into byte-packed runs of frames with the same keys,
 * and hands them back one frame at a time. KeyScript::read passes the `#@` lines to a HeaderReader
 * if the caller wants a header, and turns the other lines into runs through addRun and packRun.
 * The last run stays pending until the keys change or the input ends. nextFrame decodes what
 * packRun wrote, so the two must agree on the byte layout. The rest of the code checks a session's
 * header against the replaying program and words the message for a replay that went astray.
 */
#include "key_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "messages.h"
#include "number_text.h"
#include "session_format.h"

namespace session {

namespace {

using programs::quoted;

bool isBlank(char c) {
    // The carriage return counts as blank, so files with CR LF line ends read the same.
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits text at blanks into `out`, which keeps its storage from line to line.
void splitWords(std::string_view text, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        // The words are views into `text` and are good only while its storage is unchanged. Blanks
        // at the end of the line leave an empty stretch here, which is not a word.
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end;
    }
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    splitWords(text, out);
    return out;
}

// Seconds as a decimal number, at least 0.
bool parseTime(std::string_view text, double& seconds) {
    double value = 0.0;
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!replay::parseSeed(text, value) || !(value >= 0.0)) return false;
    seconds = value;
    return true;
}

// The `#@` lines of a session, one at a time, in the order they must come.
class HeaderReader {
  public:
    // Keeps a reference, so the header must outlive the reader. It is filled in as lines arrive
    // and may be half filled after an error.
    explicit HeaderReader(SessionHeader& header) : header_(header) {}

    // One `#@` line, its words after the marker; false with `error` set.
    bool line(const std::vector<std::string_view>& w, bool afterRuns, std::string& error) {
        using namespace format;
        const std::string_view what = w.empty() ? std::string_view() : w[0];
        // The version must be known before any other line, because it decides whether `time` lines
        // are accepted.
        if (!sawSession_ && what != sessionWord) {
            error = "a session starts with '" + std::string(marker) + " " +
                    std::string(sessionWord) + " VERSION'";
            return false;
        }
        if (what == sessionWord) {
            std::int32_t v = 0;
            if (sawSession_ || w.size() != 2 || !replay::parseInt(w[1], v)) {
                error = "'#@ session' takes one version number, once";
                return false;
            }
            if (v > version) {
                error = "session version " + std::to_string(v) + " is newer than this build, " +
                        "which reads versions " + std::to_string(oldestVersion) + " to " +
                        std::to_string(version) + ": replay it with a newer build";
                return false;
            }
            if (v < oldestVersion) {
                error = "session version " + std::to_string(v) + " is not one this build reads (" +
                        std::to_string(oldestVersion) + " to " + std::to_string(version) + ")";
                return false;
            }
            header_.version = v;
            sawSession_ = true;
            return true;
        }
        if (what == buildWord || what == generatorWord || what == seedWord) {
            // A reference to the flag of the word at hand, so one test covers repeats of all
            // three.
            bool& seen = what == buildWord       ? sawBuild_
                         : what == generatorWord ? sawGenerator_
                                                 : sawSeed_;
            // These three must come before the first line of keys; checks and times may also stand
            // among or after the key lines.
            if (seen || w.size() != 2 || afterRuns) {
                error = "'#@ " + std::string(what) + "' takes one value, once, before the keys";
                return false;
            }
            seen = true;
            if (what == buildWord) {
                header_.build = std::string(w[1]);
            } else if (what == generatorWord) {
                header_.generator = std::string(w[1]);
            } else if (!replay::parseSeed(w[1], header_.seed)) {
                error = "the seed must be a decimal number, not " + quoted(w[1]);
                return false;
            }
            return true;
        }
        if (what == checkWord) {
            Check check{0, 0};
            if (w.size() != 3 || !replay::parseInt(w[1], check.frame) || check.frame < 0 ||
                !parseSum(w[2], check.sum)) {
                error = "'#@ check' takes a frame and a checksum of " + std::to_string(sumDigits) +
                        " hex digits";
                return false;
            }
            // Equal frames are refused as well. CheckFollower looks only at its next check, so one
            // that came out of order would never match and would hold up all those after it.
            if (!header_.checks.empty() && check.frame <= header_.checks.back().frame) {
                error = "the checks must come in rising frames";
                return false;
            }
            header_.checks.push_back(check);
            return true;
        }
        // In a session of an earlier version this word falls through to the unknown-line error.
        if (what == timeWord && header_.version >= timeVersion) {
            TimeMark mark{0, 0.0};
            if (w.size() != 3 || !replay::parseInt(w[1], mark.frame) || mark.frame < 0 ||
                !parseTime(w[2], mark.seconds)) {
                error = "'#@ time' takes a frame and the seconds since the start, at least 0";
                return false;
            }
            // The frames must strictly rise, since FrameTimes divides by the difference between
            // two marks' frames. Equal seconds are allowed.
            if (!header_.times.empty() && (mark.frame <= header_.times.back().frame ||
                                           mark.seconds < header_.times.back().seconds)) {
                error = "the times must come in rising frames, their seconds never falling";
                return false;
            }
            header_.times.push_back(mark);
            return true;
        }
        // Unknown words are an error, not skipped. A bare marker with no word after it ends here
        // too.
        error = "unknown session line " + quoted("#@ " + std::string(what));
        return false;
    }

    // After the last line: what is still missing, if anything.
    bool complete(std::int64_t frames, std::string& error) const {
        if (!sawSession_ || !sawBuild_ || !sawGenerator_ || !sawSeed_) {
            error =
                "not a session: it lacks the '#@' lines of the session, build, generator "
                "and seed";
            return false;
        }
        if (frames > std::numeric_limits<std::int32_t>::max()) {
            error = "the session covers more frames than a replay can run";
            return false;
        }
        // Checks are in rising order, so looking at the last one is enough. A check at the very
        // last frame is allowed.
        if (!header_.checks.empty() && header_.checks.back().frame > frames) {
            error = "a check for frame " + std::to_string(header_.checks.back().frame) +
                    " lies past the recorded " + std::to_string(frames) + " frames";
            return false;
        }
        if (!header_.times.empty() && header_.times.back().frame > frames) {
            error = "a time for frame " + std::to_string(header_.times.back().frame) +
                    " lies past the recorded " + std::to_string(frames) + " frames";
            return false;
        }
        return true;
    }

  private:
    SessionHeader& header_;
    bool sawSession_ = false;
    bool sawBuild_ = false;
    bool sawGenerator_ = false;
    bool sawSeed_ = false;
};

}  // namespace

bool KeyScript::read(std::FILE* file, const std::string& name, std::int64_t keepFrames,
                     SessionHeader* header, std::string& error) {
    // Starts afresh, so one object can read several files. After a failure the runs read so far
    // remain, but the caller's header is untouched.
    runs_.clear();
    pendingFrames_ = 0;
    frames_ = 0;
    at_ = 0;
    leftInRun_ = 0;
    SessionHeader readHeader;
    HeaderReader headerReader(readHeader);
    bool afterRuns = false;
    std::string line;
    std::vector<std::string_view> parts;
    std::int64_t lineNumber = 0;
    // The end of the input is tested only after a line has been handled, so a last line without a
    // newline still counts.
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = getc_unlocked(file)) != EOF && c != '\n') {
            // Tested before the byte is added: a line of exactly longestLine bytes passes, and one
            // byte more fails. The line has not been counted yet, hence the + 1 in the message.
            if (line.size() == longestLine) {
                error = quoted(name) + " line " + std::to_string(lineNumber + 1) +
                        ": longer than " + std::to_string(longestLine) + " bytes";
                return false;
            }
            line.push_back(static_cast<char>(c));
        }
        // A file that ends in a newline has no further empty line after it.
        if (c == EOF && line.empty()) break;
        ++lineNumber;
        // Only a line at fault is named, so this is built only then.
        auto where = [&] { return quoted(name) + " line " + std::to_string(lineNumber) + ": "; };
        std::string_view text = line;
        // The marker counts only at the very start of a line. Elsewhere, or with no header wanted,
        // the `#` below makes it a comment.
        if (header != nullptr && text.substr(0, format::marker.size()) == format::marker) {
            if (!headerReader.line(words(text.substr(format::marker.size())), afterRuns, error)) {
                error = where() + error;
                return false;
            }
            continue;
        }
        const std::size_t hash = text.find('#');
        if (hash != std::string_view::npos) text = text.substr(0, hash);
        splitWords(text, parts);
        if (parts.empty()) continue;
        std::int32_t count = 0;
        // A count of 0 is valid: its codes are still checked, and it ends the part where build,
        // generator and seed may stand, but it adds no frames.
        if (!replay::parseInt(parts[0], count) || count < 0) {
            error = where() + "the frame count must be a whole number of at least 0, not " +
                    quoted(parts[0]);
            return false;
        }
        KeySet keys;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            std::int32_t code = 0;
            if (!replay::parseInt(parts[i], code) || code < 0 || code > 127) {
                error =
                    where() + "a scan code must be a whole number 0..127, not " + quoted(parts[i]);
                return false;
            }
            keys.set(code);
        }
        afterRuns = true;
        // Only the frames a run will reach are kept, and a run that holds
        // the same keys as the one before it lengthens that one.
        const std::int64_t keep = std::min<std::int64_t>(count, keepFrames - frames_);
        // With keepFrames 100 and 90 frames read, a line of 30 keeps 10 and brings frames_ to 120.
        // For the next line keep is at most -20, so nothing is added, though the line is still
        // checked and counted.
        if (keep > 0) addRun(keep, keys);
        // Saturates far above any frame count a replay can run.
        frames_ = std::min<std::int64_t>(frames_ + count, std::int64_t{1} << 62);
    }
    // A read error ends the loop just as the end of the file does; only this test tells them
    // apart.
    if (std::ferror(file)) {
        error = "cannot read " + quoted(name) + ": " + std::strerror(errno);
        return false;
    }
    // The last run is still pending, and would be lost without this.
    packRun();
    if (header != nullptr) {
        // Compares with all the frames the file covers, not just those kept, so a short replay
        // still accepts checks further on.
        if (!headerReader.complete(frames_, error)) {
            error = quoted(name) + ": " + error;
            return false;
        }
        *header = std::move(readHeader);
    }
    return true;
}

// Lines with the same keys become one run: `10 30` followed by `5 30` is packed as 15 frames.
void KeyScript::addRun(std::int64_t frames, const KeySet& keys) {
    if (pendingFrames_ > 0 && keys == pendingKeys_) {
        pendingFrames_ += frames;
        return;
    }
    packRun();
    pendingFrames_ = frames;
    pendingKeys_ = keys;
}

void KeyScript::packRun() {
    if (pendingFrames_ <= 0) return;
    // The lowest 7 bits go first, and the high bit says that more follow. 300 frames holding codes
    // 30 and 57 become the bytes 172 2 2 30 57: 300 is 44 + 2 * 128, and 44 with the high bit set
    // is 172.
    for (std::uint64_t n = static_cast<std::uint64_t>(pendingFrames_);; n >>= 7) {
        const bool more = n >= 0x80;
        runs_.push_back(static_cast<unsigned char>((n & 0x7F) | (more ? 0x80 : 0)));
        if (!more) break;
    }
    // At most 128 keys can be held, which fits in one byte.
    unsigned char count = 0;
    for (int code = 0; code < 128; ++code)
        count += pendingKeys_.has(code) ? 1 : 0;
    runs_.push_back(count);
    for (int code = 0; code < 128; ++code) {
        if (pendingKeys_.has(code)) runs_.push_back(static_cast<unsigned char>(code));
    }
    // Marks the pending run as empty, so a second call packs nothing and addRun starts a new run.
    pendingFrames_ = 0;
}

// Decodes a run when the one before is used up, then counts its frames down. The reference
// returned is to a member that later calls change, so copy the keys to keep them.
const KeySet& KeyScript::nextFrame() {
    if (leftInRun_ == 0) {
        // Past the last run this changes nothing, so it can be called any number of times and
        // gives no keys.
        if (at_ >= runs_.size()) return none_;
        std::uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = runs_[at_++];
            n |= std::uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        leftInRun_ = static_cast<std::int64_t>(n);
        // Emptied first, because set only adds keys and those of the run before would stay held.
        current_ = KeySet{};
        for (unsigned char count = runs_[at_++]; count > 0; --count)
            current_.set(runs_[at_++]);
    }
    // Cannot fall below 0, as packRun writes no run of 0 frames.
    --leftInRun_;
    return current_;
}

bool acceptHeader(const SessionHeader& header, const std::string& path, std::string_view build,
                  std::string_view generator, std::string_view remade, std::string& error) {
    using programs::quoted;
    // The build is compared first, so a session of another program is reported as such even if its
    // generator differs too.
    if (header.build != build) {
        error = quoted(path) + " was recorded by " + quoted(header.build) + ", not by " +
                std::string(build) + "; replay it with that program's replay";
        return false;
    }
    if (header.generator != generator) {
        error = quoted(path) + " was recorded with the random generator " +
                quoted(header.generator) + ", but this build has " + quoted(generator) + ": " +
                std::string(remade) + " cannot be made again here";
        return false;
    }
    return true;
}

// Says "by frame" because the states may have parted at any point since the last check that
// agreed. Frame 0 is a real check, so only a negative agreed_ means there was none.
std::string CheckFollower::leftAt(int frame) const {
    return "the replay left the recording by frame " + std::to_string(frame) +
           ": the state there differs from the recorded one (" +
           (agreed_ < 0 ? std::string("no earlier check")
                        : "frame " + std::to_string(agreed_) + " still agreed") +
           ")";
}

}  // namespace session
