/*
 * Client for the hosted platform's HTTP API. http_client trims the base URL, and each call builds
 * a request that exchange checks against is_safe_destination, prefixes with a user-agent and sends
 * under a context message. Replies with status 200 to 299 are decoded by the record reader. A 429
 * becomes rate_limit_error, and other statuses become failed_with errors. For device login,
 * request_device_code is called first, then poll_device_token is called repeatedly with its code
 * until it returns Approved or a terminal outcome.
 */
#include "integrations/hosted_platform.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "model/record_json.hpp"
#include "base/utf8.hpp"

namespace velk::platform {
namespace {

constexpr const char* k_json = "application/json";

http::Response exchange(http::Request request, const std::string& unreachable) {
    // The refusal and send errors are both wrapped under the unreachable message.
    return with_context(unreachable, [&] {
        if (!is_safe_destination(request.url)) {
            throw Error(fmt::format("refusing to send to {}: the platform URL must use https", request.url));
        }
        // Inserted at the front, so user-agent precedes the caller's headers.
        request.headers.insert(request.headers.begin(), {"user-agent", "velk-cli"});
        return http::send(request);
    });
}

http::Header bearer(const std::string& token) { return {"authorization", "Bearer " + token}; }

bool is_success(const http::Response& reply) { return reply.status >= 200 && reply.status <= 299; }

template <class T>
T read_reply(const http::Response& reply) {
    // Decode errors carry the "error decoding response body" context.
    return with_context("error decoding response body", [&] { return record::from_json<T>(reply.body); });
}

// The body as text for an error message; bytes that are not UTF-8 replaced.
std::string body_text(const http::Response& reply) { return utf8::decode_lossy(reply.body); }

Error failed_with(std::string_view what, const http::Response& reply) {
    return Error(fmt::format("{} failed with {}: {}", what, http::status_text(reply.status), body_text(reply)));
}

}  // namespace

// The envelope's one field may hold any value: its shape is checked by the
// record reader (the same messages as every other reply), the value then
// taken as a tree.
SnapshotEnvelope read_snapshot_envelope(const std::string& body) {
    // A first pass validates shape only: other keys are skipped, and a duplicate or missing
    // "snapshot" fails with record-style messages.
    json::Reader reader(body);
    record::TextSource source(reader);
    bool seen = false;
    source.read_object("struct SnapshotEnvelope", [&](std::string_view key, record::TextSource& value) {
        if (key == "snapshot") {
            if (seen) value.fail("duplicate field `snapshot`");
            seen = true;
        }
        value.skip();
    });
    if (!seen) source.fail("missing field `snapshot`");
    // Rejects anything after the top-level object before the second parse runs.
    reader.finish();
    try {
        return SnapshotEnvelope{nlohmann::json::parse(body).at("snapshot")};
    } catch (const nlohmann::json::exception& e) {
        // Library JSON errors are rethrown as this module's Error type.
        throw Error(e.what());
    }
}

bool is_safe_destination(std::string_view url) {
    // A URL without "://" is refused.
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const std::string scheme = text::ascii_lower(url.substr(0, scheme_end));
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find_first_of("@\\") != std::string_view::npos) return false;
    std::string_view host = authority;
    // "[::1]:8080" yields "[::1]"; "[::1]x" and an unclosed bracket are refused.
    if (host.starts_with("[")) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < host.size() && host[close + 1] != ':') return false;
        host = host.substr(0, close + 1);
    } else {
        // "localhost:3000" yields "localhost".
        host = host.substr(0, host.find(':'));
    }
    const std::string lower = text::ascii_lower(host);
    // Only these three loopback names pass over plain http.
    return lower == "127.0.0.1" || lower == "[::1]" || lower == "localhost";
}

PlatformClient http_client(const std::string& base_url) {
    with_context("failed to build HTTP client", [] { http::ensure_available(); });
    std::string_view base = utf8::trim(base_url);
    while (base.ends_with('/')) base.remove_suffix(1);
    return PlatformClient{std::string(base)};
}

