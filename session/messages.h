// What every program and replay program says when something fails: one line
// on standard error that starts with the program's name, tokens from the
// command line or a file quoted so that they cannot flood or garble the
// terminal, and out of memory as a plain message instead of an abort.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

namespace programs {

// The longest part of a token that a message quotes.
inline constexpr std::size_t quotedLength = 40;

// 'token' in single quotes; a longer token than quotedLength bytes is cut to
// its first and last quotedLength / 2 bytes around "...". A quote, a backslash and every byte
// outside printable ASCII written as an escape (\', \\, \n, \t, \r, \xNN), so an embedded NUL shows
// as \x00.
std::string quoted(std::string_view token);

// Writes "<program>: <message>\n" to standard error.
void say(std::string_view program, std::string_view message);

// Opens /dev/null on any of the standard descriptors 0, 1 and 2 that is
// closed, so that a file the program opens later never takes its number
// (and never receives what was meant for standard output or error). Returns
// whether standard output was open.
bool holdStandardStreams();
// Whether holdStandardStreams found standard output open (true before it ran).
bool standardOutputOpen();

// Runs `body` (which returns the exit status) and turns what escapes it into
// one line and status 1: memory or a thread that could not be had is
// "<program>: out of memory", any other exception its own text.
template <class Body>
int guardedMain(std::string_view program, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        say(program, "out of memory");
    } catch (const std::system_error& e) {
        // A thread or lock that cannot be had comes as one of these.
        const std::error_code c = e.code();
        if (c == std::errc::resource_unavailable_try_again || c == std::errc::not_enough_memory) {
            say(program, "out of memory");
        } else {
            say(program, e.what());
        }
    } catch (const std::exception& e) {
        say(program, e.what());
    } catch (...) {
        say(program, "stopped by an unexpected failure");
    }
    return 1;
}

}  // namespace programs
