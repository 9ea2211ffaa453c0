/*
 * Checks that a recorded session packed into a link reads back as it should, and that a faulty
 * link is refused with its reason. The sessions are generated, then reach the reader by one of two
 * ways: through linkFromSession, which thins the checks first, or through deflateRaw and linkOf,
 * which pack a text unthinned and can also wrap damaged bytes. Thinning and base64url are tested
 * on their own as well, and a table of bad links shares one test body that looks at the result,
 * the error and the output string.
 */
#include "session_link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

// A short session as a recording writes it, with `checks` check lines.
std::string sessionWithChecks(int checks) {
    // The header comes first, then a pair of lines for each check: with `checks` 3 the frames are
    // 0, 30 and 60, the sums repeat the digits 0, 1 and 2, and the key codes are 70, 71 and 72.
    std::string text =
        "# A session of arena, recorded as it was played.\n#@ session 1\n#@ build arena\n"
        "#@ generator test\n#@ seed 0\n";
    for (int i = 0; i < checks; ++i) {
        text += "#@ check " + std::to_string(30 * i) + " " +
                std::string(16, "0123456789abcdef"[i % 16]) + "\n";
        text += "        30 " + std::to_string(i % 5 + 70) + "\n";
    }
    return text;
}

// Raw deflate of `text`, as a browser's CompressionStream("deflate-raw") gives.
std::string deflateRaw(const std::string& text) {
    // Negative window bits, -15, ask zlib for a bare deflate stream without its header and
    // checksum. deflateBound sizes the buffer for the worst case, so a single deflate call with
    // Z_FINISH must end the stream; total_out then gives the length to keep.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Encodes whatever bytes it is given, so a cut or damaged stream still arrives as well-formed
// base64url and its fault is met only when it is inflated.
std::string linkOf(const std::string& packed) {
    return "watch.html" + std::string(session::linkMark) + session::toBase64url(packed);
}

TEST(SessionLink, RoundTripKeepsEveryLineButThinnedChecks) {
    const std::string text = sessionWithChecks(3);
    const std::string link = session::linkFromSession(text, "https://example.org/a/watch.html");
    EXPECT_EQ(link.rfind("https://example.org/a/watch.html#s1.", 0), 0u) << link;
    EXPECT_TRUE(session::isLink(link));
    std::string back, error;
    ASSERT_TRUE(session::sessionFromLink(link, back, error)) << error;
    // Of the checks at 0, 30 and 60 only the middle one goes; its key line stays.
    EXPECT_EQ(back, session::thinChecks(text)) << "the link is the session, its checks thinned";
    EXPECT_NE(back.find("#@ check 60 2222222222222222\n        30 72\n"), std::string::npos)
        << "the last check is kept";
    // A link copied with its line's end still reads.
    ASSERT_TRUE(session::sessionFromLink(link + "\r\n", back, error)) << error;
    // `back` still held the first result, so this also shows that a read replaces the string and
    // does not append to it.
    EXPECT_EQ(back, session::thinChecks(text));
}

TEST(SessionLink, ReadsWhatABrowserDeflates) {
    const std::string text = sessionWithChecks(25);
    std::string back, error;
    ASSERT_TRUE(session::sessionFromLink(linkOf(deflateRaw(text)), back, error)) << error;
    EXPECT_EQ(back, text) << "the reader keeps every check it is given";
}

// The frames of the checks in `text`, "0,300,".
std::string checkFrames(const std::string& text) {
    std::string frames;
    // The 9 is the length of "#@ check ", so the frame number runs from there to the next space.
    // Stepping `at` by one keeps find from returning the same check for ever.
    for (std::size_t at = 0; (at = text.find("#@ check ", at)) != std::string::npos; ++at) {
        frames += text.substr(at + 9, text.find(' ', at + 9) - at - 9) + ",";
    }
    return frames;
}

TEST(SessionLink, ThinsChecksToOneEach300FramesAndTheLast) {
    // Checks each 30 frames, 0 to 720.
    const std::string thin = session::thinChecks(sessionWithChecks(25));
    // 720 is only 120 frames after 600 and stays because it is the last.
    EXPECT_EQ(checkFrames(thin), "0,300,600,720,") << "the first, each 300 frames on, the last";
    EXPECT_NE(thin.find("#@ build arena\n"), std::string::npos);
    EXPECT_NE(thin.find("        30 74\n"), std::string::npos) << "key lines are kept whole";
    EXPECT_EQ(session::thinChecks(thin), thin) << "thinning a link's session again changes nothing";
    // A lone check is both first and last, and must not be written twice.
    EXPECT_EQ(session::thinChecks(sessionWithChecks(1)), sessionWithChecks(1));
    // Uneven checks, as an unpaced program's clock gives them.
    const std::string uneven =
        "#@ check 0 0\n1\n#@ check 299 1\n1\n#@ check 301 2\n#@ check 601 3\n#@ check 602 4\n";
    // 299 falls one frame short of 300 and goes, 301 stays, 601 is exactly 300 after it and stays,
    // and 602 stays as the last.
    EXPECT_EQ(checkFrames(session::thinChecks(uneven)), "0,301,601,602,");
}

TEST(SessionLink, Base64urlAllLengthsAndBytes) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Lengths 0 to 7 meet every remainder by 3, so each form of the final group is tried, and so
    // is the empty string. The slice ends at byte value 249: n = 2 takes 248 and 249.
    for (std::size_t n = 0; n <= 7; ++n) {
        const std::string bytes = all.substr(250 - n, n);
        const std::string text = session::toBase64url(bytes);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
        std::string back;
        ASSERT_TRUE(session::fromBase64url(text, back)) << text;
        EXPECT_EQ(back, bytes) << "length " << n;
    }
    std::string back;
    ASSERT_TRUE(session::fromBase64url(session::toBase64url(all), back));
    EXPECT_EQ(back, all);
}

