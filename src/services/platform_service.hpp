#pragma once
// The machine's connection to the hosted platform: the device-code login,
// the session every authenticated call starts from, uploads of the vault's
// snapshots and fetching a platform snapshot back. Prints nothing: what the
// user sees comes through the hooks the command handlers pass in.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "integrations/hosted_platform.hpp"
#include "model/config.hpp"
#include "model/snapshot.hpp"

namespace velk::platform_service {

inline constexpr std::string_view k_log_target = "velk::services::platform_service";

struct PlatformSession {
    std::string url;  // as stored
    std::string token;
};

struct LoginOutcome {
    std::string url;  // normalised, as stored
    std::optional<std::string> email;
};

struct HistoryUploadSummary {
    std::uint64_t uploaded = 0;
    std::uint64_t failed = 0;
    std::uint64_t total = 0;
};

struct RemoteSnapshotParts {
    PackageSnapshot packages;
    EnvironmentSnapshot environment;
    VsCodeExtensionsSnapshot vscode;
    GitConfigSnapshot git;
};

// The waits of the login, replaceable so tests run in virtual time.
struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
    static Clock system();
};

// What the login shows while it runs; every hook may be empty.
struct LoginHooks {
    std::function<void(const platform::DeviceCodeResponse&)> show_code;
    std::function<void()> start_waiting;
    std::function<void()> stop_waiting;  // on every way out of the wait
    std::function<void(const std::string& url)> open_browser;  // failures are the hook's own
    Clock clock = Clock::system();
};

// The progress of a history upload.
struct UploadProgress {
    std::function<void(std::uint64_t total)> start;
    std::function<void()> advance;
    std::function<void()> finish;
};

// "velk-platform:" + the URL trimmed and ASCII-lower-cased.
std::string platform_token_key(const std::string& url);

// URL and token of the connected platform; the token key must be the one
// for the stored URL, so a token never travels to another address.
PlatformSession resolve_session(const VelkConfig& config);

LoginOutcome login(const std::filesystem::path& velk_dir, const std::string& url,
                   const std::optional<std::string>& label, bool open_browser, const LoginHooks& hooks);

// Stores the token first; config.yaml changes only once it is stored.
void store_login(const std::filesystem::path& velk_dir, const std::string& url, const std::string& token);

void set_auto_upload(const std::filesystem::path& velk_dir, bool enabled);

platform::Identity whoami(const VelkConfig& config);

// Deletes the token (failures ignored) and clears the URL and key;
// upload_on_snapshot stays as it was.
void logout(const std::filesystem::path& velk_dir);

// The upload body of one snapshot folder: keys sorted at every depth, the
// environment's secrets redacted.
nlohmann::json build_ingest_payload(const std::filesystem::path& folder,
                                    const std::optional<nlohmann::json>& profiles);

// The summary of the workspace profiles; none while there are none.
std::optional<nlohmann::json> profiles_summary(const std::filesystem::path& velk_dir);

// Uploads the vault root's snapshot; the platform's id for it, if it names one.
std::optional<std::string> push(const VelkConfig& config, const std::filesystem::path& velk_dir);

// Uploads every folder under "history", one at a time; per-folder failures
// are counted and logged, not thrown.
HistoryUploadSummary upload_history(const VelkConfig& config, const std::filesystem::path& velk_dir,
                                    const UploadProgress& progress = {});

RemoteSnapshotParts pull_snapshot(const VelkConfig& config, const std::string& id);

// The four documents of a platform snapshot; fails naming the first one that
// is missing or does not read.
RemoteSnapshotParts snapshot_parts(const nlohmann::json& snapshot);

}  // namespace velk::platform_service
