#include "services/sync_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "integrations/git_cli.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/error.hpp"
#include "utils/time.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "utils/fs.hpp"

namespace velk::sync_service {
namespace {

using Args = std::vector<std::string>;

std::string locate_git() {
    auto git = git_cli::resolve_git();
    if (!git) throw MissingCommand("git");
    return *git;
}

// The folder as git's -C argument; text that is not UTF-8 is replaced.
std::string dir_text(const std::filesystem::path& dir) { return utf8::decode_lossy(platform::to_utf8(dir)); }

bool has_origin(const std::string& git, const std::string& dir) {
    const std::string listing = process::run_command(git, {"-C", dir, "remote"}).stdout_text;
    std::size_t start = 0;
    while (start <= listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string_view line(listing.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line == "origin") return true;
        start = end + 1;
    }
    return false;
}

void point_origin(const std::string& git, const std::string& dir, const std::string& url) {
    const char* verb = has_origin(git, dir) ? "set-url" : "add";
    process::run_checked(git, {"-C", dir, "remote", verb, "origin", url});
}

void set_branch(const std::string& git, const std::string& dir, const std::string& branch) {
    process::run_checked(git, {"-C", dir, "branch", "-M", branch});
}

std::optional<std::string> resolve_ref(const std::string& git, const std::string& dir, const std::string& ref) {
    auto out = process::run_command(git, {"-C", dir, "rev-parse", "--verify", "--quiet", ref});
    if (out.code != 0) return std::nullopt;
    return out.stdout_text;
}

// A clean tree can still hold a commit that never reached origin (its push
// failed before); that one is sent rather than reported as nothing to send.
bool has_unpushed_commit(const std::string& git, const std::string& dir, const std::string& branch) {
    const auto head = resolve_ref(git, dir, "HEAD");
    if (!head) return false;
    return resolve_ref(git, dir, "refs/remotes/origin/" + branch) != head;
}

std::optional<std::string> token_for_creation(const SyncOptions& options) {
    if (options.github_token) return options.github_token;
    auto env = platform::get_env("GITHUB_TOKEN");
    if (env && !utf8::is_valid(*env)) return std::nullopt;
    return env;
}

// velk's lock and what an interrupted capture or import leaves behind are
// no part of the vault. They are kept out through the repository's own
// exclude file, which is never committed, rather than a tracked ignore
// file; a file that is tracked already stays tracked.
constexpr std::string_view k_excluded[] = {"/.history.lock", "/temp/", "*.tmp-*"};

void exclude_leftovers(const std::filesystem::path& dir) {
    std::error_code ec;
    // A ".git" file points elsewhere (a worktree, a submodule): not ours to change.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir / ".git", ec))) return;
    const std::filesystem::path exclude = dir / ".git" / "info" / "exclude";
    std::string text = fs::exists(exclude) ? fs::read_file(exclude) : std::string();
    std::vector<std::string_view> present;
    text::for_each_line(text, [&](std::string_view line) {
        // git ignores blanks at the end of a pattern, not at its start.
        while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
        present.push_back(line);
    });
    std::string missing;
    for (std::string_view pattern : k_excluded) {
        if (std::find(present.begin(), present.end(), pattern) == present.end()) {
            missing += pattern;
            missing += '\n';
        }
    }
    if (missing.empty()) return;
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    fs::write_file(exclude, text + missing);
}

}  // namespace

void ensure_repo(const std::optional<std::string>& remote, const std::filesystem::path& dir,
                 const std::string& branch) {
    const std::string git = locate_git();
    const std::string dir_arg = dir_text(dir);
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir / ".git", ignored))) {
        process::run_checked(git, {"init", dir_arg});
    }
    exclude_leftovers(dir);
    set_branch(git, dir_arg, branch);
    if (remote) point_origin(git, dir_arg, *remote);
}

std::string default_commit_message(UtcTime now) {
    return "Velk snapshot " + time::format_utc(now, "%Y-%m-%d %H:%M:%S UTC");
}

SyncOutcome sync(const SyncOptions& options) {
    const std::string git = locate_git();
    ensure_repo(options.remote, options.dir, options.branch);
    const std::string dir = dir_text(options.dir);

    std::optional<std::string> remote = options.remote;
    if (options.create_private_repo) {
        const auto token = token_for_creation(options);
        if (!token) throw Error("--create-private-repo requires --github-token or GITHUB_TOKEN");
        if (!options.github_repo) throw Error("--create-private-repo requires --github-repo");
        remote = github::create_private_repo(*token, *options.github_repo, options.github_api);
    }
    if (remote) point_origin(git, dir, *remote);

    process::run_checked(git, {"-C", dir, "add", "."});
    const std::string status = process::run_command(git, {"-C", dir, "status", "--porcelain"}).stdout_text;
    if (utf8::trim(status).empty()) {
        if (!has_unpushed_commit(git, dir, options.branch)) return SyncOutcome::nothing_to_send;
    } else {
        const std::string message = options.message.value_or(
            default_commit_message(time::now()));
        process::run_checked(git, {"-C", dir, "commit", "-m", message});
    }
    set_branch(git, dir, options.branch);
    if (!has_origin(git, dir)) {
        throw Error("no GitHub remote configured — run `velk config github` first (snapshot is committed locally)");
    }
    process::run_checked(git, {"-C", dir, "push", "-u", "origin", options.branch});
    return SyncOutcome::pushed;
}

}  // namespace velk::sync_service
