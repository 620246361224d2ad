/*
 * Runs the network checks and reads the proxy settings through a Probes bundle. check_connectivity
 * splits the target text, reads the proxy variables, opens one HEAD client, and runs check_one for
 * each host in order. check_one fills a check step by step and returns at the first failure, so
 * whatever it did not reach keeps its default: error severity and no latency. system_probes
 * connects the bundle to the platform resolver, an HTTP client, the steady clock and the
 * environment; connectivity_json renders the result.
 */
#include "services/net_service.hpp"

#include <nlohmann/json.hpp>

#include <memory>

#include "base/name_resolution.hpp"
#include "base/platform.hpp"
#include "base/utf8.hpp"

namespace velk::net_service {
namespace {

// The upper-case name wins whenever it is set, even to an empty value.
std::optional<std::string> first_set(const Probes& probes, const char* upper, const char* lower) {
    if (auto value = probes.env(upper)) return value;
    return probes.env(lower);
}

std::optional<std::string> masked(std::optional<std::string> value) {
    if (value) return mask_password(*value);
    return value;
}

// The check starts with error severity, so an early return on a failed lookup or request reports
// error.
ConnectivityCheck check_one(const std::string& target, const Probes::Head& head, const Probes& probes) {
    ConnectivityCheck check{target};
    if (!probes.resolve(target)) return check;
    check.dns_ok = true;
    const auto sent = probes.now();
    long status = 0;
    // An exception means no response came: dns_ok stays true, latency_ms stays empty and the
    // status stays error.
    try {
        status = head("https://" + target);
    } catch (const std::exception&) {
        return check;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(probes.now() - sent);
    // A negative elapsed time, which an injected clock can produce, is clamped to 0.
    check.latency_ms = static_cast<std::uint64_t>(std::max<std::chrono::milliseconds::rep>(elapsed.count(), 0));
    // Any 2xx or 3xx status counts as reachable. Info needs that and less than 500 ms: a 200 in
    // 620 ms gives warning, and a 404 gives warning at any speed.
    check.http_ok = status >= 200 && status <= 399;
    check.status = check.http_ok && *check.latency_ms < 500 ? Severity::info : Severity::warning;
    return check;
}

}  // namespace

// For "a, b": the first call yields "a" and leaves " b"; the second finds no separator, yields "b"
// and sets done; the third yields none. For "a,", the pieces are "a" and then "".
std::optional<std::string> next_trimmed(SplitCursor& cursor, char separator) {
    if (cursor.done) return std::nullopt;
    const auto end = cursor.rest.find(separator);
    const std::string_view piece = cursor.rest.substr(0, end);
    if (end == std::string_view::npos) {
        cursor.done = true;
        cursor.rest = {};
    } else {
        cursor.rest.remove_prefix(end + 1);
    }
    return std::string(utf8::trim(piece));
}

std::vector<std::string> split_targets(std::string_view text) {
    // Only an exactly empty text gets the defaults; " " yields a single empty target.
    if (text.empty()) return {k_default_targets.begin(), k_default_targets.end()};
    std::vector<std::string> targets;
    SplitCursor cursor{text};
    while (auto piece = next_trimmed(cursor, ',')) targets.push_back(std::move(*piece));
    return targets;
}

std::string mask_password(std::string_view url) {
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The last "@": a password may hold "@", "/" or ":" unencoded, and
    // showing too little beats showing a secret.
    const auto at = url.rfind('@');
    // An "@" before the end of the scheme cannot belong to user-info, so the URL is left as it is.
    if (at == std::string_view::npos || at < start) return std::string(url);
    const auto colon = url.find(':', start);
    if (colon == std::string_view::npos || colon > at) return std::string(url);
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

Probes system_probes(http::ClientOptions options) {
    Probes probes;
    probes.resolve = [](const std::string& host) { return platform::resolves(host, 443); };
    // The options are moved into the lambda, and each call forces the timeout, overriding the
    // caller's value. The shared_ptr lets copies of the returned Head share one client.
    probes.open_client = [options = std::move(options)]() mutable -> Probes::Head {
        options.timeout = k_request_timeout;
        auto client = std::make_shared<http::Client>(options);
        return [client](const std::string& url) { return client->send({"HEAD", url, {}, std::nullopt}).status; };
    };
    probes.now = [] { return std::chrono::steady_clock::now(); };
    probes.env = [](const std::string& name) -> std::optional<std::string> {
        auto value = platform::get_env(name);
        // A value that is not valid UTF-8 reads as unset.
        if (value && !utf8::is_valid(*value)) return std::nullopt;
        return value;
    };
    return probes;
}

ProxySettings proxy_settings(const Probes& probes) {
    return ProxySettings{masked(first_set(probes, "HTTP_PROXY", "http_proxy")),
                         masked(first_set(probes, "HTTPS_PROXY", "https_proxy")),
                         first_set(probes, "NO_PROXY", "no_proxy")};
}

Connectivity check_connectivity(std::string_view targets, const Probes& probes) {
    Connectivity result;
    const std::vector<std::string> hosts = split_targets(targets);
    result.proxy = proxy_settings(probes);
    // open_client is not wrapped in try here, so a failure to build the client propagates out of
    // check_connectivity, unlike a failed request.
    const Probes::Head head = probes.open_client();
    for (const auto& host : hosts) result.checks.push_back(check_one(host, head, probes));
    return result;
}

Connectivity check_connectivity(std::string_view targets) { return check_connectivity(targets, system_probes()); }

std::string connectivity_json(const Connectivity& result) {
    using Json = nlohmann::ordered_json;
    auto text_or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
    Json checks = Json::array();
    for (const auto& c : result.checks) {
        checks.push_back({{"target", c.target},
                          {"dns_ok", c.dns_ok},
                          {"http_ok", c.http_ok},
                          {"latency_ms", c.latency_ms ? Json(*c.latency_ms) : Json(nullptr)},
                          {"status", severity_to_json(c.status)}});
    }
    const Json doc = {{"checks", checks},
                      {"proxy",
                       {{"http_proxy", text_or_null(result.proxy.http_proxy)},
                        {"https_proxy", text_or_null(result.proxy.https_proxy)},
                        {"no_proxy", text_or_null(result.proxy.no_proxy)}}}};
    // ordered_json keeps the keys in insertion order. The replace handler substitutes invalid
    // UTF-8 instead of throwing during dump.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velk::net_service
