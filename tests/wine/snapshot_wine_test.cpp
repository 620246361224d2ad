// velk.exe snapshot under Wine with fake tools first on the program path,
// then the commands that read the vault it made. Checked here is what only
// Windows has: facts read from the registry, machine variables through reg,
// the profile folder, the PATHEXT lookup, .cmd files run through cmd.exe,
// CNG digests and ids, files written through the Windows runtime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "support/test_support.hpp"
#include "utils/checksum.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;

constexpr const char* k_machine_env_key = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* k_current_version_key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The one line a failing lister leaves on standard error.
constexpr const char* k_pip_warning = "warning: package manager probe failed: pip exited with code 101\n";
constexpr const char* k_documents[] = {"machine.json", "env.json", "packages.json", "vscode_extensions.json",
                                       "git_config.json"};

json read_json(const stdfs::path& path) { return json::parse(read_text(path)); }

// The element of a list of objects whose field has the value; null if none.
json find_by(const json& list, const std::string& field, const std::string& value) {
    for (const auto& item : list) {
        if (item.value(field, json()) == value) return item;
    }
    return json();
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// One snapshot for the whole suite: each test reads what it left.
class WineVault : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new TempDir;
        const stdfs::path fakes = stdfs::path(VELK_SOURCE_DIR) / "tests/fakes";
        stdfs::create_directories(*root / "bin");
        for (const char* name : {"winget.cmd", "npm.cmd", "pip3.cmd"}) {
            stdfs::copy_file(fakes / "windows" / name, *root / "bin" / name);
        }
        stdfs::copy_file(wine::fake_programs() / "git.exe", *root / "bin" / "git.exe");
        // The temporary folder's name holds what cmd.exe would read as
        // syntax; winget.cmd receives its export file in there.
        temp = *root / "temp & co ^1";
        stdfs::create_directories(temp);
        // Wine puts WINEPATH before the system folders on the program path.
        env = {{"WINEPATH", wine::windows_path(*root / "bin")},
               {"VELK_FAKE_DATA", wine::windows_path(fakes / "recordings")},
               {"VELK_FAKE_LOG", wine::windows_path(*root / "fake.log")},
               {"EDITOR", "vim"}};
        // A folder that a manual install leaves in the profile.
        cargo = wine::profile_dir() / ".cargo";
        made_cargo = stdfs::create_directory(cargo);

        wine::RegValue temp_var("HKCU\\Environment", "TEMP", wine::windows_path(temp));
        wine::RegValue tmp_var("HKCU\\Environment", "TMP", wine::windows_path(temp));
        wine::RegValue machine_var(k_machine_env_key, "VELK_E2E_MACHINE", "machine & value");
        snapshot = new ProcessResult(velk({"snapshot", "--include-machine-env", "--tag", "wine"}));
        const json history = read_json(vault() / ".history");
        if (history.contains("snapshots") && !history["snapshots"].empty()) {
            id = history["snapshots"][0]["id"].get<std::string>();
        }
    }

    static void TearDownTestSuite() {
        if (made_cargo) stdfs::remove(cargo);
        delete snapshot;
        delete root;
    }

    static ProcessResult velk(std::vector<std::string> args, const wine::Env& extra = {}) {
        args.insert(args.begin(), {"--velk-dir", wine::windows_path(vault())});
        wine::Env all = env;
        for (const auto& [name, value] : extra) all[name] = value;
        return wine::velk(args, all, root->path());
    }

    static stdfs::path vault() { return *root / "vault"; }

    static inline TempDir* root = nullptr;
    static inline stdfs::path temp;
    static inline stdfs::path cargo;
    static inline bool made_cargo = false;
    static inline wine::Env env;
    static inline ProcessResult* snapshot = nullptr;
    static inline std::string id;
};

