/*
 * Checks GitHub for a newer velk release. Unless it is only checking, it downloads velk.exe,
 * verifies it against the release's .sha256 asset and stages it for replacement. The repository
 * comes from VELK_RELEASE_REPO in owner/name form, or else from the built-in URL. Versions are
 * compared number by number. The running executable is not replaced in place: self_update writes
 * the new binary and a PowerShell worker to the temp folder and starts the worker detached, and
 * the swap happens after this process exits.
 */
#include "services/update_service.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "base/process.hpp"
#include "model/version.hpp"
#include "utils/checksum.hpp"
#include "utils/fs.hpp"
#include "utils/uuid.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"

namespace velk::update_service {
namespace {

// Strips every leading and trailing '/', so "/owner/name/" becomes "owner/name".
std::string_view trim_slashes(std::string_view text) {
    while (text.starts_with('/')) text.remove_prefix(1);
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

}  // namespace

ReleaseRepository parse_repository_url(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    std::string_view rest;
    if (url.starts_with("https://github.com/")) {
        rest = url.substr(std::string_view("https://github.com/").size());
    } else if (url.starts_with("http://github.com/")) {
        rest = url.substr(std::string_view("http://github.com/").size());
    } else {
        throw Error("failed to parse GitHub repository URL for updater");
    }
    const auto slash = rest.find('/');
    const std::string_view owner = rest.substr(0, slash);
    if (owner.empty()) throw Error("missing repository owner in updater repository URL");
    std::string_view name = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    name = name.substr(0, name.find('/'));
    if (name.empty()) throw Error("missing repository name in updater repository URL");
    return {std::string(owner), std::string(name)};
}

ReleaseRepository release_repository() {
    const auto value = platform::get_env("VELK_RELEASE_REPO");
    if (value && utf8::is_valid(*value)) {
        const std::string_view pair = trim_slashes(utf8::trim(*value));
        const auto slash = pair.find('/');
        if (slash != std::string_view::npos) {
            // Only the first slash splits, so "a/b/c" gives owner "a" and name "b/c"; a value with
            // no slash, or one that is not UTF-8, falls back to the default URL.
            return {std::string(pair.substr(0, slash)), std::string(pair.substr(slash + 1))};
        }
    }
    return parse_repository_url(k_default_release_repo_url);
}

std::string_view strip_version_prefix(std::string_view version) {
    // Only a single lowercase 'v' is removed; "V1.2" keeps it, and its first part then parses as
    // 0.
    if (version.starts_with('v')) version.remove_prefix(1);
    return version;
}

std::vector<std::uint64_t> parse_release_version(std::string_view version) {
    version = strip_version_prefix(version);
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = version.find_first_of(".-", start);
        const std::string_view part = version.substr(start, end == std::string_view::npos ? end : end - start);
        std::uint64_t number = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        // Parts are split at both '.' and '-', and a part that is not all digits counts as 0:
        // "v1.2.3-beta" gives 1,2,3,0 and "1..2" gives 1,0,2.
        parts.push_back(ec == std::errc() && ptr == part.data() + part.size() && !part.empty() ? number : 0);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool is_newer(std::string_view release, std::string_view current) {
    auto a = parse_release_version(release);
    auto b = parse_release_version(current);
    const std::size_t length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    // Zero padding makes "1.2" equal to "1.2.0", and the vectors then compare lexicographically,
    // so "1.10" is newer than "1.9". A suffix adds a 0 part, so "1.2.0-rc" equals "1.2.0" and is
    // not newer.
    return a > b;
}

// The worker polls every 250 ms until the old process is gone, then moves the current executable
// to BackupPath and moves the download into place. If that move throws, it restores the backup;
// otherwise it removes the backup, and in both cases it deletes the script. -LiteralPath keeps
// wildcard characters in paths from being expanded.
const std::string_view k_worker_script =
    "param([int]$CurrentPid, [string]$SourcePath, [string]$TargetPath, [string]$BackupPath)\n"
    "$ErrorActionPreference = 'Stop'\n"
    "while (Get-Process -Id $CurrentPid -ErrorAction SilentlyContinue) { Start-Sleep -Milliseconds 250 }\n"
    "if (Test-Path -LiteralPath $BackupPath) { Remove-Item -LiteralPath $BackupPath -Force }\n"
    "if (Test-Path -LiteralPath $TargetPath) { Move-Item -LiteralPath $TargetPath -Destination $BackupPath -Force }\n"
    "try { Move-Item -LiteralPath $SourcePath -Destination $TargetPath -Force } catch { if (Test-Path -LiteralPath "
    "$BackupPath) { Move-Item -LiteralPath $BackupPath -Destination $TargetPath -Force }; throw }\n"
    "if (Test-Path -LiteralPath $BackupPath) { Remove-Item -LiteralPath $BackupPath -Force }\n"
    "Remove-Item -LiteralPath $MyInvocation.MyCommand.Path -Force\n";

namespace {

const github::GitHubReleaseAsset& find_asset(const github::GitHubRelease& release, std::string_view name) {
    for (const auto& asset : release.assets) {
        if (asset.name == name) return asset;
    }
    // Both assets are looked up before any download, so a release missing either one stops with
    // nothing fetched.
    throw Error(fmt::format("latest release does not contain {} asset", name));
}

// The checksum file's first word against the bytes, case ignored.
void verify_checksum(const std::string& bytes, const std::string& checksum_file) {
    const std::string_view text = utf8::trim(checksum_file);
    // Only the text before the first whitespace is compared, so a "<hash>  velk.exe" line works,
    // and uppercase hex matches after lowering.
    const std::string_view first = text.substr(0, text.find_first_of(" \t\r\n"));
    if (text::ascii_lower(first) != checksum::sha256_hex(bytes)) {
        throw Error("downloaded velk.exe does not match velk.exe.sha256");
    }
}

std::string path_text(const std::filesystem::path& path) { return utf8::decode_lossy(platform::to_utf8(path)); }

}  // namespace

UpdateOutcome self_update(bool check, std::string_view api_base) {
    const std::string current(k_version);
    const ReleaseRepository repository = release_repository();
    const github::GitHubRelease release = github::latest_release(repository.owner, repository.name, api_base);
    // A tag that is equal or older returns UpToDate with the tag as published, prefix included.
    if (!is_newer(release.tag_name, current)) return UpToDate{current, release.tag_name};
    const std::string version(strip_version_prefix(release.tag_name));
    // With check set, nothing is downloaded or written.
    if (check) return Available{current, version};

    const auto& exe_asset = find_asset(release, "velk.exe");
    const auto& sum_asset = find_asset(release, "velk.exe.sha256");
    // The whole executable is held in memory and verified before anything is written to disk.
    const std::string bytes = github::download_asset(exe_asset);
    verify_checksum(bytes, github::download_asset(sum_asset));

    const auto target = with_context("failed to resolve current executable path", platform::current_executable);
    const auto temp = std::filesystem::temp_directory_path();
    // Random names keep leftovers from an earlier attempt from colliding with this one.
    const auto source = temp / ("velk-update-" + uuid::new_v4().to_string() + ".exe");
    with_context(fmt::format("failed to create {}", path_text(source)), [&] { fs::write_file(source, bytes); });
    const auto script = temp / ("velk-updater-" + uuid::new_v4().to_string() + ".ps1");
    fs::write_file(script, k_worker_script);
    auto backup = target;
    // replace_extension turns "velk.exe" into "velk.old.exe" beside the target.
    backup.replace_extension("old.exe");

    // Found on PATH; the lookup never tries the current folder.
    with_context("failed to launch update worker process", [&] {
        // The worker receives this process's id so it can wait for the exit; Bypass lets the temp
        // script run whatever the execution policy is.
        process::start_detached("powershell", {"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", path_text(script),
                                               "-CurrentPid", std::to_string(platform::current_process_id()),
                                               "-SourcePath", path_text(source), "-TargetPath", path_text(target),
                                               "-BackupPath", path_text(backup)});
    });
    // Staged only means the worker was started; the file is replaced after this process exits.
    return Staged{current, version};
}

}  // namespace velk::update_service
