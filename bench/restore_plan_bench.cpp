// Budget of the restore plan: build_plan of 20,000 captured packages (twelve
// managers) against 20,000 installed ones, half of them in common, with the
// fake managers printing recorded listings, takes under 100 ms of CPU time of
// this process (children excluded), median of 5 runs. Run through
// bench/restore_plan_bench.sh, which checks it.
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "integrations/package_managers.hpp"
#include "recorded_outputs.hpp"
#include "services/restore_service.hpp"

namespace stdfs = std::filesystem;
using namespace velk;

namespace {

// Eleven listers with 1800 packages each plus 200 go binaries make 11 × 1800 + 200 = 20,000 live
// packages, the count main checks.
constexpr int k_per_manager = 1800;  // eleven managers
constexpr int k_go = 200;            // go is asked once per binary

// Binary mode writes the CRLF line ends of the choco and dotnet recordings byte for byte.
void write(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The fakes and the recordings they print, in a temporary folder that is
// the whole PATH.
stdfs::path lay_out_fakes() {
    // mkdtemp replaces the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/velk-plan-bench-XXXXXX";
    const stdfs::path root = mkdtemp(tmpl);
    for (const char* dir : {"bin", "data", "data/go-version-m", "gobin"}) stdfs::create_directories(root / dir);
    // Both pip3 and pip are linked to the same fake.
    for (const char* tool : {"winget", "choco", "scoop", "npm", "pip3", "pip", "cargo", "pipx", "pnpm", "yarn",
                             "dotnet", "go", "uv"}) {
        stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / tool, root / "bin" / tool);
    }
    // Only cat is linked from the system here; VELK_FAKE_DELAY is unset below.
    for (const char* tool : {"cat"}) {
        for (const char* dir : {"/usr/bin", "/bin"}) {
            if (stdfs::exists(stdfs::path(dir) / tool)) {
                stdfs::create_symlink(stdfs::path(dir) / tool, root / "bin" / tool);
                break;
            }
        }
    }
    // The recordings hold 1800 go texts, but only the first k_go are written out.
    const bench::Recorded r = bench::make_recorded(k_per_manager);
    const stdfs::path data = root / "data";
    write(data / "winget-export.json", r.winget);
    write(data / "choco-list.txt", r.choco);
    write(data / "scoop-export.json", r.scoop);
    write(data / "npm-list.json", r.npm);
    write(data / "pip-list.json", r.pip);
    write(data / "cargo-install-list.txt", r.cargo);
    write(data / "pipx-list.json", r.pipx);
    write(data / "pnpm-ls.json", r.pnpm);
    write(data / "yarn-global-list.txt", r.yarn);
    write(data / "dotnet-tool-list.txt", r.dotnet);
    write(data / "uv-tool-list.txt", r.uv);
    // Each go binary gets a placeholder .exe in GOBIN and a recording under its own name, pkg-0000
    // to pkg-0199.
    for (int i = 0; i < k_go; ++i) {
        const std::string name = fmt::format("pkg-{:04}", i);
        write(data / "go-version-m" / (name + ".txt"), r.go[static_cast<std::size_t>(i)]);
        write(root / "gobin" / (name + ".exe"), "binary");
    }
    setenv("PATH", (root / "bin").c_str(), 1);
    setenv("GOBIN", (root / "gobin").c_str(), 1);
    setenv("VELK_FAKE_DATA", data.c_str(), 1);
    // Cleared so settings left in the inherited environment cannot change what the fakes print or
    // how they exit.
    for (const char* name : {"USERPROFILE", "SCOOP", "ChocolateyInstall", "ProgramData", "PATHEXT", "VELK_FAKE_DELAY",
                             "VELK_FAKE_EXIT", "VELK_FAKE_LOG"}) {
        unsetenv(name);
    }
    return root;
}

// RUSAGE_SELF counts this process only, so the CPU time of the fake processes is left out; user
// and system time are summed in ms, e.g. 1 s 500 µs gives 1000.5.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main() {
    const stdfs::path root = lay_out_fakes();
    // The live listing is probed once, outside the timed runs.
    const auto live = package_managers::probe_all_packages();
    // Every other installed package captured as it is, and as many that this
    // machine lacks.
    PackageSnapshot packages;
    // Even indices stay as installed; odd ones get the "missing-" prefix on id and name, so of
    // 20,000 captured about 10,000 are in common.
    for (std::size_t i = 0; i < live.size(); ++i) {
        InstalledPackage p = live[i];
        if (i % 2 == 1) {
            p.id = "missing-" + p.id;
            p.name = "missing-" + p.name;
        }
        packages.packages.push_back(std::move(p));
    }
    // The other sections are left empty, so the timing is dominated by the package section.
    const EnvironmentSnapshot env;
    const VsCodeExtensionsSnapshot vscode;
    const GitConfigSnapshot git;
    restore_service::RestoreOptions options;
    options.sections.assign(std::begin(restore_service::k_sections), std::end(restore_service::k_sections));
    options.managers = {"winget", "choco", "scoop", "npm", "pip", "cargo", "pipx", "pnpm", "yarn", "dotnet", "go", "uv"};
    options.excludes = {"pkg-0001", "vendor.package0003"};

    std::vector<double> runs;
    std::size_t installed = 0;
    // Five runs; the already_installed count is recomputed each time and the last one is printed.
    for (int run = 0; run < 5; ++run) {
        const double before = cpu_ms();
        // Only build_plan is between the two readings; the CPU of any listers it spawns does not
        // count.
        const auto plan = restore_service::build_plan({packages, env, vscode, git}, options);
        runs.push_back(cpu_ms() - before);
        installed = static_cast<std::size_t>(std::count_if(plan.packages.begin(), plan.packages.end(), [](const auto& item) {
            return item.action == restore_service::PlanAction::already_installed;
        }));
    }
    // Sorted, so runs[2] is the median of the five.
    std::sort(runs.begin(), runs.end());
    std::error_code ec;
    // Removed before printing; a failed removal is ignored.
    stdfs::remove_all(root, ec);
    std::cout << fmt::format("live {} captured {} already_installed {} cpu_ms_median {:.1f}\n", live.size(),
                             packages.packages.size(), installed, runs[2]);
    // Exits 1 if the probe saw other than 20,000 packages, so a broken fake fails the check
    // instead of only looking fast.
    return live.size() == 11 * k_per_manager + k_go ? 0 : 1;
}
