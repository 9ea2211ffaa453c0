// The replays' JSON Lines: one object a line, numbers in their shortest text,
// written to standard output.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "messages.h"
#include "number_text.h"
#include "replay_common.h"

namespace replay {

bool emitLine(JsonWriter& json, std::string_view program) {
    if (json.writeLine(stdout) && !std::ferror(stdout)) return true;
    programs::say(program,
                  std::string("cannot write the standard output: ") + std::strerror(errno));
    return false;
}

// Output to stdout may sit in its buffer, so a full disk can show up only at this flush. The
// ferror test also catches an earlier write that failed.
bool finishOutput(std::string_view program) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    programs::say(program,
                  std::string("cannot write the standard output: ") + std::strerror(errno));
    return false;
}

void appendSingle(std::string& out, float value) {
    // JSON has no way to write an infinity or NaN.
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

// Writes the comma due before a value or key. For {"a":1,"b":2}, key("a") finds no comma due and
// marks the level; integer(1) only clears afterKey_, since its key has already dealt with the
// comma; key("b") then writes one.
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
    // The outer level keeps its own flag, so a value after the closing brace still gets its comma.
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
    // The name goes in unescaped, so it must hold no quote, backslash or control character.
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
    // Cleared even after a failed write; a flag left at level 0 would put a comma before the next
    // object.
    text.clear();
    depth_ = 0;
    needComma_[0] = false;
    afterKey_ = false;
    return ok;
}

}  // namespace replay
