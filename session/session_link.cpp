/*
 * Packs a session's text into a link and unpacks it again. On the way out the checks are thinned,
 * the text is deflated in one call, and the bytes are spelled in base64url behind the site and the
 * mark. On the way in the same steps run backwards, with the inflated size capped, and the
 * caller's string is set only once the whole stream has proved complete. A bad link is answered
 * with false and a reason, while a zlib set-up or packing failure throws std::bad_alloc.
 */
#include "session_link.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace session {

namespace {

// A character's position is its six-bit value; the decoding table is built from this string, so
// the two directions cannot disagree.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> decodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& t : table)
        t = -1;
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        // The cast to unsigned char keeps the index within 0 to 255 where char is signed.
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> sextet = decodeTable();

// The closing space is part of the match, so a longer word starting with "check" does not count,
// and the frame number follows directly.
constexpr std::string_view checkLine = "#@ check ";

bool isCheck(std::string_view line) {
    return line.substr(0, checkLine.size()) == checkLine;
}

// Calls `each` with every line of `text`, its newline included.
template <class Each>
void forLines(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without a newline is passed as it stands, so the pieces joined give back the
        // text exactly.
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        each(text.substr(0, size));
        text.remove_prefix(size);
    }
}

}  // namespace

bool isLink(std::string_view text) {
    return text.find(linkMark) != std::string_view::npos;
}

std::string toBase64url(std::string_view bytes) {
    std::string out;
    // The exact length, rounded up: 4 bytes are 32 bits and take (16 + 2) / 3 = 6 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read from the top as four sextets: 77, 97, 110 give 19, 22, 5,
        // 46, which is "TWFu".
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[v >> shift & 63];
    }
    // One byte left over takes two characters and two bytes take three; the unused low bits are
    // zero.
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const std::uint32_t v = byte(i) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
    } else if (left == 2) {
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
    }
    return out;
}

bool fromBase64url(std::string_view text, std::string& bytes) {
    // A single character over a group of four holds six bits, too few for a byte.
    if (text.size() % 4 == 1) return false;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const int v = sextet[static_cast<unsigned char>(c)];
        if (v < 0) return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        // At most one byte is ready per character, and `held` runs 6, 4, 2, 0 over a group of
        // four. Bits already written out stay in `bits` until they shift off the top, so the mask
        // cuts them away.
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xff);
        }
    }
    bytes = std::move(out);
    return true;
}

std::string thinChecks(std::string_view session) {
    // The frame of the last check, which is kept whatever its distance.
    long long last = -1;
    forLines(session, [&](std::string_view line) {
        // atoll needs a terminated string, hence the copy, and stops at the space before the
        // checksum.
        if (isCheck(line)) last = std::atoll(std::string(line.substr(checkLine.size())).c_str());
    });
    std::string out;
    out.reserve(session.size());
    long long kept = 0;
    bool any = false;
    forLines(session, [&](std::string_view line) {
        if (isCheck(line)) {
            const long long frame = std::atoll(std::string(line.substr(checkLine.size())).c_str());
            // The distance runs from the last check kept, not the last one seen. With checks at 0,
            // 120, 240, 360, 480 and 500, those at 0, 360 and 500 stay: 480 is short of 660, and
            // 500 is the last. `any` lets the first through whatever its frame.
            if (any && frame < kept + linkCheckFrames && frame != last) return;
            any = true;
            kept = frame;
        }
        out += line;
    });
    return out;
}

std::string linkFromSession(std::string_view session, std::string_view site) {
    const std::string text = thinChecks(session);
    z_stream z{};
    // A raw stream (negative window bits): no zlib header or sum, as
    // CompressionStream("deflate-raw") writes it.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    // deflateBound gives the most this stream can need, so a single deflate call with Z_FINISH can
    // complete it.
    std::string packed(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    // Released before the result is tested, so the throw below does not leak zlib's state.
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::bad_alloc();
    return std::string(site) + std::string(linkMark) + toBase64url(packed);
}

bool sessionFromLink(std::string_view link, std::string& session, std::string& error) {
    const std::size_t mark = link.find(linkMark);
    if (mark == std::string_view::npos) {
        error = "the link has no session (no \"" + std::string(linkMark) + "\" in it)";
        return false;
    }
    std::string_view payload = link.substr(mark + linkMark.size());
    // A link copied from a line may bring the line's end along.
    while (!payload.empty() && (payload.back() == '\n' || payload.back() == '\r' ||
                                payload.back() == ' ' || payload.back() == '\t')) {
        payload.remove_suffix(1);
    }
    std::string packed;
    if (payload.empty() || !fromBase64url(payload, packed)) {
        error = "the link's session is not base64url text (A-Z, a-z, 0-9, - and _)";
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    std::vector<unsigned char> block(1 << 16);
    int result = Z_OK;
    // A full block leaves the result at Z_OK and goes round again, even with the input used up,
    // since zlib may still hold output.
    while (result == Z_OK) {
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        result = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = block.size() - z.avail_out;
        // Tested before the append, so `out` does not grow past the limit; a session of exactly
        // linkMostBytes still passes.
        if (out.size() + made > linkMostBytes) {
            inflateEnd(&z);
            error = "the link's session is larger than " + std::to_string(linkMostBytes >> 20) +
                    " MB, more than a link carries";
            return false;
        }
        out.append(reinterpret_cast<const char*>(block.data()), made);
        // Everything read and nothing more to give: the stream stops short.
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) result = Z_BUF_ERROR;
    }
    const bool ended = result == Z_STREAM_END;
    // Input left once the stream has ended belongs to no session, so the link is refused rather
    // than read in part.
    const bool trailing = ended && z.avail_in != 0;
    inflateEnd(&z);
    if (!ended) {
        error = result == Z_DATA_ERROR ? "the link's session is damaged (not a deflated stream)"
                                       : "the link's session is cut short";
        return false;
    }
    if (trailing) {
        error = "the link's session has bytes after its end";
        return false;
    }
    session = std::move(out);
    return true;
}

}  // namespace session
