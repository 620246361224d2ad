/*
 * Each settings section is a plain record whose fields() table gives the generic YAML reader and
 * writer its key names and what an absent key means. VelkConfig nests one record of each section.
 * Required keys must be present when reading. Defaulted keys keep the member initialiser, and
 * optional keys turn absent or null into none. The defaulted entries (three restore switches,
 * upload_on_snapshot and the whole platform section) let a config.yaml without those keys still
 * load. The defaulted operator== compares every member.
 */
#pragma once
// The program's own settings, the content of config.yaml.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"

namespace velk {

struct SnapshotConfig {
    // An absent or null value reads as none, and none is written back as null.
    std::optional<std::uint64_t> keep_last;

    static constexpr std::string_view record_name = "SnapshotConfig";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{optional("keep_last", &SnapshotConfig::keep_last)};
    }
    friend bool operator==(const SnapshotConfig&, const SnapshotConfig&) = default;
};

struct RestoreConfig {
    // A required key with no initialiser, so a value-initialised record has an empty list;
    // defaults() fills it.
    std::vector<std::string> package_managers;
    bool restore_user_environment = true;
    bool restore_path = true;
    bool restore_vscode_extensions = true;
    bool restore_git_config = true;
    bool restore_terminal_settings = true;
    bool restore_powershell_profile = true;
    bool restore_vscode_settings = true;

    static constexpr std::string_view record_name = "RestoreConfig";
    static constexpr auto fields() {
        using namespace record;
        using R = RestoreConfig;
        // The first five keys are required, so a file missing any of them fails to read even
        // though the members have initialisers. The last three fall back to true when absent.
        return std::tuple{required("package_managers", &R::package_managers),
                          required("restore_user_environment", &R::restore_user_environment),
                          required("restore_path", &R::restore_path),
                          required("restore_vscode_extensions", &R::restore_vscode_extensions),
                          required("restore_git_config", &R::restore_git_config),
                          defaulted("restore_terminal_settings", &R::restore_terminal_settings),
                          defaulted("restore_powershell_profile", &R::restore_powershell_profile),
                          defaulted("restore_vscode_settings", &R::restore_vscode_settings)};
    }
    friend bool operator==(const RestoreConfig&, const RestoreConfig&) = default;
};

struct SyncConfig {
    // The initialiser only matters for records built in code, because reading requires the branch
    // key.
    std::string branch = "main";
    std::optional<std::string> remote;

    static constexpr std::string_view record_name = "SyncConfig";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("branch", &SyncConfig::branch), optional("remote", &SyncConfig::remote)};
    }
    friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};

struct GitHubConfig {
    std::optional<std::string> repository_url;
    std::string branch = "main";
    std::optional<std::string> token_key;

    static constexpr std::string_view record_name = "GitHubConfig";
    static constexpr auto fields() {
        using namespace record;
        using R = GitHubConfig;
        // branch is required here too, while repository_url and token_key may be absent or null.
        return std::tuple{optional("repository_url", &R::repository_url), required("branch", &R::branch),
                          optional("token_key", &R::token_key)};
    }
    friend bool operator==(const GitHubConfig&, const GitHubConfig&) = default;
};

struct PlatformConfig {
    std::optional<std::string> url;
    std::optional<std::string> token_key;
    // Defaulted, so a file without this key reads as false.
    bool upload_on_snapshot = false;

    // Both the address and the credential's key are set. Whether the
    // credential store really holds a token only an upload finds out.
    bool connected() const { return url.has_value() && token_key.has_value(); }

    static constexpr std::string_view record_name = "PlatformConfig";
    static constexpr auto fields() {
        using namespace record;
        using R = PlatformConfig;
        return std::tuple{optional("url", &R::url), optional("token_key", &R::token_key),
                          defaulted("upload_on_snapshot", &R::upload_on_snapshot)};
    }
    friend bool operator==(const PlatformConfig&, const PlatformConfig&) = default;
};

struct VelkConfig {
    // Absent or null in the file reads as none.
    std::optional<std::string> storage_dir;
    SnapshotConfig snapshot;
    RestoreConfig restore;
    SyncConfig sync;
    GitHubConfig github;
    PlatformConfig platform;

    // The configuration a first run writes ("default" is a keyword here).
    static VelkConfig defaults();
    // The written form: block style, every key, null for absent values.
    std::string to_yaml() const;
    // Reads config.yaml's text; fails with the reader's message.
    static VelkConfig from_yaml(std::string_view text);

    static constexpr std::string_view record_name = "VelkConfig";
    static constexpr auto fields() {
        using namespace record;
        using R = VelkConfig;
        // Every section except platform must appear as a key. platform is defaulted, so a file
        // without it reads with url and token_key both none, and connected() is false.
        return std::tuple{optional("storage_dir", &R::storage_dir), required("snapshot", &R::snapshot),
                          required("restore", &R::restore),         required("sync", &R::sync),
                          required("github", &R::github),           defaulted("platform", &R::platform)};
    }
    friend bool operator==(const VelkConfig&, const VelkConfig&) = default;
};

}  // namespace velk