std::string api_url(const PlatformClient& client, const std::string& path) { return client.base_url + path; }

DeviceCodeResponse request_device_code(const PlatformClient& client, const std::optional<std::string>& label) {
    // An absent label is sent as JSON null rather than being omitted.
    nlohmann::json body = {{"label", label ? nlohmann::json(*label) : nlohmann::json(nullptr)}};
    auto reply = exchange({"POST", api_url(client, "/api/device/code"), {{"content-type", k_json}},
                           body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
                          "failed to reach the platform — check the URL and your connection");
    if (!is_success(reply)) throw failed_with("device authorization request", reply);
    return read_reply<DeviceCodeResponse>(reply);
}

DevicePollOutcome poll_device_token(const PlatformClient& client, const std::string& device_code) {
    nlohmann::json body = {{"device_code", device_code}};
    auto reply = exchange({"POST", api_url(client, "/api/device/token"), {{"content-type", k_json}},
                           body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
                          "failed to reach the platform while polling for approval");
    if (is_success(reply)) return Approved{read_reply<TokenSuccess>(reply)};
    std::optional<std::string> error;
    // A body that is not an ErrorBody leaves error empty.
    try {
        error = record::from_json<ErrorBody>(reply.body).error;
    } catch (const Error&) {
        // Not an ErrorBody: reported as an unknown error below.
    }
    // An empty optional matches none of these codes and falls through to "unknown error".
    if (error == "authorization_pending") return Pending{};
    if (error == "slow_down") return SlowDown{};
    if (error == "access_denied") return Denied{};
    if (error == "expired_token") return Expired{};
    throw Error(fmt::format("device token poll failed: {}", error.value_or("unknown error")));
}

Identity me(const PlatformClient& client, const std::string& token) {
    auto reply = exchange({"GET", api_url(client, "/api/cli/me"), {bearer(token)}, std::nullopt},
                          "failed to reach the platform");
    if (is_success(reply)) return read_reply<Identity>(reply);
    if (reply.status == 429) throw rate_limit_error(reply);
    throw failed_with("token verification", reply);
}

std::optional<std::string> ingest(const PlatformClient& client, const std::string& token,
                                  const nlohmann::json& payload) {
    auto reply = exchange({"POST", api_url(client, "/api/ingest"), {bearer(token), {"content-type", k_json}},
                           payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)},
                          "failed to reach the platform ingest endpoint");
    // A successful upload may still return no id if the reply has no snapshotId.
    if (is_success(reply)) return read_reply<IngestResponse>(reply).snapshotId;
    if (reply.status == 429) throw rate_limit_error(reply);
    throw failed_with("snapshot upload", reply);
}

SnapshotEnvelope fetch_snapshot(const PlatformClient& client, const std::string& token, const std::string& id) {
    auto reply = exchange({"GET", api_url(client, "/api/snapshots/" + id), {bearer(token)}, std::nullopt},
                          "failed to reach the platform");
    if (is_success(reply)) {
        return with_context("error decoding response body", [&] { return read_snapshot_envelope(reply.body); });
    }
    // 404 gets its own message naming the id; 429 gets the rate-limit error.
    if (reply.status == 404) {
        throw Error(fmt::format("snapshot `{}` not found on the platform — check the id on the dashboard", id));
    }
    if (reply.status == 429) throw rate_limit_error(reply);
    throw failed_with("fetching snapshot", reply);
}

Error rate_limit_error(const http::Response& reply) {
    std::string detail;
    if (auto value = reply.header("retry-after")) {
        bool visible = true;
        // The header value is quoted only if every byte is a tab or printable ASCII; otherwise the
        // hint is left out.
        for (unsigned char c : *value) visible = visible && (c == '\t' || (c >= 0x20 && c <= 0x7e));
        if (visible) detail = fmt::format(" — retry in {}s", *value);
    }
    return Error(fmt::format("rate limited by the platform{}; try again shortly", detail));
}

}  // namespace velk::platform
