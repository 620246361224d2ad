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

namespace stdfs = std::filesystem;
using namespace velk::package_managers;

namespace {

constexpr int k_packages = 2000;

struct Recorded {
    std::string winget, choco, scoop, npm, pip, cargo, pipx, pnpm, yarn, dotnet, uv;
    std::vector<std::string> go;
};

// Outputs shaped like the recordings in tests/fakes, k_packages entries each.
Recorded make_recorded() {
    Recorded r;
    r.winget = R"({"$schema":"https://aka.ms/winget-packages.schema.2.0.json","CreationDate":"2024-01-15T10:23:45.123-00:00","Sources":[{"Packages":[)";
    r.scoop = R"({"buckets":[{"Name":"main","Source":"https://github.com/ScoopInstaller/Main","Updated":"2024-01-15T09:12:33.000+01:00","Manifests":1315}],"apps":[)";
    r.npm = "{\n  \"name\": \"lib\",\n  \"dependencies\": {\n";
    r.pip = "[";
    r.pipx = "{\n    \"pipx_spec_version\": \"0.1\",\n    \"venvs\": {\n";
    r.pnpm = "[\n  {\n    \"path\": \"C:\\\\Users\\\\dev\\\\AppData\\\\Local\\\\pnpm\\\\global\\\\5\",\n    \"private\": false,\n    \"dependencies\": {\n";
    r.yarn = "yarn global v1.22.21\n";
    r.dotnet = "Package Id      Version      Commands\r\n-------------------------------------------\r\n";
    for (int i = 0; i < k_packages; ++i) {
        std::string n = fmt::format("pkg-{:04}", i), v = fmt::format("{}.{}.{}", i % 7, i % 13, i % 100);
        const char* sep = i ? ",\n" : "\n";
        r.winget += fmt::format(R"({}{{"PackageIdentifier":"Vendor.Package{:04}","Version":"{}"}})", i ? "," : "", i, v);
        r.choco += fmt::format("{}|{}\r\n", n, v);
        r.scoop += fmt::format(R"({}{{"Info":"","Source":"main","Name":"{}","Version":"{}","Updated":"2024-01-10T19:02:51.374+01:00"}})",
                               i ? "," : "", n, v);
        r.npm += fmt::format("{}    \"{}\": {{\n      \"version\": \"{}\",\n      \"overridden\": false\n    }}", sep, n, v);
        r.pip += fmt::format(R"({}{{"name": "{}", "version": "{}"}})", i ? ", " : "", n, v);
        r.cargo += fmt::format("{} v{}:\n    {}\n", n, v, n);
        r.pipx += fmt::format(
            "{}        \"{}\": {{\n            \"metadata\": {{\n                \"injected_packages\": {{}},\n"
            "                \"main_package\": {{\n                    \"app_paths\": [{{\"__Path__\": "
            "\"C:\\\\Users\\\\dev\\\\pipx\\\\venvs\\\\{}\\\\Scripts\\\\{}.exe\", \"__type__\": \"Path\"}}],\n"
            "                    \"app_paths_of_dependencies\": {{}},\n                    \"apps\": [\"{}.exe\"],\n"
            "                    \"apps_of_dependencies\": [],\n                    \"include_apps\": true,\n"
            "                    \"include_dependencies\": false,\n                    \"package\": \"{}\",\n"
            "                    \"package_or_url\": \"{}\",\n                    \"package_version\": \"{}\",\n"
            "                    \"pip_args\": [],\n                    \"suffix\": \"\"\n                }},\n"
            "                \"pipx_metadata_version\": \"0.2\",\n                \"python_version\": \"Python 3.12.1\",\n"
            "                \"venv_args\": []\n            }}\n        }}",
            sep, n, n, n, n, n, n, v);
        r.pnpm += fmt::format(
            "{}      \"{}\": {{\n        \"from\": \"{}\",\n        \"version\": \"{}\",\n        \"resolved\": "
            "\"https://registry.npmjs.org/{}/-/{}-{}.tgz\",\n        \"path\": "
            "\"C:\\\\Users\\\\dev\\\\AppData\\\\Local\\\\pnpm\\\\global\\\\5\\\\node_modules\\\\.pnpm\\\\{}@{}\\\\node_modules\\\\{}\"\n      }}",
            sep, n, n, v, n, n, v, n, v, n);
        r.yarn += fmt::format("info \"{}@{}\" has binaries:\n   - {}\n", n, v, n);
        r.dotnet += fmt::format("{}      {}        {}\r\n", n, v, n);
        r.uv += fmt::format("{} v{}\n- {}\n", n, v, n);
        r.go.push_back(fmt::format(
            "C:\\Users\\dev\\go\\bin\\{}.exe: go1.21.5\n\tpath\texample.com/{}/cmd/{}\n\tmod\texample.com/{}\tv{}\th1:"
            "sIw6vjZiuQ9S7s0auUUkHlWgsCkKZFWDHmrge8LYsnc=\n\tdep\tgolang.org/x/mod\tv0.14.0\th1:"
            "dGoOF9QVLYng8IHTm7BAyWqCqSheQ5pYWGhzW00YJr0=\n\tbuild\t-buildmode=exe\n\tbuild\t-compiler=gc\n"
            "\tbuild\tCGO_ENABLED=1\n\tbuild\tGOARCH=amd64\n\tbuild\tGOOS=windows\n",
            n, n, n, n, v));
    }
    r.winget += R"(],"SourceDetails":{"Argument":"https://cdn.winget.microsoft.com/cache","Identifier":"Microsoft.Winget.Source_8wekyb3d8bbwe","Name":"winget","Type":"Microsoft.PreIndexed.Package"}}],"WinGetVersion":"1.6.3482"})";
    r.scoop += "]}";
    r.npm += "\n  }\n}\n";
    r.pip += "]";
    r.pipx += "\n    }\n}\n";
    r.pnpm += "\n    }\n  }\n]\n";
    r.yarn += "Done in 0.48s.\n";
    return r;
}

void BM_ParseTwelveFormats(benchmark::State& state) {
    const Recorded r = make_recorded();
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
        for (const auto& g : r.go) total += parse_go_build_info(g).has_value();
        total += parse_uv_tool_list(r.uv).size();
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
    SlowFakes() {
        char tmpl[] = "/tmp/velk-bench-XXXXXX";
        m_root = mkdtemp(tmpl);
        stdfs::create_directories(m_root / "bin");
        stdfs::create_directories(m_root / "gobin");
        for (const char* tool : {"winget", "choco", "scoop", "npm", "pip3", "cargo", "pipx", "pnpm", "yarn", "dotnet",
                                 "go", "uv"}) {
            stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / tool, m_root / "bin" / tool);
        }
        for (const char* tool : {"cat", "sleep"}) {
            for (const char* dir : {"/usr/bin", "/bin"}) {
                if (stdfs::exists(stdfs::path(dir) / tool)) {
                    stdfs::create_symlink(stdfs::path(dir) / tool, m_root / "bin" / tool);
                    break;
                }
            }
        }
        std::ofstream(m_root / "gobin" / "gopls.exe") << "binary";
        setenv("PATH", (m_root / "bin").c_str(), 1);
        setenv("GOBIN", (m_root / "gobin").c_str(), 1);
        setenv("VELK_FAKE_DATA", (stdfs::path(VELK_FAKES_DIR) / "recordings").c_str(), 1);
        setenv("VELK_FAKE_DELAY", "0.3", 1);
        for (const char* name : {"USERPROFILE", "SCOOP", "ChocolateyInstall", "ProgramData", "PATHEXT"}) unsetenv(name);
    }
    ~SlowFakes() {
        std::error_code ec;
        stdfs::remove_all(m_root, ec);
    }

private:
    stdfs::path m_root;
};

void BM_ProbeAllPackagesTwelveSlowListers(benchmark::State& state) {
    SlowFakes fakes;
    for (auto _ : state) {
        auto packages = probe_all_packages();
        if (packages.size() != 37) state.SkipWithError(fmt::format("{} packages", packages.size()).c_str());
        benchmark::DoNotOptimize(packages);
    }
}
BENCHMARK(BM_ProbeAllPackagesTwelveSlowListers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
