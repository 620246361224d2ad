/*
 * Talks to the GitHub REST API. For token-bearing calls, client() checks the token and builds the
 * base URL and headers, and exchange() adds a content type when there is a body, checks the URL
 * and sends the request. A 2xx body is decoded by record::from_json, and any other status becomes
 * an Error quoting the status and the body. Release lookups and asset downloads go through
 * get_following_redirects without a token. Each hop is checked with platform::is_safe_destination
 * before it is sent.
 */
#include "integrations/github.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "integrations/hosted_platform.hpp"
#include "base/error.hpp"
#include "model/record_json.hpp"
#include "base/utf8.hpp"

namespace velk::github {
Client client(const std::string& token, std::string_view api_base) {
    // The token is checked before http::ensure_available and before any request is built.
    if (http::holds_control(token)) {
        with_context("invalid GitHub token header",
                     [] { throw Error("header `authorization` holds a control character"); });
    }
    http::ensure_available();
    return Client{std::string(api_base),
                  {{"user-agent", "velk-cli"},
                   {"accept", "application/vnd.github+json"},
                   {"authorization", fmt::format("Bearer {}", token)}}};
}

std::string create_repo_request(const std::string& name) {
    nlohmann::ordered_json body;
    body["name"] = name;
    body["private"] = true;
    body["description"] = k_repo_description;
    body["auto_init"] = false;
    // Compact dump with invalid UTF-8 replaced instead of throwing; ordered_json keeps the keys in
    // insertion order.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Sends one authenticated request; non-2xx replies fail as "{what} failed
// with {status}: {body}".
std::string exchange(const std::string& token, std::string_view api_base, const std::string& method,
                     const std::string& path, std::optional<std::string> body, std::string_view what) {
    Client github = client(token, api_base);
    http::Request request{method, github.api_base + path, github.headers, std::move(body)};
    // The content type follows the client headers and is added only when a body is present.
    if (request.body) request.headers.push_back({"content-type", "application/json"});
    // The token goes nowhere it could be read on the way.
    if (!platform::is_safe_destination(request.url)) {
        throw Error(fmt::format("refusing to send to {}: the GitHub API URL must use https", request.url));
    }
    http::Response reply = http::send(request);
    // Any status from 200 to 299 counts as success, not only 201.
    if (reply.status >= 200 && reply.status <= 299) return std::move(reply.body);
    throw Error(fmt::format("{} failed with {}: {}", what, http::status_text(reply.status),
                            utf8::decode_lossy(reply.body)));
}

}  // namespace

std::string create_private_repo(const std::string& token, const std::string& name, std::string_view api_base) {
    const std::string body =
        exchange(token, api_base, "POST", "/user/repos", create_repo_request(name), "GitHub repository creation");
    // Only clone_url is read from the reply.
    return record::from_json<GitHubRepository>(body).clone_url;
}

GitHubUser current_user(const std::string& token, std::string_view api_base) {
    const std::string body = exchange(token, api_base, "GET", "/user", std::nullopt, "GitHub authentication");
    return record::from_json<GitHubUser>(body);
}

namespace {

constexpr int k_max_redirects = 10;

// Other 3xx statuses, such as 304, are returned as final replies.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The hop's address: absolute as given, or resolved against the current URL.
std::string resolve_location(const std::string& current, const std::string& location) {
    // Any location containing "://" is taken as absolute, whatever its scheme; the destination
    // check at the next hop decides whether it is sent.
    if (location.find("://") != std::string::npos) return location;
    const auto authority_start = current.find("://") + 3;
    const auto path_start = current.find('/', authority_start);
    const std::string origin = current.substr(0, path_start);
    if (location.starts_with("/")) return origin + location;
    std::string base = path_start == std::string::npos ? "/" : current.substr(path_start);
    base = base.substr(0, base.find_first_of("?#"));
    return origin + base.substr(0, base.rfind('/') + 1) + location;
}

}  // namespace

http::Response get_following_redirects(const std::string& url, const std::vector<http::Header>& headers) {
    std::string target = url;
    // Hop 0 is the first request; a redirect seen at hop 10 throws, so at most 10 redirects are
    // followed, over 11 requests.
    for (int hop = 0;; ++hop) {
        if (!platform::is_safe_destination(target)) {
            throw Error(fmt::format("refusing to download from {}: only https is allowed", target));
        }
        http::Response reply = http::send({"GET", target, headers, std::nullopt});
        const auto location = reply.header("location");
        // A redirect status without a location header is returned as it is.
        if (!is_redirect(reply.status) || !location) return reply;
        if (hop == k_max_redirects) throw Error(fmt::format("too many redirects from {}", url));
        target = resolve_location(target, *location);
    }
}

GitHubRelease latest_release(const std::string& owner, const std::string& name, std::string_view api_base) {
    http::ensure_available();
    const std::string url = fmt::format("{}/repos/{}/{}/releases/latest", api_base, owner, name);
    const http::Response reply =
        get_following_redirects(url, {{"user-agent", "velk-cli"}, {"accept", "application/vnd.github+json"}});
    if (reply.status >= 200 && reply.status <= 299) return record::from_json<GitHubRelease>(reply.body);
    throw Error(fmt::format("GitHub release lookup failed with {}: {}", http::status_text(reply.status),
                            utf8::decode_lossy(reply.body)));
}

std::string download_asset(const GitHubReleaseAsset& asset) {
    http::ensure_available();
    // The download sends no headers at all.
    http::Response reply = get_following_redirects(asset.browser_download_url, {});
    if (reply.status < 200 || reply.status > 299) {
        throw Error(fmt::format("{} download failed with {}", asset.name, http::status_text(reply.status)));
    }
    return std::move(reply.body);
}

}  // namespace velk::github
