// Budgets of the package listers:
//  - probe_all_packages with twelve fake listers that each take 300 ms
//    finishes in under 450 ms of wall time (they run concurrently);
//  - reading 2,000 packages of every one of the twelve output formats takes
//    under 50 ms of CPU time in total.
// Run through bench/packages_bench.sh, which checks both.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integrations/package_managers.hpp"
#include "recorded_outputs.hpp"

namespace stdfs = std::filesystem;
using namespace velk::package_managers;

namespace {

// Each format gets this many entries, so a full pass must count 12 × 2000 = 24,000 packages.
constexpr int k_packages = 2000;

// The recordings are built once before the loop, so only the twelve readers are timed; each
// iteration parses every format and sums what it found.
void BM_ParseTwelveFormats(benchmark::State& state) {
    const bench::Recorded r = bench::make_recorded(k_packages);
    // Input size of one pass: the eleven single outputs plus every go output, reported as the
    // "bytes" counter.
    size_t bytes = r.winget.size() + r.choco.size() + r.scoop.size() + r.npm.size() + r.pip.size() + r.cargo.size() +
                   r.pipx.size() + r.pnpm.size() + r.yarn.size() + r.dotnet.size() + r.uv.size();
    for (const auto& g : r.go) bytes += g.size();
    for (auto _ : state) {
        size_t total = 0;
        total += parse_winget_export(r.winget).size();
        total += parse_choco_list(r.choco).size();
        total += parse_scoop_export(r.scoop).size();
        total += parse_npm_list(r.npm).size();
        total += parse_pip_list(r.pip).size();
        total += parse_cargo_install_list(r.cargo).size();
        total += parse_pipx_list(r.pipx).size();
        total += parse_pnpm_list(r.pnpm).size();
        total += parse_yarn_global_list(r.yarn).size();
        total += parse_dotnet_tool_list(r.dotnet).size();
        // The go reader takes one binary's output and returns an optional, so each of the 2,000
        // texts adds 0 or 1.
        for (const auto& g : r.go) total += parse_go_build_info(g).has_value();
        total += parse_uv_tool_list(r.uv).size();
        // Any reader dropping even one entry makes the total miss 24,000 and flags the run as an
        // error instead of a timing.
        if (total != 12 * k_packages) state.SkipWithError("a reader lost packages");
        benchmark::DoNotOptimize(total);
    }
    state.counters["packages"] = 12 * k_packages;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ParseTwelveFormats)->Unit(benchmark::kMillisecond);

// A folder holding the twelve fakes (and the system tools they use) as the
// whole PATH, each fake sleeping 300 ms before it answers.
class SlowFakes {
public:
    // The PATH set below holds only this folder, so the twelve fakes plus cat and sleep are
    // everything the probe can run.
    SlowFakes() {
        char tmpl[] = "/tmp/velk-bench-XXXXXX";
        m_root = mkdtemp(tmpl);
        stdfs::create_directories(m_root / "bin");
        stdfs::create_directories(m_root / "gobin");
        for (const char* tool : {"winget", "choco", "scoop", "npm", "pip3", "cargo", "pipx", "pnpm", "yarn", "dotnet",
                                 "go", "uv"}) {
            stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / tool, m_root / "bin" / tool);
        }
        // Each system tool is linked from the first of /usr/bin or /bin that has it; the break
        // stops a second link with the same name.
        for (const char* tool : {"cat", "sleep"}) {
            for (const char* dir : {"/usr/bin", "/bin"}) {
                if (stdfs::exists(stdfs::path(dir) / tool)) {
                    stdfs::create_symlink(stdfs::path(dir) / tool, m_root / "bin" / tool);
                    break;
                }
            }
        }
        // One placeholder binary in GOBIN, so the go lister has exactly one binary to ask about.
        std::ofstream(m_root / "gobin" / "gopls.exe") << "binary";
        setenv("PATH", (m_root / "bin").c_str(), 1);
        setenv("GOBIN", (m_root / "gobin").c_str(), 1);
        setenv("VELK_FAKE_DATA", (stdfs::path(VELK_FAKES_DIR) / "recordings").c_str(), 1);
        // Read by the fakes as their delay, 0.3 s, matching the 300 ms per lister in the budget.
        setenv("VELK_FAKE_DELAY", "0.3", 1);
        // Unset so the probe sees none of these variables from the environment the benchmark was
        // started in.
        for (const char* name : {"USERPROFILE", "SCOOP", "ChocolateyInstall", "ProgramData", "PATHEXT"}) unsetenv(name);
    }
    // remove_all with an error_code cannot throw, so a failed cleanup never escapes the
    // destructor.
    ~SlowFakes() {
        std::error_code ec;
        stdfs::remove_all(m_root, ec);
    }

private:
    stdfs::path m_root;
};

// The fakes are set up once, outside the timed loop; the recordings they print add up to 37
// packages, and any other count is reported as an error.
void BM_ProbeAllPackagesTwelveSlowListers(benchmark::State& state) {
    SlowFakes fakes;
    for (auto _ : state) {
        auto packages = probe_all_packages();
        if (packages.size() != 37) state.SkipWithError(fmt::format("{} packages", packages.size()).c_str());
        benchmark::DoNotOptimize(packages);
    }
}
// The time is spent waiting on child processes, so wall time is measured instead of this process's
// CPU time; five iterations of roughly 300 ms each.
BENCHMARK(BM_ProbeAllPackagesTwelveSlowListers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
