/*
 * Sends HTTP requests through a libcurl API that is loaded on first use, and collects each reply
 * into a Response. A Client owns an Impl holding one easy handle and its error buffer. Each send
 * resets that handle, checks the header values, builds header and CONNECT_TO lists and sets every
 * option again. It then runs the transfer while two callbacks append the body and header lines,
 * and reads the status last. The free send uses a one-off Client, and status_text only formats a
 * code with its standard phrase.
 */
#include "integrations/http.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <utility>

#include "integrations/curl_api.hpp"
#include "base/text.hpp"
#include "base/error.hpp"

namespace velk::http {
namespace {

// Strips only the blanks of HTTP header syntax, plus the CR and LF that end each raw line libcurl
// hands over, so a value's inner spacing stays.
std::string_view trim_ows(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Write callback: appends each chunk to the std::string given as WRITEDATA and reports every byte
// taken, since a shorter count would make libcurl abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

// Header lines arrive one by one; a status line starts the headers of a new
// reply (after a 100 Continue, say), so only the final reply's remain.
size_t collect_header(char* data, size_t size, size_t count, void* sink) {
    auto& headers = *static_cast<std::vector<Header>*>(sink);
    // The line still carries its CRLF; only the value is trimmed, so a name keeps its exact
    // spelling and any blanks inside it.
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
    }
    return size * count;
}

// Both deleters free through the same loaded API that created the handle or list.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_api().curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_api().curl_slist_free_all(list); }
};

}  // namespace

// A linear scan: with repeated headers only the first one's value is returned.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (text::equals_ignoring_ascii_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

// Called only for its side effect, which loads the library or throws.
void ensure_available() { curl_api(); }

// Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above pass, while tab, CR and LF count as
// control; a CR or LF would otherwise split a value into extra header lines.
bool holds_control(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

struct Client::Impl {
    ClientOptions options;
    // The library may write its message here until the handle is gone.
    std::array<char, CURL_ERROR_SIZE> error{};
    // Declared after error, so it is destroyed first and the buffer stays valid while cleanup
    // runs.
    std::unique_ptr<CURL, EasyDeleter> easy;
};

// One handle per Client, reused by every send until the Client is destroyed.
Client::Client(ClientOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    m_impl->easy.reset(curl_api().curl_easy_init());
    if (!m_impl->easy) throw Error("could not start an HTTP request");
}

Client::~Client() = default;

// The control-character check runs before the handle is touched, so a refused request leaves no
// options set.
Response Client::send(const Request& request) {
    for (const auto& h : request.headers) {
        if (holds_control(h.value)) throw Error(fmt::format("header `{}` holds a control character", h.name));
    }
    const CurlApi& api = curl_api();
    CURL* h = m_impl->easy.get();
    // Every option is set anew for each request; the handle keeps only its
    // connections and caches.
    api.curl_easy_reset(h);
    const ClientOptions& options = m_impl->options;

    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl_slist_append returns the list head, the same pointer for a non-empty list; releasing
    // before reset keeps reset from freeing the list it is about to own again. On failure the old
    // list stays owned and is freed on unwinding.
    auto append_to = [&](std::unique_ptr<curl_slist, ListDeleter>& to, const std::string& line) {
        curl_slist* grown = api.curl_slist_append(to.get(), line.c_str());
        if (!grown) throw Error("could not start an HTTP request");
        (void)to.release();
        to.reset(grown);
    };
    for (const auto& header : request.headers) append_to(list, header.name + ": " + header.value);
    // Bodies go at once, without waiting for a 100 Continue first.
    append_to(list, "Expect:");
    std::unique_ptr<curl_slist, ListDeleter> connect_to;
    for (const auto& line : options.connect_to) append_to(connect_to, line);

    Response response;
    auto& error = m_impl->error;
    // Cleared so that after a failure only this transfer's message is added.
    error[0] = '\0';
    // Throws on the first option the library rejects; both lists are then freed on unwinding.
    auto set = [&](CURLoption option, auto value) {
        if (CURLcode code = api.curl_easy_setopt(h, option, value); code != CURLE_OK) {
            throw Error(api.curl_easy_strerror(code));
        }
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, error.data());
    set(CURLOPT_HTTPHEADER, list.get());
    set(CURLOPT_WRITEFUNCTION, &collect_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&response.body));
    set(CURLOPT_HEADERFUNCTION, &collect_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&response.headers));
    // Set only when given; after the reset, no option means no time limit.
    if (options.timeout) set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    // Kept as a named local so the narrow path lives for the rest of send.
    const std::string ca_file = options.ca_file ? options.ca_file->string() : std::string();
    if (options.ca_file) set(CURLOPT_CAINFO, ca_file.c_str());
    if (connect_to) set(CURLOPT_CONNECT_TO, connect_to.get());
    // The library reads the body during the transfer: it must outlive it.
    static const std::string no_body;
    const std::string& body = request.body ? *request.body : no_body;
    // Any method other than POST and HEAD goes out as a GET. The explicit size sends a body
    // containing NUL bytes whole instead of measuring it as a C string.
    if (request.method == "POST") {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_POSTFIELDS, body.c_str());
    } else if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    // The message is the code's generic text followed by the buffer's detail when there is one,
    // e.g. "Timeout was reached: " plus the library's specifics.
    if (CURLcode code = api.curl_easy_perform(h); code != CURLE_OK) {
        std::string message = api.curl_easy_strerror(code);
        if (error[0] != '\0') message += fmt::format(": {}", std::string_view(error.data()));
        throw Error(std::move(message));
    }
    // Every status, 4xx and 5xx included, is returned as a reply without throwing.
    api.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

// A new handle for each call, so nothing is reused between calls.
Response send(const Request& request) { return Client().send(request); }

std::string status_text(long status) {
    static constexpr std::pair<long, const char*> k_phrases[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {208, "Already Reported"},
        {226, "IM Used"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    // A linear search; for example 429 gives "429 Too Many Requests", and 299, which is absent
    // from the table, gives "299 <unknown status code>".
    for (const auto& [code, phrase] : k_phrases) {
        if (code == status) return fmt::format("{} {}", status, phrase);
    }
    return fmt::format("{} <unknown status code>", status);
}

}  // namespace velk::http
