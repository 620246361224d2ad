#include "integrations/package_managers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <future>

#include "integrations/platform.hpp"
#include "integrations/probe_util.hpp"
#include "integrations/process.hpp"
#include "integrations/warning.hpp"
#include "model/error.hpp"
#include "utils/fs.hpp"

namespace velk::package_managers {
namespace {

struct Manager {
    PackageManagerKind kind;
    std::string_view name;
    std::array<std::string_view, 3> aliases;
};

constexpr std::array<Manager, 12> k_managers{{
    {PackageManagerKind::winget, "winget", {"winget"}},
    {PackageManagerKind::chocolatey, "choco", {"chocolatey", "choco"}},
    {PackageManagerKind::scoop, "scoop", {"scoop"}},
    {PackageManagerKind::npm, "npm", {"npm"}},
    {PackageManagerKind::pip, "pip", {"pip"}},
    {PackageManagerKind::cargo, "cargo", {"cargo"}},
    {PackageManagerKind::pipx, "pipx", {"pipx"}},
    {PackageManagerKind::pnpm, "pnpm", {"pnpm"}},
    {PackageManagerKind::yarn, "yarn", {"yarn"}},
    {PackageManagerKind::dotnet, "dotnet", {"dotnet", "dotnet-tool", "dotnettool"}},
    {PackageManagerKind::go, "go", {"go"}},
    {PackageManagerKind::uv, "uv", {"uv"}},
}};

std::optional<std::string> first_existing(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        if (probe_util::something_exists(candidate)) return platform::to_utf8(candidate);
    }
    return std::nullopt;
}

// Starts one probe on a thread of its own. A thread that cannot be created
// ends that task abnormally, which await reports like any other abnormal end.
template <class F, class... Args>
auto start_task(F f, Args... args) -> std::future<decltype(f(args...))> {
    try {
        return std::async(std::launch::async, f, std::move(args)...);
    } catch (...) {
        std::promise<decltype(f(args...))> failed;
        failed.set_exception(std::current_exception());
        return failed.get_future();
    }
}

// Waits for one task; a velk error is the lister's own failure, anything
// else an abnormal end of the task.
template <class T>
std::optional<T> await(std::future<T>& task, std::string_view probe) {
    try {
        return task.get();
    } catch (const Error& e) {
        warning::probe_failed(probe, e);
    } catch (const std::exception& e) {
        warning::probe_failed(fmt::format("{} task", probe), e);
    } catch (...) {
        warning::probe_failed(fmt::format("{} task", probe), Error("unknown error"));
    }
    return std::nullopt;
}

}  // namespace

std::string_view manager_name(PackageManagerKind kind) {
    for (const auto& m : k_managers) {
        if (m.kind == kind) return m.name;
    }
    return to_string(kind);
}

bool manager_matches_filter(PackageManagerKind kind, const std::vector<std::string>& filters) {
    if (kind == PackageManagerKind::manual || kind == PackageManagerKind::unknown) return true;
    for (const auto& m : k_managers) {
        if (m.kind != kind) continue;
        for (const auto& filter : filters) {
            for (auto alias : m.aliases) {
                if (!alias.empty() && probe_util::equals_ignoring_ascii_case(filter, alias)) return true;
            }
        }
    }
    return false;
}

std::optional<std::string> resolve_on_path(const std::string& name) {
    if (fs::command_exists(name)) return name;
    return std::nullopt;
}

std::optional<std::string> resolve_choco() {
    if (auto on_path = resolve_on_path("choco")) return on_path;
    return first_existing(process::choco_candidates());
}

std::optional<std::string> resolve_scoop() {
    if (auto on_path = resolve_on_path("scoop")) return on_path;
    return first_existing(process::scoop_candidates());
}

PackageManagerInfo probe_manager_version(const std::string& name, const std::optional<std::string>& executable,
                                         const std::vector<std::string>& version_args) {
    PackageManagerInfo info{name, executable.has_value(), executable, std::nullopt};
    if (!executable) return info;
    try {
        auto output = process::run_command(*executable, version_args);
        if (!output.stdout_text.empty()) info.version = std::move(output.stdout_text);
    } catch (const Error&) {
        // A manager that cannot be started has no version; it still counts
        // as installed because its program was found.
    }
    return info;
}

std::vector<PackageManagerInfo> probe_package_managers() {
    const std::pair<std::string, std::optional<std::string>> resolved[] = {
        {"winget", resolve_on_path("winget")}, {"choco", resolve_choco()},
        {"scoop", resolve_scoop()},            {"npm", resolve_on_path("npm")},
        {"pipx", resolve_on_path("pipx")},     {"pnpm", resolve_on_path("pnpm")},
        {"yarn", resolve_on_path("yarn")},     {"dotnet", resolve_on_path("dotnet")},
        {"go", resolve_on_path("go")},         {"pip", resolve_on_path("pip")},
        {"cargo", resolve_on_path("cargo")},   {"uv", resolve_on_path("uv")},
    };
    std::vector<std::future<PackageManagerInfo>> tasks;
    for (const auto& [name, executable] : resolved) {
        // go has no "--version": it answers "go version" instead.
        std::vector<std::string> version_args{name == "go" ? "version" : "--version"};
        tasks.push_back(start_task(probe_manager_version, name, executable, std::move(version_args)));
    }
    std::vector<PackageManagerInfo> out;
    for (auto& task : tasks) {
        if (auto info = await(task, "manager probe")) out.push_back(std::move(*info));
    }
    return out;
}

bool same_package(const InstalledPackage& a, const InstalledPackage& b) {
    return a.source == b.source && probe_util::equals_ignoring_ascii_case(a.id, b.id);
}

std::vector<InstalledPackage> probe_all_packages() {
    using Lister = std::vector<InstalledPackage> (*)();
    constexpr Lister listers[] = {list_winget_packages, list_chocolatey_packages, list_scoop_packages,
                                  list_npm_packages,    list_pip_packages,        list_cargo_packages,
                                  list_pipx_packages,   list_pnpm_packages,       list_yarn_packages,
                                  list_dotnet_tools,    list_go_binaries,         list_uv_tools};
    std::vector<std::future<std::vector<InstalledPackage>>> tasks;
    for (Lister lister : listers) tasks.push_back(start_task(lister));

    std::vector<InstalledPackage> all;
    for (auto& task : tasks) {
        if (auto packages = await(task, "package manager probe")) {
            all.insert(all.end(), std::make_move_iterator(packages->begin()),
                       std::make_move_iterator(packages->end()));
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const InstalledPackage& a, const InstalledPackage& b) { return a.id < b.id; });
    all.erase(std::unique(all.begin(), all.end(), same_package), all.end());
    return all;
}

}  // namespace velk::package_managers
