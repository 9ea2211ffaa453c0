#include "key_script.h"

#include <string_view>

#include "replay_common.h"

namespace replay {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits a line at blanks, dropping a comment.
std::vector<std::string_view> words(std::string_view line) {
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        std::size_t end = i;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (end > i) out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace

bool KeyScript::read(std::FILE* file, const std::string& name, std::string& error) {
    std::string line;
    int lineNumber = 0;
    int c = 0;
    while (c != EOF) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        if (c == EOF && line.empty()) break;
        ++lineNumber;
        const std::vector<std::string_view> parts = words(line);
        if (parts.empty()) continue;
        const std::string where = name + " line " + std::to_string(lineNumber) + ": ";
        KeySpan span;
        if (!parseInt(parts[0], span.frames) || span.frames < 0) {
            error = where + "the frame count must be a whole number of at least 0, not '" +
                    std::string(parts[0]) + "'";
            return false;
        }
        for (std::size_t i = 1; i < parts.size(); ++i) {
            std::int32_t code = 0;
            if (!parseInt(parts[i], code) || code < 0 || code > 127) {
                error = where + "a scan code must be a whole number 0..127, not '" +
                        std::string(parts[i]) + "'";
                return false;
            }
            span.codes.push_back(code);
        }
        spans_.push_back(std::move(span));
    }
    if (std::ferror(file)) {
        error = "could not read the key script " + name;
        return false;
    }
    return true;
}

const std::vector<int>& KeyScript::nextFrame() {
    while (span_ < spans_.size() && usedInSpan_ >= spans_[span_].frames) {
        ++span_;
        usedInSpan_ = 0;
    }
    if (span_ >= spans_.size()) return none_;
    ++usedInSpan_;
    return spans_[span_].codes;
}

}  // namespace replay
