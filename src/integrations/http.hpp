#pragma once
// HTTP requests over libcurl, and nothing else: no retries, no redirects,
// http and https only, peers verified against the system's roots, no time
// limit unless the client is given one. Knows nothing of what is sent;
// callers build and read the bodies.

#include <chrono>
#include <filesystem>
#include <memory>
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
    std::string method;  // "GET", "POST" or "HEAD"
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

struct ClientOptions {
    // For each whole request; none waits as long as the exchange takes.
    std::optional<std::chrono::milliseconds> timeout;
    // For tests against a server on the machine itself: the CA bundle to
    // trust instead of the system's roots (peers are still verified), and
    // where a "host:port" really connects, in libcurl's CONNECT_TO form
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT".
    std::optional<std::filesystem::path> ca_file;
    std::vector<std::string> connect_to;
};

// A series of requests on one handle, which keeps its connections and name
// lookups from one request to the next.
class Client {
public:
    // Loads the library; throws when it cannot, or cannot start a handle.
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request and reads the whole reply. Any status is a reply; a
    // failure to send or receive (the time limit included) throws
    // velk::Error with the library's message. A header value holding a
    // control character is refused before anything is sent.
    Response send(const Request& request);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One request on a client of its own.
Response send(const Request& request);

// True when a header value holds a character send refuses (C0 or DEL).
bool holds_control(std::string_view text);

// "503 Service Unavailable"; a code without a standard phrase gets
// "<unknown status code>".
std::string status_text(long status);

}  // namespace velk::http