TEST_F(WineVault, SnapshotRecordsTheMachineFromTheRegistryAndTheProfile) {
    const ProcessResult& r = *snapshot;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, k_pip_warning);
    EXPECT_NE(r.out.find("SNAPSHOT — realm sealed in the vault"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("│ Packages            9     │"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("│ Git config keys     11    │"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ✓  rune " + id + " sealed for realm "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ·  tagged as wine\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ·  vault " + wine::windows_path(vault()) + "\n"), std::string::npos) << r.out;

    // A version-4 id from CNG's generator, and its history folder.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(stdfs::is_regular_file(vault() / "history" / id / "machine.json"));

    const json machine = read_json(vault() / "machine.json");
    EXPECT_EQ(machine["snapshot_id"], id);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(machine["hostname"], host);
    EXPECT_EQ(machine["username"], wine::profile_dir().filename().string());
    const auto build = wine::reg_query(k_current_version_key, "CurrentBuildNumber");
    ASSERT_TRUE(build.has_value());
    EXPECT_EQ(machine["os_version"], "10 (" + *build + ")");
    EXPECT_EQ(machine["kernel_version"], *build);
    const auto brand =
        wine::reg_query("HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString");
    ASSERT_TRUE(brand.has_value());
    EXPECT_EQ(machine["cpu_brand"], trimmed(*brand));
    EXPECT_EQ(machine["cpu_count"], sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(machine["total_memory_bytes"].get<std::uint64_t>(), 0u);
    // No SHELL on Windows: the command interpreter's ComSpec.
    EXPECT_EQ(machine["shell"], "C:\\windows\\system32\\cmd.exe");
    const json manual = find_by(machine["developer_tools"], "name", ".cargo");
    EXPECT_EQ(manual["install_source"], "manual-directory") << machine["developer_tools"];
    EXPECT_EQ(manual["path"], "C:\\users\\" + wine::profile_dir().filename().string() + "\\.cargo");
    // Wine's powershell.exe is a stub that prints nothing: no profile path.
    EXPECT_TRUE(machine["powershell_profile_path"].is_null());
}

TEST_F(WineVault, SnapshotRunsTheFakesFoundThroughPathext) {
    const json machine = read_json(vault() / "machine.json");
    const json winget = find_by(machine["package_managers"], "name", "winget");
    EXPECT_EQ(winget["installed"], true);
    EXPECT_EQ(winget["version"], "v1.6.3482");
    EXPECT_EQ(find_by(machine["package_managers"], "name", "npm")["version"], "10.2.4");
    const json git = find_by(machine["developer_tools"], "name", "Git");
    EXPECT_EQ(git["path"], wine::windows_path(*root / "bin" / "git.exe")) << machine["developer_tools"];
    EXPECT_EQ(git["version"], "git version 2.47.1.windows.1");

    // winget.cmd wrote its export where velk asked, through cmd.exe, with the
    // "&" and "^" of the folder name intact; velk removed the file after
    // reading it. (Wine's cmd.exe expands a "%" inside a batch file's %1 once
    // more, which Windows does not, so no "%" here; windows_tests checks "%"
    // and '"' through cmd.exe.)
    const std::string log = read_text(*root / "fake.log");
    const std::string export_call = "winget \"export\" \"-o\" \"" + wine::windows_path(temp) + "\\velk-winget-";
    EXPECT_NE(log.find(export_call), std::string::npos) << log;
    EXPECT_NE(log.find(".json\" \"--include-versions\" \"--accept-source-agreements\"\r\n"), std::string::npos)
        << log;
    EXPECT_TRUE(stdfs::is_empty(temp));
    EXPECT_NE(log.find("pip3 \"list\" \"--format=json\"\r\n"), std::string::npos) << log;

    // The failing pip3 gives no packages and a warning.
    std::set<std::string> ids;
    const json packages = read_json(vault() / "packages.json");
    for (const auto& package : packages["packages"]) {
        ids.insert(package["source"].get<std::string>() + ":" + package["id"].get<std::string>());
    }
    EXPECT_EQ(ids, (std::set<std::string>{"winget:9NBLGGH4NNS1", "winget:Git.Git", "winget:Microsoft.PowerShell",
                                          "winget:Microsoft.VisualStudioCode", "winget:Python.Python.3.12",
                                          "npm:@angular/cli", "npm:corepack", "npm:npm", "npm:typescript"}));

    // The NUL-separated listing, a value with a line break included.
    const json git_config = read_json(vault() / "git_config.json")["entries"];
    ASSERT_EQ(git_config.size(), 11u) << git_config;
    EXPECT_EQ(git_config[6]["value"], "log --graph --pretty=format:'%h %s'");
    EXPECT_EQ(git_config[7]["value"], "log -1 HEAD\nHEAD");
    EXPECT_EQ(git_config[7]["origin"], "file:C:/Users/me/.gitconfig");
}

TEST_F(WineVault, SnapshotReadsMachineVariablesThroughRegAndThePathInOrder) {
    const json env = read_json(vault() / "env.json");
    const json machine_var = find_by(env["machine_variables"], "name", "VELK_E2E_MACHINE");
    EXPECT_EQ(machine_var["value"], "machine & value") << env["machine_variables"];
    EXPECT_EQ(machine_var["scope"], "machine");
    EXPECT_EQ(find_by(env["machine_variables"], "name", "PATHEXT")["value"],
              wine::reg_query(k_machine_env_key, "PATHEXT").value_or("(none)"));
    EXPECT_EQ(find_by(env["user_variables"], "name", "EDITOR")["value"], "vim");
    ASSERT_FALSE(env["path_entries"].empty());
    EXPECT_EQ(env["path_entries"][0],
              (json{{"value", wine::windows_path(*root / "bin")}, {"exists", true}, {"source", "process"}}));
}

TEST_F(WineVault, LockHoldsTheDigestsOfTheDocuments) {
    // CNG's digests on Windows against libcrypto's here.
    for (const stdfs::path& folder : {vault(), vault() / "history" / id}) {
        const json lock = read_json(folder / "velk.lock");
        EXPECT_EQ(lock["snapshot_id"], id);
        ASSERT_EQ(lock["files"].size(), std::size(k_documents)) << lock;
        for (const auto& file : lock["files"]) {
            const std::string name = file["path"];
            EXPECT_EQ(file["sha256"], checksum::sha256_hex(read_text(folder / name))) << folder / name;
        }
    }
}

TEST_F(WineVault, HistoryAndDiff) {
    auto text = velk({"history"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find(" (" + id + ") [wine]\n"), std::string::npos) << text.out;

    auto listed = velk({"history", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const json entries = json::parse(listed.out);
    ASSERT_EQ(entries.size(), 1u) << listed.out;
    EXPECT_EQ(entries[0]["metadata"]["id"], id);
    EXPECT_EQ(entries[0]["metadata"]["tag"], "wine");

    auto diff = velk({"diff", "--json"}, {{"EDITOR", "code --wait"}});
    ASSERT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(diff.err, k_pip_warning);
    // The text itself is the Linux suite's business; here it is the drift
    // seen on Windows, in one document of LF-ended lines.
    EXPECT_EQ(json::parse(diff.out),
              (json{{"changes",
                     {{{"category", "env"}, {"item", "editor"}, {"before", "vim"}, {"after", "code --wait"}}}}}))
        << diff.out;
    EXPECT_EQ(diff.out.find('\r'), std::string::npos);
}

TEST_F(WineVault, ExportWritesTheSameScriptBytesAsLinux) {
    TempDir copy;
    stdfs::copy(vault(), copy.path(), stdfs::copy_options::recursive);
    const char* scripts[] = {"restore.ps1", "install.ps1", "bootstrap.ps1"};
    for (const char* name : scripts) {
        stdfs::remove(vault() / name);
        stdfs::remove(copy / name);
    }
    auto exported = velk({"export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out, "\n  ✓  scripts carved into " + wine::windows_path(vault()) + "\n\n");
    auto linux_export = run_velk({"--velk-dir", copy.path().string(), "export"}, base_env(copy.path()));
    ASSERT_EQ(linux_export.status, 0) << linux_export.err;
    for (const char* name : scripts) {
        const std::string bytes = read_text(vault() / name);
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << name << ": UTF-8 byte-order mark";
        EXPECT_EQ(bytes, read_text(copy / name)) << name;
    }
}

TEST_F(WineVault, ArchiveRoundTrips) {
    write_text(*root / "src/a.txt", "alpha\r\n");
    write_text(*root / "src/sub/ünï.txt", "beta");
    auto created = velk({"archive", "create", "src", "out.tar.gz"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err, "");
    EXPECT_NE(created.out.find("  ✓  bundled src → out.tar.gz\n"), std::string::npos) << created.out;
    // GNU tar reads the names as UTF-8.
    auto listed = run_process({"tar", "-tzf", (*root / "out.tar.gz").string()},
                              {{{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}}, {}, ""});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("sub/ünï.txt\n"), std::string::npos) << listed.out;

    auto extracted = velk({"archive", "extract", "out.tar.gz", "back"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.err, "");
    EXPECT_NE(extracted.out.find("  ✓  unfurled out.tar.gz → back\n"), std::string::npos) << extracted.out;
    EXPECT_EQ(read_text(*root / "back/a.txt"), "alpha\r\n");
    EXPECT_EQ(read_text(*root / "back/sub/ünï.txt"), "beta");

    auto exported = velk({"archive", "export", id.substr(0, 8), "--output", "rune.tar.gz"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    auto imported = velk({"archive", "import", "rune.tar.gz"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_NE(imported.out.find("rune sealed: "), std::string::npos) << imported.out;
    const json history = read_json(vault() / ".history");
    ASSERT_EQ(history["snapshots"].size(), 2u) << history;
    const std::string new_id = history["snapshots"][1]["id"];
    EXPECT_NE(new_id, id);
    EXPECT_EQ(read_text(vault() / "history" / new_id / "packages.json"), read_text(vault() / "packages.json"));
}

}  // namespace
}  // namespace velk::test
