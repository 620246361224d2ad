#pragma once
// The GitHub REST API, as far as the backup needs it: an authenticated
// client and the creation of a private repository. Prints nothing.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "integrations/http.hpp"
#include "model/record.hpp"

namespace velk::github {

inline constexpr std::string_view k_api_base = "https://api.github.com";

inline constexpr std::string_view k_repo_description = "Private Velk developer environment snapshots";

struct GitHubRepository {
    std::string clone_url;

    static constexpr std::string_view record_name = "GitHubRepository";
    static constexpr auto fields() { return std::tuple{record::required("clone_url", &GitHubRepository::clone_url)}; }
};

struct GitHubUser {
    std::string login;

    static constexpr std::string_view record_name = "GitHubUser";
    static constexpr auto fields() { return std::tuple{record::required("login", &GitHubUser::login)}; }
};

struct GitHubReleaseAsset {
    std::string name;
    std::string browser_download_url;

    static constexpr std::string_view record_name = "GitHubReleaseAsset";
    static constexpr auto fields() {
        using namespace record;
        using R = GitHubReleaseAsset;
        return std::tuple{required("name", &R::name), required("browser_download_url", &R::browser_download_url)};
    }
};

struct GitHubRelease {
    std::string tag_name;
    std::vector<GitHubReleaseAsset> assets;

    static constexpr std::string_view record_name = "GitHubRelease";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("tag_name", &GitHubRelease::tag_name), required("assets", &GitHubRelease::assets)};
    }
};

// The headers every request carries, in the order they are sent.
struct Client {
    std::string api_base;
    std::vector<http::Header> headers;
};

// Throws "invalid GitHub token header" (over the header error) for a token
// that a header value cannot carry, before anything is sent.
Client client(const std::string& token, std::string_view api_base = k_api_base);

// The compact creation body, keys in the order GitHub documents them.
std::string create_repo_request(const std::string& name);

// Creates a private repository named exactly `name`; its clone URL.
std::string create_private_repo(const std::string& token, const std::string& name,
                                std::string_view api_base = k_api_base);

// The account the token belongs to: the token check.
GitHubUser current_user(const std::string& token, std::string_view api_base = k_api_base);

// The latest release of owner/name, asked without a token; redirects are
// followed.
GitHubRelease latest_release(const std::string& owner, const std::string& name,
                             std::string_view api_base = k_api_base);

// A GET that follows up to 10 redirects. The URL and every hop must be https,
// or http to this machine; anything else is refused before it is asked.
http::Response get_following_redirects(const std::string& url, const std::vector<http::Header>& headers);

// The asset's bytes; a reply that is not 2xx is "{name} download failed with
// {status}".
std::string download_asset(const GitHubReleaseAsset& asset);

}  // namespace velk::github
