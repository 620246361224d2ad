/*
 * Connects the machine to the hosted platform through a device-code login, then uses the stored
 * URL and token key for every authenticated call. login asks the platform for a code and shows it
 * through the hooks. It then polls until the code is approved and hands the token to store_login.
 * resolve_session is the gate of whoami, push, upload_history and pull_snapshot: it refuses unless
 * the configured key equals the one derived from the configured URL. Uploads build one JSON
 * payload per snapshot folder, with the environment's secrets redacted and an optional profiles
 * summary; pulls split a fetched snapshot back into its four typed parts.
 */
#include "services/platform_service.hpp"

#include <fmt/format.h>

#include <thread>

#include "asgard/store.hpp"
#include "base/text.hpp"
#include "integrations/token_store.hpp"
#include "base/error.hpp"
#include "model/record_json.hpp"
#include "services/config_service.hpp"
#include "services/redact.hpp"
#include "services/storage.hpp"
#include "utils/fs.hpp"
#include "utils/log.hpp"
#include "utils/time.hpp"
#include "base/utf8.hpp"

namespace velk::platform_service {
namespace stdfs = std::filesystem;
namespace {

bool is_web_address(std::string_view url) {
    return text::starts_with_ignoring_ascii_case(url, "https://") || text::starts_with_ignoring_ascii_case(url, "http://");
}

// Replaces a value in place when the variable's name is sensitive or the value itself looks like a
// secret; the names all stay, so the payload still shows which variables exist.
void redact_variables(std::vector<EnvironmentVariable>& variables) {
    for (auto& variable : variables) {
        if (redact::is_sensitive_name(variable.name) || redact::looks_like_secret(variable.value)) {
            variable.value = std::string(redact::REDACTED);
        }
    }
}

// The folders directly under "history", in the order the listing yields them.
std::vector<stdfs::path> history_folders(const stdfs::path& velk_dir) {
    const stdfs::path history = velk_dir / "history";
    std::error_code ec;
    // A missing history folder means there is no history: an empty list, not an error.
    if (!stdfs::exists(stdfs::symlink_status(history, ec))) return {};
    std::vector<stdfs::path> folders;
    stdfs::directory_iterator it(history, ec);
    if (ec) throw_io(ec);
    // increment(ec) reports through ec instead of throwing; the check at the top of the body
    // catches a failed step that leaves the loop running, and the check after the loop catches one
    // that ends it.
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) throw_io(ec);
        std::error_code type_error;
        const auto status = it->symlink_status(type_error);
        // An entry whose type cannot be read is skipped rather than failing the listing;
        // symlink_status does not follow links, so a link to a folder is not taken as a snapshot
        // folder.
        if (type_error) continue;
        if (stdfs::is_directory(status)) folders.push_back(it->path());
    }
    if (ec) throw_io(ec);
    return folders;
}

// Only the exception's own message, as used in the per-folder upload warnings.
std::string outermost(const std::exception& e) { return e.what(); }

// Reads one named member of a fetched snapshot as T. A non-object snapshot or a missing member
// fails naming the member; a member of the wrong shape fails with the converter's error under a
// context that names it.
template <class T>
T read_member(const nlohmann::json& snapshot, const char* name) {
    if (!snapshot.is_object() || !snapshot.contains(name)) {
        throw Error(fmt::format("platform snapshot is missing `{}`", name));
    }
    return with_context(fmt::format("platform snapshot `{}` has an unexpected shape", name),
                        [&] { return record::from_value<T>(snapshot.at(name)); });
}

}  // namespace

// Real time for the login: steady_clock is monotonic, so a change of the wall clock cannot shorten
// or stretch the wait.
Clock Clock::system() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); }};
}

// URLs that differ only in surrounding blanks or ASCII case share one key; login passes its URL
// with trailing slashes already stripped.
std::string platform_token_key(const std::string& url) {
    return "velk-platform:" + text::ascii_lower(utf8::trim(url));
}

// Checks run in order: a URL, a key, then a key equal to the one derived from the URL. A config
// whose URL was edited without logging in again fails the third check before any token is loaded.
PlatformSession resolve_session(const VelkConfig& config) {
    const auto& platform = config.platform;
    if (!platform.url) throw Error("not connected to a platform — run `velk login` first");
    if (!platform.token_key) throw Error("no platform token configured — run `velk login` first");
    if (*platform.token_key != platform_token_key(*platform.url)) {
        throw Error("platform token key does not match the platform URL — run `velk login` again");
    }
    return {*platform.url, token_store::load_token(*platform.token_key)};
}

