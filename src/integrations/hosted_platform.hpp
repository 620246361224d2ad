#pragma once
// The client side of the hosted platform's HTTP API: a client built from a
// base URL, the five calls, their typed replies and their error texts. Prints
// nothing, keeps nothing between calls and never retries.
//
// A token only ever travels encrypted: a request goes out over https, or
// over plain http to the machine itself (127.0.0.1, [::1], localhost), and
// nowhere else.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "integrations/http.hpp"
#include "base/error.hpp"
#include "model/record.hpp"

namespace velk::platform {

struct PlatformClient {
    std::string base_url;  // trimmed, without trailing "/"
};

struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;

    static constexpr std::string_view record_name = "DeviceCodeResponse";
    static constexpr auto fields() {
        using namespace record;
        using R = DeviceCodeResponse;
        return std::tuple{required("device_code", &R::device_code), required("user_code", &R::user_code),
                          required("verification_uri", &R::verification_uri),
                          required("verification_uri_complete", &R::verification_uri_complete),
                          required("expires_in", &R::expires_in), required("interval", &R::interval)};
    }
};

struct Account {
    std::optional<std::string> email;

    static constexpr std::string_view record_name = "Account";
    static constexpr auto fields() { return std::tuple{record::optional("email", &Account::email)}; }
};

struct TokenSuccess {
    std::string access_token;
    std::optional<Account> account;

    static constexpr std::string_view record_name = "TokenSuccess";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("access_token", &TokenSuccess::access_token),
                          optional("account", &TokenSuccess::account)};
    }
};

struct ErrorBody {
    std::optional<std::string> error;

    static constexpr std::string_view record_name = "ErrorBody";
    static constexpr auto fields() { return std::tuple{record::optional("error", &ErrorBody::error)}; }
};

struct Identity {
    std::optional<std::string> userId;  // NOLINT: the wire's name
    std::optional<std::string> email;
    std::optional<std::string> name;

    static constexpr std::string_view record_name = "Identity";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{optional("userId", &Identity::userId), optional("email", &Identity::email),
                          optional("name", &Identity::name)};
    }
};

struct IngestResponse {
    std::optional<std::string> snapshotId;  // NOLINT: the wire's name

    static constexpr std::string_view record_name = "IngestResponse";
    static constexpr auto fields() { return std::tuple{record::optional("snapshotId", &IngestResponse::snapshotId)}; }
};

struct SnapshotEnvelope {
    nlohmann::json snapshot;
};

struct Pending {};
struct SlowDown {};
struct Approved {
    TokenSuccess token;
};
struct Denied {};
struct Expired {};
using DevicePollOutcome = std::variant<Pending, SlowDown, Approved, Denied, Expired>;

// Whether a token may travel to the URL: https anywhere, plain http only to
// this machine. A user part ("a@b") or a backslash in the authority is
// refused outright rather than guessed at.
bool is_safe_destination(std::string_view url);

// Fails only when the HTTP library cannot be loaded: "failed to build HTTP
// client". The URL is trimmed (Unicode white space) and loses every trailing
// "/"; nothing else is checked here.
PlatformClient http_client(const std::string& base_url);

// The base URL immediately followed by the path; nothing is escaped.
std::string api_url(const PlatformClient& client, const std::string& path);

DeviceCodeResponse request_device_code(const PlatformClient& client, const std::optional<std::string>& label);
DevicePollOutcome poll_device_token(const PlatformClient& client, const std::string& device_code);
Identity me(const PlatformClient& client, const std::string& token);
// The reply's snapshot id; none when it names none.
std::optional<std::string> ingest(const PlatformClient& client, const std::string& token,
                                  const nlohmann::json& payload);
SnapshotEnvelope fetch_snapshot(const PlatformClient& client, const std::string& token, const std::string& id);

// The body of a successful snapshot fetch: an object whose one field,
// "snapshot", may hold any value.
SnapshotEnvelope read_snapshot_envelope(const std::string& body);

// The error for a 429 reply, naming its retry-after value when it is usable.
Error rate_limit_error(const http::Response& reply);

}  // namespace velk::platform
