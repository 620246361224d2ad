#include "integrations/github.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "integrations/hosted_platform.hpp"
#include "model/error.hpp"
#include "model/record_json.hpp"
#include "utils/utf8.hpp"

namespace velk::github {
namespace {

bool holds_control(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

Client client(const std::string& token, std::string_view api_base) {
    if (holds_control(token)) {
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
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Sends one authenticated request; non-2xx replies fail as "{what} failed
// with {status}: {body}".
std::string exchange(const std::string& token, std::string_view api_base, const std::string& method,
                     const std::string& path, std::optional<std::string> body, std::string_view what) {
    Client github = client(token, api_base);
    http::Request request{method, github.api_base + path, github.headers, std::move(body)};
    if (request.body) request.headers.push_back({"content-type", "application/json"});
    // The token goes nowhere it could be read on the way.
    if (!platform::is_safe_destination(request.url)) {
        throw Error(fmt::format("refusing to send to {}: the GitHub API URL must use https", request.url));
    }
    http::Response reply = http::send(request);
    if (reply.status >= 200 && reply.status <= 299) return std::move(reply.body);
    throw Error(fmt::format("{} failed with {}: {}", what, http::status_text(reply.status),
                            utf8::decode_lossy(reply.body)));
}

}  // namespace

std::string create_private_repo(const std::string& token, const std::string& name, std::string_view api_base) {
    const std::string body =
        exchange(token, api_base, "POST", "/user/repos", create_repo_request(name), "GitHub repository creation");
    return record::from_json<GitHubRepository>(body).clone_url;
}

GitHubUser current_user(const std::string& token, std::string_view api_base) {
    const std::string body = exchange(token, api_base, "GET", "/user", std::nullopt, "GitHub authentication");
    return record::from_json<GitHubUser>(body);
}

}  // namespace velk::github
