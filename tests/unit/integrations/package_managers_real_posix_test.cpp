// The npm, pip and cargo listers against the real tools on this machine:
// one small local package installed offline into a temporary prefix, and the
// lister must report exactly what the tool itself reports in another format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "integrations/package_managers.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::package_managers {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::ScopedEnv;
using test::TempDir;

std::string path_text(const stdfs::path& p) { return platform::to_utf8(p); }

// Splits on '\n' and drops empty lines, but keeps a last line that has no newline after it. The
// `<=` test lets the text after the final newline be examined. For example, "a\n\nb" gives {"a",
// "b"}, and "a\n" gives {"a"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// name and version, as "name=version".
std::vector<std::string> name_versions(const std::vector<InstalledPackage>& packages) {
    std::vector<std::string> out;
    for (const auto& p : packages) out.push_back(p.id + "=" + p.version.value_or("-"));
    return out;
}

// A folder whose only programs are links to the machine's tools of those names.
class RealTools {
public:
    // Stops at the first name that cannot be found and records it in missing, leaving later names
    // unlinked. The tests skip as soon as missing is set, so a partial folder is never used.
    explicit RealTools(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto found = platform::find_executable(name);
            if (!found) {
                missing = name;
                return;
            }
            stdfs::create_symlink(*found, dir.path() / name);
        }
    }
    std::string path() const { return path_text(dir.path()); }
    std::optional<std::string> missing;
    TempDir dir;
};

TEST(RealTools, NpmListerAgreesWithParseableListing) {
    // PATH is narrowed to this folder, so node must be linked too for npm to run.
    RealTools tools{"npm", "node"};
    if (tools.missing) GTEST_SKIP() << *tools.missing << " is not installed";
    TempDir work;
    stdfs::create_directories(work / "pkg");
    test::write_text(work / "pkg" / "package.json", R"({"name": "velk-fixture-tool", "version": "1.2.3"})");
    // The prefix and cache point inside the work folder, and offline mode is on, so the global
    // install touches neither the machine's global packages nor the registry.
    ScopedEnv env{{"PATH", tools.path()},
                  {"npm_config_prefix", path_text(work / "prefix")},
                  {"npm_config_cache", path_text(work / "cache")},
                  {"npm_config_offline", "true"},
                  {"npm_config_audit", "false"},
                  {"npm_config_fund", "false"},
                  {"npm_config_update_notifier", "false"}};
    process::run_checked("npm", {"install", "-g", path_text(work / "pkg")});

    auto packages = list_packages(PackageManagerKind::npm);
    // "{path}:{name}@{version}[:{source}]" per line, the prefix itself first.
    std::vector<std::string> expected;
    auto listing = lines(process::run_checked("npm", {"ls", "-g", "--parseable", "--long", "--depth=0"}).stdout_text);
    for (size_t i = 1; i < listing.size(); ++i) {
        std::string requirement = listing[i].substr(listing[i].find(':') + 1);
        requirement = requirement.substr(0, requirement.find(':'));
        size_t at = requirement.rfind('@');
        expected.push_back(requirement.substr(0, at) + "=" + requirement.substr(at + 1));
    }
    EXPECT_EQ(name_versions(packages), expected);
    // Confirms the fixture really was installed, so the comparison above cannot pass on two empty
    // lists.
    EXPECT_THAT(expected, ::testing::Contains("velk-fixture-tool=1.2.3"));
    // Installed from a folder, npm links it: the registry's package of that
    // name is another one.
    for (const auto& p : packages) EXPECT_EQ(p.install_command, std::nullopt) << p.name;
}