LoginOutcome login(const stdfs::path& velk_dir, const std::string& url, const std::optional<std::string>& label,
                   bool open_browser, const LoginHooks& hooks) {
    std::string_view trimmed = utf8::trim(url);
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const std::string base(trimmed);
    if (base.empty()) throw Error("a platform URL is required");

    const auto client = platform::http_client(base);
    const auto code = platform::request_device_code(client, label);
    if (hooks.show_code) hooks.show_code(code);
    // Only a web address goes to the browser; anything else stays on screen.
    if (open_browser && hooks.open_browser && is_web_address(code.verification_uri_complete)) {
        hooks.open_browser(code.verification_uri_complete);
    }

    // start_waiting is always paired with stop_waiting: the catch calls it before rethrowing any
    // failure, and the line after the try calls it on approval.
    if (hooks.start_waiting) hooks.start_waiting();
    platform::TokenSuccess token;
    try {
        // Both counts come from the platform: kept as seconds and compared
        // or converted without wrapping, so no value polls early or expires
        // early.
        const auto start = hooks.clock.now();
        // A platform that sends 0 for either count still gets a one-second expiry and interval, so
        // the loop neither spins without sleeping nor expires at once.
        const std::uint64_t expiry = std::max<std::uint64_t>(code.expires_in, 1);
        std::uint64_t interval = std::max<std::uint64_t>(code.interval, 1);
        for (bool approved = false; !approved;) {
            // Each round sleeps before it polls, so the first poll comes one interval after
            // polling starts; expiry is checked after the sleep and before the poll. Example:
            // interval 5 and expires_in 12 give polls at 5 s and 10 s, then at 15 s the time-out
            // error, with no third poll.
            hooks.clock.sleep(time::saturating_seconds(interval));
            if (time::has_reached(hooks.clock.now() - start, expiry)) {
                throw Error("login timed out — the code expired before approval. Run `velk login` again.");
            }
            auto outcome = platform::poll_device_token(client, code.device_code);
            if (std::holds_alternative<platform::SlowDown>(outcome)) {
                // A slow-down answer widens the interval for every later poll, adding without
                // wrapping: 5 becomes 10, then 15.
                interval = time::saturating_add(interval, 5);
            } else if (std::holds_alternative<platform::Denied>(outcome)) {
                throw Error("login was denied in the browser.");
            } else if (std::holds_alternative<platform::Expired>(outcome)) {
                throw Error("login timed out — the code expired. Run `velk login` again.");
            } else if (auto* success = std::get_if<platform::Approved>(&outcome)) {
                token = std::move(success->token);
                approved = true;
            }
        }
    } catch (...) {
        if (hooks.stop_waiting) hooks.stop_waiting();
        throw;
    }
    if (hooks.stop_waiting) hooks.stop_waiting();

    // The token is stored only once the wait is over, under the normalised base. The returned
    // email is empty when the platform names no account.
    store_login(velk_dir, base, token.access_token);
    return {base, token.account ? token.account->email : std::nullopt};
}

void store_login(const stdfs::path& velk_dir, const std::string& url, const std::string& token) {
    // The key is derived from the same URL that goes into the config, which is what lets
    // resolve_session accept the pair later.
    const std::string key = platform_token_key(url);
    token_store::store_token(key, token);
    VelkConfig config = config_service::load(velk_dir);
    config.platform.url = url;
    config.platform.token_key = key;
    config_service::save(velk_dir, config);
}

// Loads the config, sets one flag and saves it; the connection settings are kept as they are.
void set_auto_upload(const stdfs::path& velk_dir, bool enabled) {
    VelkConfig config = config_service::load(velk_dir);
    config.platform.upload_on_snapshot = enabled;
    config_service::save(velk_dir, config);
}

platform::Identity whoami(const VelkConfig& config) {
    // Fails before any request when there is no valid session.
    const auto session = resolve_session(config);
    return platform::me(platform::http_client(session.url), session.token);
}

void logout(const stdfs::path& velk_dir) {
    VelkConfig config = config_service::load(velk_dir);
    // Without a key there is nothing to delete; the URL and key are still cleared and the config
    // is saved.
    if (config.platform.token_key) {
        try {
            token_store::delete_token(*config.platform.token_key);
        } catch (const std::exception&) {
            // Forgetting the connection must not depend on the store.
        }
    }
    config.platform.url.reset();
    config.platform.token_key.reset();
    config_service::save(velk_dir, config);
}

nlohmann::json build_ingest_payload(const stdfs::path& folder, const std::optional<nlohmann::json>& profiles) {
    // Each loader reads one document from the folder, and any failure throws out of this function,
    // so a folder's payload is built whole or not at all. Redaction changes only the loaded
    // copies; nothing is written back to the folder.
    const auto machine = storage::load_machine(folder);
    auto environment = storage::load_env(folder);
    redact_variables(environment.user_variables);
    redact_variables(environment.machine_variables);
    if (environment.powershell_profile) {
        // The hash stays that of the text on disk.
        environment.powershell_profile->content = redact::redact_secrets(environment.powershell_profile->content);
    }
    const auto packages = storage::load_packages(folder);
    const auto vscode = storage::load_vscode(folder);
    const auto git = storage::load_git_config(folder);
    const auto lock = storage::load_lock(folder);

    // nlohmann::json keeps object keys sorted, at every depth.
    nlohmann::json payload = {
        {"environment", record::to_value(environment)}, {"git", record::to_value(git)},
        {"lock", record::to_value(lock)},               {"machine", record::to_value(machine)},
        {"packages", record::to_value(packages)},       {"vscode", record::to_value(vscode)},
    };
    // The "profiles" key is present only when a summary exists.
    if (profiles) payload["profiles"] = *profiles;
    return payload;
}

