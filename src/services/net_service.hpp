#pragma once
// The connectivity checks behind `velk net`: for each target, strictly one
// after another, a blocking name lookup of "{target}:443" and then one HTTPS
// HEAD request, timed, on one client with a 5 s limit; no request follows a
// failed lookup. A failed check is a result, never an error. Also the proxy
// variables of the environment, with passwords masked.
//
// The lookup, the client and the clock come in through Probes, so the tests
// never reach beyond the machine.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/http.hpp"
#include "model/severity.hpp"

namespace velk::net_service {

// GitHub, the npm registry, Docker Hub's registry, the NuGet API and PyPI.
inline constexpr std::array<std::string_view, 5> k_default_targets = {
    "github.com", "registry.npmjs.org", "registry-1.docker.io", "api.nuget.org", "pypi.org"};

inline constexpr std::chrono::milliseconds k_request_timeout{5000};

struct ConnectivityCheck {
    std::string target;
    bool dns_ok = false;
    bool http_ok = false;
    std::optional<std::uint64_t> latency_ms;  // none when no response came
    Severity status = Severity::error;
    friend bool operator==(const ConnectivityCheck&, const ConnectivityCheck&) = default;
};

// From HTTP_PROXY (else http_proxy), HTTPS_PROXY (else https_proxy) and
// NO_PROXY (else no_proxy); unset or not valid UTF-8 counts as unset. The
// password of a proxy URL's user-info reads "***".
struct ProxySettings {
    std::optional<std::string> http_proxy;
    std::optional<std::string> https_proxy;
    std::optional<std::string> no_proxy;
    friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

struct Connectivity {
    std::vector<ConnectivityCheck> checks;  // in target order
    ProxySettings proxy;
};

// Walks a text piece by piece between separators.
struct SplitCursor {
    std::string_view rest;
    bool done = false;
};

// The next piece up to the separator (or the end), trimmed; none once every
// piece was given. n separators give n + 1 pieces, empty ones included.
std::optional<std::string> next_trimmed(SplitCursor& cursor, char separator);

// The targets of the text: its pieces at ",", trimmed, empty ones kept; the
// default targets for an empty text.
std::vector<std::string> split_targets(std::string_view text);

// The value with the password of its user-info (between the first ":" after
// the scheme and the last "@") replaced by "***"; anything else unchanged.
std::string mask_password(std::string_view url);

struct Probes {
    // Whether "{host}:443" resolves to at least one address.
    std::function<bool(const std::string& host)> resolve;
    // The client of one run: sends one HEAD request to the URL and returns
    // the status code; throws when no response came. Building it throws when
    // no client can be built.
    using Head = std::function<long(const std::string& url)>;
    std::function<Head()> open_client;
    std::function<std::chrono::steady_clock::time_point()> now;
    // An environment variable as valid UTF-8; none when unset or not.
    std::function<std::optional<std::string>(const std::string& name)> env;
};

// The system's resolver, an HTTP client with the request timeout (and the
// other settings of `options`, which tests use to reach a loopback server),
// the steady clock and the process environment.
Probes system_probes(http::ClientOptions options = {});

ProxySettings proxy_settings(const Probes& probes);

Connectivity check_connectivity(std::string_view targets, const Probes& probes);
Connectivity check_connectivity(std::string_view targets);

// {"checks": […], "proxy": {…}}, pretty with a two-space indent, no final
// newline.
std::string connectivity_json(const Connectivity& result);

}  // namespace velk::net_service