TEST(RealTools, PipListerAgreesWithFreezeListing) {
    auto python = platform::find_executable("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    TempDir work;
    ScopedEnv env{{"PIP_DISABLE_PIP_VERSION_CHECK", "1"}, {"PIP_NO_INDEX", "1"}, {"PIP_CONFIG_FILE", "/dev/null"}};
    // A fresh virtual environment. Together with PIP_NO_INDEX and the empty config file, this
    // keeps pip from reading the machine's settings or any package index.
    process::run_checked(path_text(*python), {"-m", "venv", path_text(work / "venv")});
    // A wheel made on the spot: no build back end and no index needed.
    process::run_checked(path_text(*python), {"-c", R"(
import base64, hashlib, sys, zipfile
files = {
    "velk_fixture/__init__.py": b"",
    "velk_fixture-1.2.3.dist-info/METADATA": b"Metadata-Version: 2.1\nName: velk-fixture\nVersion: 1.2.3\n",
    "velk_fixture-1.2.3.dist-info/WHEEL": b"Wheel-Version: 1.0\nGenerator: velk\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
}
record = []
with zipfile.ZipFile(sys.argv[1], "w") as wheel:
    for name, data in files.items():
        wheel.writestr(name, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{name},sha256={digest},{len(data)}")
    record.append("velk_fixture-1.2.3.dist-info/RECORD,,")
    wheel.writestr("velk_fixture-1.2.3.dist-info/RECORD", "\n".join(record) + "\n")
)",
                                                 path_text(work / "velk_fixture-1.2.3-py3-none-any.whl")});
    // Only the venv's bin folder is on PATH, so the lister's pip3 is the venv's own.
    env.set("PATH", path_text(work / "venv" / "bin"));
    process::run_checked("pip3", {"install", "--no-deps", path_text(work / "velk_fixture-1.2.3-py3-none-any.whl")});

    auto packages = list_packages(PackageManagerKind::pip);
    std::vector<std::string> expected;
    // Freeze lines read "name==version". Taking two characters past "==" turns
    // "velk-fixture==1.2.3" into "velk-fixture=1.2.3".
    for (const auto& line : lines(process::run_checked("pip3", {"list", "--format=freeze"}).stdout_text)) {
        size_t eq = line.find("==");
        expected.push_back(line.substr(0, eq) + "=" + line.substr(eq + 2));
    }
    EXPECT_EQ(name_versions(packages), expected);
    EXPECT_THAT(expected, ::testing::Contains("velk-fixture=1.2.3"));
}

TEST(RealTools, CargoListerAgreesWithTheInstallRecord) {
    RealTools tools{"cargo"};
    if (tools.missing) GTEST_SKIP() << "cargo is not installed";
    TempDir work;
    stdfs::create_directories(work / "crate" / "src");
    test::write_text(work / "crate" / "Cargo.toml",
                     "[package]\nname = \"velk-fixture\"\nversion = \"0.3.1\"\nedition = \"2021\"\n\n[dependencies]\n");
    test::write_text(work / "crate" / "src" / "main.rs", "fn main() {}\n");
    // The build output and the install root both go into the work folder, and offline mode keeps
    // cargo from fetching.
    ScopedEnv env{{"CARGO_TARGET_DIR", path_text(work / "target")},
                  {"CARGO_INSTALL_ROOT", path_text(work / "root")},
                  {"CARGO_NET_OFFLINE", "true"}};
    // The install runs with the machine's PATH. PATH is narrowed to the linked cargo only
    // afterwards, for the lister.
    process::run_checked(path_text(tools.dir / "cargo"), {"install", "--path", path_text(work / "crate")});
    env.set("PATH", tools.path());

    // The install record keys read "{name} {version} ({source})" with a
    // path source as "path+file://{folder}".
    auto record = nlohmann::json::parse(test::read_text(work / "root" / ".crates2.json"));
    std::vector<std::string> expected;
    for (const auto& [key, value] : record["installs"].items()) {
        size_t first = key.find(' '), second = key.find(' ', first + 1);
        expected.push_back(key.substr(0, first) + "=" + key.substr(first + 1, second - first - 1));
        EXPECT_EQ(key.substr(second + 1), "(path+file://" + path_text(work / "crate") + ")");
    }
    auto packages = list_packages(PackageManagerKind::cargo);
    EXPECT_EQ(name_versions(packages), expected);
    EXPECT_EQ(expected, std::vector<std::string>{"velk-fixture=0.3.1"});
    // Built from a folder: crates.io's crate of that name is another one.
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].install_command, std::nullopt);
}

}  // namespace
}  // namespace velk::package_managers
