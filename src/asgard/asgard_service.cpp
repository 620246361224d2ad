/*
 * Binds, unbinds and removes profiles, keeping the saved state in step with each change.
 * Activation loads the profile, records the binding and saves the state before anything is
 * launched; it then opens the VS Code workspace, the startup apps and the URLs, each through
 * try_start so one failure is recorded without stopping the rest. Launch plans and the set of
 * windows open beforehand are gathered first and handed to the window phase, which runs only when
 * some app needs placing. Each operation loads the state, changes it once and saves it.
 */
#include "asgard/asgard_service.hpp"

#include <fmt/format.h>

#include "asgard/launcher.hpp"
#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/platform.hpp"
#include "integrations/launch.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"

namespace velk::asgard {
namespace {

// Runs one launch; a failure becomes a report entry under `label`.
template <class F>
void try_start(ActivationReport& report, const std::string& label, F&& start) {
    // Only std::exception is caught; the label is added to `started` only after start() returns.
    try {
        start();
        report.started.push_back(label);
    } catch (const std::exception& error) {
        report.failed.push_back({label, report_text(error)});
    }
}

}  // namespace

ActivationReport activate_profile(const std::filesystem::path& velk_dir, const std::string& name,
                                  WindowSystem& windows, PhaseHost& host) {
    const auto root = store::root_dir(velk_dir);
    Profile profile;
    // A profile that cannot be loaded ends activation with the first line of its error and a hint.
    try {
        profile = store::load_profile(root, name);
    } catch (const std::exception& error) {
        throw Error(fmt::format("{}. Run `velk activate asgard` to create one.", report_text(error)));
    }
    // Saved before any launch, so the binding holds even when every launch below fails.
    AsgardState state = store::load_state(root);
    state.bind(profile.name, time::now());
    store::save_state(root, state);

    ActivationReport report;
    report.profile = profile.name;
    std::vector<LaunchPlan> plans;
    // Plans for every startup app, computed before launching, for the window phase.
    for (const auto& app : profile.startup_apps) plans.push_back(launch_target(app));
    // Handles of the windows already open before anything is started, passed on to the window
    // phase.
    std::set<WindowHandle> before;
    for (const auto& window : windows.windows()) before.insert(window.handle);

    if (profile.vscode_workspace) {
        const std::string& workspace = *profile.vscode_workspace;
        // The workspace is opened through the "code" command with no variables added; the
        // profile's env goes only to the startup apps.
        const StartupApp code{.name = "vscode", .command = "code", .args = {workspace}};
        try_start(report, "vscode: " + workspace, [&] {
            with_context(fmt::format("failed to open VS Code workspace `{}`", workspace),
                         [&] { launch_app(code, {}); });
        });
    }
    // One slot per startup app, by index; a slot stays empty when the launch failed or its plan
    // yields no process id.
    std::vector<std::optional<std::uint32_t>> pids(profile.startup_apps.size());
    for (std::size_t i = 0; i < profile.startup_apps.size(); ++i) {
        const auto& app = profile.startup_apps[i];
        try_start(report, "app: " + app.name, [&] { pids[i] = launch_app(app, profile.env); });
    }
    for (const auto& entry : profile.browser_urls) {
        try_start(report, fmt::format("url: {} ({})", entry.name, entry.url), [&] {
            with_context(fmt::format("failed to open URL `{}`", entry.url),
                         [&] { launch::spawn_command("cmd.exe", {"/C", "start", "", entry.url}, {}); });
        });
    }
    // The window phase is skipped when no startup app calls for placement.
    if (!layout_app_indices(profile.startup_apps, plans).empty()) {
        run_window_phase(windows, host, profile.startup_apps, plans, pids, before, report);
    }
    return report;
}

std::optional<std::string> deactivate_profile(const std::filesystem::path& velk_dir) {
    const auto root = store::root_dir(velk_dir);
    AsgardState state = store::load_state(root);
    // unbind hands back the name that was bound; the state is saved even when it was none.
    auto was = state.unbind();
    store::save_state(root, state);
    return was;
}

void delete_profile(const std::filesystem::path& velk_dir, const std::string& name) {
    const auto root = store::root_dir(velk_dir);
    const auto folder = root / platform::from_utf8(name);
    // "not found" when the store has no such profile or its folder is absent.
    if (!store::profile_exists(root, name) || !fs::exists(folder)) {
        throw Error(fmt::format("profile `{}` not found", name));
    }
    // A failed removal throws here, before the state is loaded, so the saved state keeps the
    // profile.
    with_context(fmt::format("failed to remove {}", fs::display(folder)), [&] { vault_fs::remove_tree(folder); });
    AsgardState state = store::load_state(root);
    state.forget(name);
    store::save_state(root, state);
}

}  // namespace velk::asgard