struct BadLink {
    const char* name;
    std::string link;
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its
// bytes.
void PrintTo(const BadLink& c, std::ostream* out) {
    *out << c.name;
}

class BadLinkTest : public ::testing::TestWithParam<BadLink> {};

TEST_P(BadLinkTest, IsRefusedSayingWhy) {
    const BadLink& c = GetParam();
    // The local `session` does not hide the namespace in `session::`, since a name before `::` is
    // looked up among namespaces and types only. Its starting text shows whether a refused link
    // wrote to the output.
    std::string session = "untouched", error;
    EXPECT_FALSE(session::sessionFromLink(c.link, session, error)) << c.link.substr(0, 80);
    EXPECT_NE(error.find(c.says), std::string::npos) << "error: " << error;
    EXPECT_EQ(session, "untouched");
}

std::string packedSession() {
    return deflateRaw(sessionWithChecks(40));
}

// Deflated zeros: a few kilobytes that claim far more than linkMostBytes.
std::string bomb() {
    return deflateRaw(std::string(session::linkMostBytes + 1, '0'));
}

// "abcde" is impossible because a fifth character carries six bits, too few for a byte. The 0xff
// bytes open with a reserved block type, so inflating fails at once.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLinkTest,
    ::testing::Values(
        BadLink{"NoMark", "watch.html#arena", "no \"#s1.\""},
        BadLink{"EmptyPayload", "watch.html#s1.", "not base64url"},
        BadLink{"PlusAndSlash", "watch.html#s1.ab+/", "not base64url"},
        BadLink{"Padding", "watch.html#s1.YQ==", "not base64url"},
        BadLink{"ImpossibleLength", "watch.html#s1.abcde", "not base64url"},
        BadLink{"Truncated", linkOf(packedSession().substr(0, packedSession().size() / 2)),
                "cut short"},
        BadLink{"LastByteMissing", linkOf(packedSession().substr(0, packedSession().size() - 1)),
                "cut short"},
        BadLink{"NotDeflate", linkOf(std::string("\xff\xff\xff\xff\xff\xff", 6)), "damaged"},
        BadLink{"BytesAfterTheEnd", linkOf(packedSession() + "xyz"), "after its end"},
        BadLink{"InflatesPastTheCap", linkOf(bomb()), "larger than 64 MB"}));

TEST(SessionLink, CapIsReachedFromASmallLink) {
    // Deflate shrinks at best by about 1030 to 1, which puts 64 MB near 65 KB, well below these
    // 204,800 bytes. The size is taken before base64url adds a third.
    EXPECT_LT(bomb().size(), std::size_t{200} << 10)
        << "the cap's test link is small, as a hostile one would be";
}

}  // namespace
