#include "integrations/package_managers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/task_group.hpp"
#include "base/text.hpp"
#include "integrations/package_table.hpp"
#include "integrations/warning.hpp"
#include "utils/fs.hpp"

namespace velk::package_managers {
namespace {

using Packages = std::vector<InstalledPackage>;
using Command = std::optional<std::string>;

// The version probes report the managers in this order.
constexpr PackageManagerKind k_probe_order[] = {
    PackageManagerKind::winget, PackageManagerKind::chocolatey, PackageManagerKind::scoop,
    PackageManagerKind::npm,    PackageManagerKind::pipx,       PackageManagerKind::pnpm,
    PackageManagerKind::yarn,   PackageManagerKind::dotnet,     PackageManagerKind::go,
    PackageManagerKind::pip,    PackageManagerKind::cargo,      PackageManagerKind::uv,
};

// A folder named by an environment variable joined with a relative path,
// part by part, so the same data serves both systems.
void add_candidate(std::vector<std::filesystem::path>& out, const char* variable,
                   std::initializer_list<const char*> parts) {
    if (auto path = platform::folder_from_env(variable, parts)) out.push_back(std::move(*path));
}

// "%XX" sequences decoded; anything else, a stray "%" too, as it stands.
std::string percent_decoded(std::string_view encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && text::is_hex_digit(encoded[i + 1]) &&
            text::is_hex_digit(encoded[i + 2])) {
            out += static_cast<char>(text::hex_value(encoded[i + 1]) * 16 + text::hex_value(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// Install commands are plain text, one word per blank, and name the package
// the way its manager finds the same package again: a package that came from
// elsewhere than the manager's registry (a folder, a link, a checkout the
// registry never saw) gets none, since installing its name from the registry
// would install another package of that name.

// A package of a source without a name is taken to be winget's own.
Command winget_command(const ListedPackage& p) { return winget_package_command(p.id, p.origin.value_or("winget")); }

// An app of a bucket other than main installs as "bucket/name", the way
// scoop tells apps of the same name in different buckets apart.
Command scoop_command(const ListedPackage& p) {
    return p.origin ? fmt::format("scoop install {}/{}", *p.origin, p.name) : "scoop install " + p.name;
}

// A package linked from a folder resolves to "file:…".
Command npm_command(const ListedPackage& p) {
    if (p.origin && p.origin->starts_with("file:")) return std::nullopt;
    return "npm install -g " + p.name;
}

// pnpm writes a linked package's folder in place of its version.
Command pnpm_command(const ListedPackage& p) {
    if (p.version && (p.version->starts_with("link:") || p.version->starts_with("file:"))) return std::nullopt;
    return "pnpm add -g " + p.name;
}

// An editable install ("pip install -e") names its working folder.
Command pip_command(const ListedPackage& p) {
    if (p.origin) return std::nullopt;
    return "pip install " + p.name;
}

// Nothing for crates.io; "URL[?branch=B|?tag=T|?rev=R]#commit" for git, the
// ref percent-encoded and the commit 8 hex digits; a folder or another
// registry otherwise.
Command cargo_command(const ListedPackage& p) {
    if (!p.origin) return "cargo install " + p.name;
    std::string_view source = *p.origin;
    size_t hash = source.rfind('#');
    if (hash == std::string_view::npos || source.size() - hash != 9) return std::nullopt;
    if (!std::all_of(source.begin() + static_cast<std::ptrdiff_t>(hash) + 1, source.end(), text::is_hex_digit)) {
        return std::nullopt;
    }
    std::string_view location = source.substr(0, hash);
    size_t query = location.find('?');
    std::string command = fmt::format("cargo install --git {}", location.substr(0, query));
    if (query != std::string_view::npos) {
        std::string_view pair = location.substr(query + 1);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = pair.substr(0, eq);
        if (key != "branch" && key != "tag" && key != "rev") return std::nullopt;
        fmt::format_to(std::back_inserter(command), " --{} {}", key, percent_decoded(pair.substr(eq + 1)));
    }
    fmt::format_to(std::back_inserter(command), " {}", p.name);
    return command;
}

// A file built on its own ("go build main.go") has no module to install, and
// a module built from its checkout reports "(devel)".
Command go_command(const ListedPackage& p) {
    if (p.id == "command-line-arguments" || p.version == "(devel)") return std::nullopt;
    return fmt::format("go install {}@{}", p.id, p.version.value_or("latest"));
}

Command choco_command(const ListedPackage& p) { return "choco install " + p.name + " -y"; }
Command pipx_command(const ListedPackage& p) { return "pipx install " + p.name; }
Command yarn_command(const ListedPackage& p) { return "yarn global add " + p.name; }
Command uv_command(const ListedPackage& p) { return "uv tool install " + p.name; }

Command dotnet_command(const ListedPackage& p) {
    return fmt::format("dotnet tool install --global {} --version {}", p.id, p.version.value_or(""));
}

std::vector<std::filesystem::path> no_install_folders() { return {}; }

// Warnings of the version probes and the listers: a velk error is the
// probe's own failure, anything else an abnormal end of its task.
std::function<void(std::exception_ptr)> warn_as(std::string probe) {
    return [probe = std::move(probe)](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Error& e) {
            warning::probe_failed(probe, e);
        } catch (const std::exception& e) {
            warning::probe_failed(probe + " task", e);
        } catch (...) {
            warning::probe_failed(probe + " task", Error("unknown error"));
        }
    };
}

}  // namespace

std::string winget_package_command(const std::string& id, const std::string& source) {
    return fmt::format(
        "winget install --id {} --exact --source {} --accept-package-agreements --accept-source-agreements", id,
        source);
}

const std::vector<ManagerRow>& manager_table() {
    using K = PackageManagerKind;
    static const std::vector<ManagerRow> table = {
        {K::winget, "winget", {"winget"}, no_install_folders, "", {"--version"}, list_winget_export, winget_command},
        {K::chocolatey, "choco", {"chocolatey", "choco"}, choco_candidates, "", {"--version"},
         TextListing{{"list", "--local-only", "--limit-output"}, parse_choco_list}, choco_command},
        {K::scoop, "scoop", {"scoop"}, scoop_candidates, "", {"--version"},
         DocumentListing{{"export"}, parse_scoop_export}, scoop_command},
        {K::npm, "npm", {"npm"}, no_install_folders, "", {"--version"},
         DocumentListing{{"list", "-g", "--depth=0", "--json"}, parse_npm_list}, npm_command},
        {K::pip, "pip", {"pip"}, no_install_folders, "pip3", {"--version"},
         DocumentListing{{"list", "--format=json"}, parse_pip_list}, pip_command},
        {K::cargo, "cargo", {"cargo"}, no_install_folders, "", {"--version"},
         TextListing{{"install", "--list"}, parse_cargo_install_list}, cargo_command},
        {K::pipx, "pipx", {"pipx"}, no_install_folders, "", {"--version"},
         DocumentListing{{"list", "--json"}, parse_pipx_list}, pipx_command},
        {K::pnpm, "pnpm", {"pnpm"}, no_install_folders, "", {"--version"},
         DocumentListing{{"ls", "-g", "--depth=0", "--json"}, parse_pnpm_list}, pnpm_command},
        {K::yarn, "yarn", {"yarn"}, no_install_folders, "", {"--version"},
         TextListing{{"global", "list"}, parse_yarn_global_list}, yarn_command},
        {K::dotnet, "dotnet", {"dotnet", "dotnet-tool", "dotnettool"}, no_install_folders, "", {"--version"},
         TextListing{{"tool", "list", "--global"}, parse_dotnet_tool_list}, dotnet_command},
        // go has no "--version"; it answers "go version".
        {K::go, "go", {"go"}, no_install_folders, "", {"version"}, list_go_binaries, go_command},
        {K::uv, "uv", {"uv"}, no_install_folders, "", {"--version"},
         TextListing{{"tool", "list"}, parse_uv_tool_list}, uv_command},
    };
    return table;
}

const ManagerRow& manager_row(PackageManagerKind kind) {
    for (const auto& row : manager_table()) {
        if (row.kind == kind) return row;
    }
    throw Error(fmt::format("`{}` is no package manager", to_string(kind)));
}

std::optional<std::string> resolve_manager(const ManagerRow& row) {
    const std::string name(row.name);
    if (auto on_path = resolve_on_path(name)) return on_path;
    for (const auto& candidate : row.install_folders()) {
        if (platform::target_exists(candidate)) return platform::to_utf8(candidate);
    }
    return std::nullopt;
}

InstalledPackage installed_package(PackageManagerKind kind, ListedPackage listed) {
    InstalledPackage p;
    p.install_command = manager_row(kind).install_command(listed);
    p.id = std::move(listed.id);
    p.name = std::move(listed.name);
    p.version = std::move(listed.version);
    p.source = kind;
    return p;
}

std::string_view manager_name(PackageManagerKind kind) {
    for (const auto& row : manager_table()) {
        if (row.kind == kind) return row.name;
    }
    return to_string(kind);
}

bool manager_matches_filter(PackageManagerKind kind, const std::vector<std::string>& filters) {
    if (kind == PackageManagerKind::manual || kind == PackageManagerKind::unknown) return true;
    for (const auto& filter : filters) {
        for (auto alias : manager_row(kind).aliases) {
            if (!alias.empty() && text::equals_ignoring_ascii_case(filter, alias)) return true;
        }
    }
    return false;
}

std::vector<std::filesystem::path> scoop_candidates() {
    std::vector<std::filesystem::path> out;
    add_candidate(out, "USERPROFILE", {"scoop", "shims", "scoop.cmd"});
    add_candidate(out, "USERPROFILE", {"scoop", "shims", "scoop.ps1"});
    add_candidate(out, "SCOOP", {"shims", "scoop.cmd"});
    add_candidate(out, "SCOOP", {"shims", "scoop.ps1"});
    return out;
}

std::vector<std::filesystem::path> choco_candidates() {
    std::vector<std::filesystem::path> out;
    add_candidate(out, "ChocolateyInstall", {"bin", "choco.exe"});
    add_candidate(out, "ChocolateyInstall", {"bin", "choco.bat"});
    add_candidate(out, "ProgramData", {"chocolatey", "bin", "choco.exe"});
    add_candidate(out, "ProgramData", {"chocolatey", "bin", "choco.bat"});
    return out;
}

// Restore runs "scoop install …" right after installing scoop, which is then
// only in its install folder: every program run looks there.
void register_program_fallbacks() {
    process::set_fallback_lookup([](const std::string& program) {
        for (const auto& row : manager_table()) {
            if (row.name == program) return row.install_folders();
        }
        return std::vector<std::filesystem::path>{};
    });
}

std::optional<std::string> resolve_on_path(const std::string& name) {
    if (fs::command_exists(name)) return name;
    return std::nullopt;
}

std::optional<std::string> resolve_choco() { return resolve_manager(manager_row(PackageManagerKind::chocolatey)); }

std::optional<std::string> resolve_scoop() { return resolve_manager(manager_row(PackageManagerKind::scoop)); }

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
    // Every program is found before any probe starts.
    std::vector<std::function<PackageManagerInfo()>> probes;
    for (PackageManagerKind kind : k_probe_order) {
        const ManagerRow& row = manager_row(kind);
        probes.push_back([name = std::string(row.name), executable = resolve_manager(row), args = row.version_args] {
            return probe_manager_version(name, executable, args);
        });
    }
    return task_group::gather(probes, warn_as("manager probe"));
}

bool same_package(const InstalledPackage& a, const InstalledPackage& b) {
    return a.source == b.source && text::equals_ignoring_ascii_case(a.id, b.id);
}

std::vector<InstalledPackage> probe_all_packages() {
    std::vector<std::function<Packages()>> listers;
    for (const auto& row : manager_table()) {
        listers.push_back([kind = row.kind] { return list_packages(kind); });
    }
    Packages all;
    for (auto& packages : task_group::gather(listers, warn_as("package manager probe"))) {
        all.insert(all.end(), std::make_move_iterator(packages.begin()), std::make_move_iterator(packages.end()));
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const InstalledPackage& a, const InstalledPackage& b) { return a.id < b.id; });
    all.erase(std::unique(all.begin(), all.end(), same_package), all.end());
    return all;
}

}  // namespace velk::package_managers
