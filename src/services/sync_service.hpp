#pragma once
// The GitHub backup: the velk directory kept as a git repository and pushed
// to "origin". Every git call is an argument vector for the git that
// resolve_git finds; no token is ever given to git or written into a URL, the
// push relies on git's own credentials. Prints nothing: the caller reports
// the outcome.

#include <filesystem>
#include <optional>
#include <string>

#include "integrations/github.hpp"
#include "utils/time.hpp"

namespace velk::sync_service {

struct SyncOptions {
    std::optional<std::string> remote;
    std::optional<std::string> github_repo;
    std::optional<std::string> github_token;
    std::optional<std::string> message;
    std::filesystem::path dir;
    std::string branch;
    bool create_private_repo = false;
    std::string github_api = std::string(github::k_api_base);
};

enum class SyncOutcome {
    nothing_to_send,
    pushed,
};

// Makes `dir` a repository on `branch`, with "origin" at `remote` when given,
// whose own exclude file (.git/info/exclude, when .git is a folder) keeps
// velk's lock and crash leftovers out of every commit.
void ensure_repo(const std::optional<std::string>& remote, const std::filesystem::path& dir,
                 const std::string& branch);

SyncOutcome sync(const SyncOptions& options);

// "Velk snapshot 2025-01-31 08:05:09 UTC" for that moment.
std::string default_commit_message(UtcTime now);

}  // namespace velk::sync_service