std::optional<nlohmann::json> profiles_summary(const stdfs::path& velk_dir) {
    // A summary is a courtesy to the dashboard: whatever cannot be read is
    // left out rather than holding up the upload.
    const stdfs::path root = asgard::store::root_dir(velk_dir);
    std::vector<std::string> names;
    try {
        names = asgard::store::list_profiles(root);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    nlohmann::json profiles = nlohmann::json::array();
    for (const auto& name : names) {
        asgard::Profile profile;
        try {
            // A profile that does not load is left out; the rest still count.
            profile = asgard::store::load_profile(root, name);
        } catch (const std::exception&) {
            continue;
        }
        nlohmann::json app_names = nlohmann::json::array();
        // Of the startup apps only their names are sent, beside counts of apps and browser URLs
        // and whether a VS Code workspace is set.
        for (const auto& app : profile.startup_apps) app_names.push_back(app.name);
        profiles.push_back({{"name", profile.name},
                            {"description", profile.description},
                            {"startup_app_count", profile.startup_apps.size()},
                            {"browser_url_count", profile.browser_urls.size()},
                            {"has_vscode", profile.vscode_workspace.has_value()},
                            {"app_names", std::move(app_names)}});
    }
    // When no profile loaded, because none was listed or every one failed, there is no summary,
    // and the state is never read.
    if (profiles.empty()) return std::nullopt;
    asgard::AsgardState state;
    try {
        state = asgard::store::load_state(root);
    } catch (const std::exception&) {
        // An unreadable state becomes a default-constructed one, so the profiles still go out.
        state = {};
    }
    return nlohmann::json{{"profiles", std::move(profiles)},
                          {"active_profile", record::to_value(state.active_profile)},
                          {"activated_at", record::to_value(state.activated_at)}};
}

std::optional<std::string> push(const VelkConfig& config, const stdfs::path& velk_dir) {
    const auto session = resolve_session(config);
    // The profiles summary is built before the payload; both are read from the same velk
    // directory.
    const auto profiles = profiles_summary(velk_dir);
    // Any failure to build the payload, such as a missing snapshot, is reported under the hint to
    // run velk snapshot.
    const auto payload = with_context("no local snapshot to upload — run `velk snapshot` first",
                                      [&] { return build_ingest_payload(velk_dir, profiles); });
    const auto client = platform::http_client(session.url);
    return platform::ingest(client, session.token, payload);
}

HistoryUploadSummary upload_history(const VelkConfig& config, const stdfs::path& velk_dir,
                                    const UploadProgress& progress) {
    const auto session = resolve_session(config);
    const auto client = platform::http_client(session.url);
    // A failure to list the history is thrown before progress starts; after that, no per-folder
    // failure escapes.
    const auto folders = history_folders(velk_dir);
    HistoryUploadSummary summary;
    summary.total = folders.size();
    if (progress.start) progress.start(summary.total);
    // One summary is computed once and attached to every folder's payload, so it describes the
    // profiles as they are now, not as they were at each snapshot.
    const auto profiles = profiles_summary(velk_dir);
    // Every folder adds exactly one to either uploaded or failed, so after the loop uploaded +
    // failed == total, and advance runs once per folder whatever happened.
    for (const auto& folder : folders) {
        std::optional<nlohmann::json> payload;
        try {
            payload = build_ingest_payload(folder, profiles);
        } catch (const std::exception& e) {
            ++summary.failed;
            log::warn(k_log_target,
                      fmt::format("skipping unreadable snapshot {}: {}", fs::display(folder), outermost(e)));
        }
        if (payload) {
            try {
                platform::ingest(client, session.token, *payload);
                ++summary.uploaded;
            } catch (const std::exception& e) {
                ++summary.failed;
                log::warn(k_log_target, fmt::format("failed to upload {}: {}", fs::display(folder), outermost(e)));
            }
        }
        if (progress.advance) progress.advance();
    }
    if (progress.finish) progress.finish();
    return summary;
}

RemoteSnapshotParts pull_snapshot(const VelkConfig& config, const std::string& id) {
    const auto session = resolve_session(config);
    const auto client = platform::http_client(session.url);
    // Fetches by id and splits the returned snapshot document; the other fields of the fetch
    // result are not kept.
    return snapshot_parts(platform::fetch_snapshot(client, session.token, id).snapshot);
}

// Members are read in a fixed order, packages, environment, vscode, then git, so when several are
// bad the error names the earliest of these.
RemoteSnapshotParts snapshot_parts(const nlohmann::json& snapshot) {
    RemoteSnapshotParts parts;
    parts.packages = read_member<PackageSnapshot>(snapshot, "packages");
    parts.environment = read_member<EnvironmentSnapshot>(snapshot, "environment");
    parts.vscode = read_member<VsCodeExtensionsSnapshot>(snapshot, "vscode");
    parts.git = read_member<GitConfigSnapshot>(snapshot, "git");
    return parts;
}

}  // namespace velk::platform_service
