// A session carried in a link, so that a run can be shared with no server
// holding anything: the link is the player's page with the session after
// its "#", as the game pages' and the player's "Copy link" make it
// (web/share.js) and the replays read and print it (--session LINK, --link).
//
//   SITE/watch.html#s1.PAYLOAD
//
// PAYLOAD is the session's text deflated as a raw deflate stream (RFC 1951,
// what the browser's CompressionStream("deflate-raw") gives and zlib's
// inflate reads with a negative window size), written in base64url (RFC
// 4648's "-" and "_" alphabet) without padding. "s1." names this form, so
// that another can follow it. The session in a link may have fewer checks
// than its file (thinChecks): a reader follows whatever checks there are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace session {

// What comes before the payload in every link of this form.
inline constexpr std::string_view linkMark = "#s1.";

// The player's page, the link's address when no site is given: relative,
// so that the link opens beside the page it is kept with.
inline constexpr std::string_view linkPage = "watch.html";

// The most a link's session may inflate to: far beyond a long run's link
// (a 10-minute run is a few hundred kilobytes of text), and far short of
// what a few kilobytes of deflated text could otherwise claim.
inline constexpr std::size_t linkMostBytes = std::size_t{64} << 20;

// Of a session's checks, a link keeps the first (a recording's frame 0),
// each one at least this many frames after the last kept, and the last: a
// check each 5 s of a paced program's play rather than each 0.5 s. A link's
// session thinned again stays as it is.
inline constexpr int linkCheckFrames = 300;

// Whether `text` is a link of this form rather than a file's name.
bool isLink(std::string_view text);

// The session a link carries. False with `error` saying why (no payload, a
// byte outside base64url, a deflated stream that is cut short or damaged,
// text after its end, or more than linkMostBytes of session).
bool sessionFromLink(std::string_view link, std::string& session, std::string& error);

// The link of `session` (its checks thinned) on the player's page `site`:
// "watch.html", or an address such as "https://example.org/arena/watch.html".
std::string linkFromSession(std::string_view session, std::string_view site);

// The session with its checks thinned as above, every other line as it was.
std::string thinChecks(std::string_view session);

// base64url without padding, and back; false for any byte outside the
// alphabet or a length no encoding has.
std::string toBase64url(std::string_view bytes);
bool fromBase64url(std::string_view text, std::string& bytes);

}  // namespace session
