#pragma once
// One HTTP request over libcurl, and nothing else: no retries, no timeouts,
// no redirects, http and https only, peers verified against the system's
// roots. Knows nothing of what is sent; callers build and read the bodies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // of the final reply, names as sent
    std::string body;

    // The first header of that name (ASCII case ignored), its value trimmed.
    std::optional<std::string> header(std::string_view name) const;
};

// Loads the library (on systems where it is loaded on first use); throws
// when it cannot be.
void ensure_available();

// Sends the request and reads the whole reply. Any status is a reply; a
// failure to send or receive throws velk::Error with the library's message.
// A header value holding a control character is refused before anything is
// sent.
Response send(const Request& request);

// True when a header value holds a character send refuses (C0 or DEL).
bool holds_control(std::string_view text);

// "503 Service Unavailable"; a code without a standard phrase gets
// "<unknown status code>".
std::string status_text(long status);

}  // namespace velk::http
