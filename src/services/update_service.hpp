#pragma once
// Self-update: which repository's releases are looked at, and how a
// release's version compares with the running one.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "integrations/github.hpp"

namespace velk::update_service {

// Where releases come from unless VELK_RELEASE_REPO names another "owner/name".
inline constexpr std::string_view k_default_release_repo_url = "https://github.com/velk-dev/velk";

struct ReleaseRepository {
    std::string owner;
    std::string name;
    friend bool operator==(const ReleaseRepository&, const ReleaseRepository&) = default;
};

// VELK_RELEASE_REPO trimmed of blanks and of "/" at both ends when it still
// holds a "/" (the name keeps any further "/"), else the default.
ReleaseRepository release_repository();

// Owner and name from a GitHub web address; the default's parser.
ReleaseRepository parse_repository_url(std::string_view url);

// Without one leading lower-case "v".
std::string_view strip_version_prefix(std::string_view version);

// The parts between "." and "-", each an unsigned decimal; a part that is not
// one (empty, letters, too large, blanks) counts as 0.
std::vector<std::uint64_t> parse_release_version(std::string_view version);

// Whether `release` is newer than `current`, the shorter list padded with zeros.
bool is_newer(std::string_view release, std::string_view current);

struct UpToDate {
    std::string current;
    std::string tag;
};
struct Available {
    std::string current;
    std::string release;
};
struct Staged {
    std::string current;
    std::string release;
};
using UpdateOutcome = std::variant<UpToDate, Available, Staged>;

// The worker that swaps the executable once this process has ended, putting
// the old one back when the swap fails.
extern const std::string_view k_worker_script;

// Compares the latest release with the running version and, unless only
// checking, downloads velk.exe (checked against velk.exe.sha256 before
// anything is written) and starts the worker without waiting for it.
UpdateOutcome self_update(bool check, std::string_view api_base = github::k_api_base);

}  // namespace velk::update_service
