// `velk restore` and `velk rollback` as the real binary runs them: fake
// Windows tools alone on PATH (a PowerShell that keeps user variables in a
// file), the real git writing a private global file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "e2e/realm.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// Runs restore and rollback of the built program on a Realm whose PATH holds only fake tools, then
// reads back what the fakes logged and wrote. RestoreRealm adds a file where the fake PowerShell
// keeps user variables. seal_then_prepare snapshots, then adds two packages to packages.json in
// the vault and in every history folder. It also swaps in the real git with a private global
// config and names one package whose install the fakes fail. Tests that need those packages call
// it before restore or rollback; the secret-variable test snapshots on its own instead.
struct RestoreRealm : Realm {
    RestoreRealm() { env["VELK_FAKE_PS_STATE"] = (home / "user-env.txt").string(); }

    // Captures with the fakes, then swaps in the real git with its own
    // global file and adds packages this machine lacks.
    void seal_then_prepare() {
        // Tagged prod so the dry run and rollback can name this snapshot.
        ProcessResult snap = velk({"snapshot", "--tag", "prod"});
        ASSERT_EQ(snap.status, 0) << snap.err;
        // The vault's top level and each history folder hold a packages.json; every copy is edited
        // so that whichever one a command reads holds the added packages.
        std::vector<stdfs::path> folders = {vault.path()};
        for (const auto& e : stdfs::directory_iterator(vault / "history")) folders.push_back(e.path());
        for (const auto& p : folders) {
                auto doc = nlohmann::ordered_json::parse(read_text(p / "packages.json"));
                // ripgrep installs through the fakes; broken-tool is named in
                // VELK_FAKE_FAIL_INSTALL below, so its install fails.
                doc["packages"].push_back({{"id", "ripgrep"}, {"name", "ripgrep"}, {"version", "14.1.0"},
                                           {"source", "chocolatey"}, {"install_command", "choco install ripgrep -y"}});
                doc["packages"].push_back({{"id", "broken-tool"}, {"name", "broken-tool"}, {"version", "1.0.0"},
                                           {"source", "npm"}, {"install_command", "npm install -g broken-tool"}});
                write_text(p / "packages.json", doc.dump(2));
        }
        // git is swapped only after the snapshot, so the capture used the fake git and restore
        // writes into the real git's global file; GIT_CONFIG_NOSYSTEM keeps the system file out.
        stdfs::remove(bin / "git");
        stdfs::create_symlink("/usr/bin/git", bin / "git");
        env["GIT_CONFIG_GLOBAL"] = (home / "gitconfig").string();
        env["GIT_CONFIG_NOSYSTEM"] = "1";
        env["VELK_FAKE_FAIL_INSTALL"] = "broken-tool";
        // The log is deleted so later checks see only what restore ran.
        stdfs::remove(home / "fake.log");
    }
};

TEST(RestoreE2e, AppliesWritesTheReportAndFailsLast) {
    RestoreRealm realm;
    realm.seal_then_prepare();
    ProcessResult run = realm.velk({"restore", "--apply", "--non-interactive", "--only", "packages,git,env,path"});
    // The one failing install makes the run exit 1; standard error starts with that package's
    // failure and ends with the overall failure line.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("  ✗  broken-tool failed (exit 1): npm error code E404\n")) << run.err;
    EXPECT_TRUE(run.err.ends_with("Error: restore completed with failures — see the report above\n")) << run.err;
    EXPECT_TRUE(run.out.starts_with("\n  ᛞ  RESTORE — bind realm to vault\n")) << run.out;
    EXPECT_NE(run.out.find("  →  choco install ripgrep -y\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  →  git config --global user.name <value>\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  ·  extensions — · git "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  ·  full report: " + realm.vault.path().string() + "/logs/restore-"), std::string::npos);

    const std::string log = read_text(realm.home / "fake.log");
    // ripgrep is installed before broken-tool, in the order they were appended to packages.json.
    EXPECT_NE(log.find("\nchoco install ripgrep -y\nnpm install -g broken-tool\n"), std::string::npos)
        << log;
    // The variables velk saw at capture, set for the user; the machine's own
    // (USERNAME) left alone; PATH merged, not replaced.
    const std::string user_env = read_text(realm.home / "user-env.txt");
    EXPECT_NE(user_env.find("EDITOR=vim\n"), std::string::npos) << user_env;
    EXPECT_EQ(user_env.find("USERNAME="), std::string::npos) << user_env;
    EXPECT_NE(user_env.find("Path=" + realm.bin.path().string() + "\n"), std::string::npos) << user_env;
    const std::string gitconfig = read_text(realm.home / "gitconfig");
    // The user name captured through the fake git is written by the real git into the private
    // global file.
    EXPECT_NE(gitconfig.find("name = Astrid Dahl"), std::string::npos) << gitconfig;

    std::vector<stdfs::path> reports;
    for (const auto& e : stdfs::directory_iterator(realm.vault / "logs")) {
        if (e.path().filename().string().starts_with("restore-")) reports.push_back(e.path());
    }
    // Exactly one restore report is expected in logs.
    ASSERT_EQ(reports.size(), 1u);
    const auto report = nlohmann::json::parse(read_text(reports[0]));
    EXPECT_EQ(report["applied"], true);
    // The report's timestamp carries an explicit +00:00 offset.
    EXPECT_TRUE(report["timestamp"].get<std::string>().ends_with("+00:00"));
}

// A refused variable write is reported with "<value>" where the value stood:
// in the command and in PowerShell's own error, which repeats the failing
// line. The report file and --json hold the same entries, no value.
TEST(RestoreE2e, AFailedVariableWriteKeepsTheValueOutOfTheReport) {
    RestoreRealm realm;
    // The value holds an apostrophe and a typographic quote, characters that a PowerShell
    // single-quoted string must escape.
    const std::string secret = "hunter2-it's-\u2019-secret";
    realm.env["SECRET_TOKEN"] = secret;
    ProcessResult snap = realm.velk({"snapshot"});
    ASSERT_EQ(snap.status, 0) << snap.err;
    // Set only after the snapshot, so capture succeeds and only the restore's variable writes are
    // refused by the fake PowerShell.
    realm.env["VELK_FAKE_PS_FAIL_ECHO"] = "Requested registry access is not allowed.";

    ProcessResult run = realm.velk({"restore", "--apply", "--json", "--only", "env,path"});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    // Builds the expected error: the command and PowerShell's echoed line, each with '<value>'
    // where the value stood.
    const auto failure = [](const std::string& name) {
        const std::string script = "[Environment]::SetEnvironmentVariable('" + name + "', <value>, 'User')";
        return "command `pwsh -NoProfile -Command " + script + "` failed with exit code 1: " + script;
    };
    const auto& errors = doc["environment"]["errors"];
    EXPECT_NE(std::find(errors.begin(), errors.end(), "SECRET_TOKEN: " + failure("SECRET_TOKEN")), errors.end())
        << errors.dump(2);
    // The PATH failure is reported under the variable name Path, masked the same way.
    EXPECT_EQ(doc["path"]["errors"], nlohmann::json::array({"PATH: " + failure("Path")}));

    std::vector<stdfs::path> reports;
    for (const auto& e : stdfs::directory_iterator(realm.vault / "logs")) {
        if (e.path().filename().string().starts_with("restore-")) reports.push_back(e.path());
    }
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = read_text(reports[0]);
    // The report file parses to the same document as the --json output.
    EXPECT_EQ(nlohmann::json::parse(report), doc);
    // Neither the secret nor the PATH value may appear in standard output, standard error or the
    // report.
    for (const std::string& text : {run.out, run.err, report}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find(realm.bin.path().string()), std::string::npos) << "the PATH value: " << text;
    }
}

TEST(RestoreE2e, JsonDryRunIsTheOnlyOutput) {
    RestoreRealm realm;
    realm.seal_then_prepare();
    // Without --apply this is a dry run of the prod snapshot; --json must leave standard error
    // empty.
    ProcessResult run = realm.velk({"restore", "prod", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["snapshot"], "prod");
    EXPECT_EQ(doc["applied"], false);
    EXPECT_FALSE(stdfs::exists(realm.vault / "logs" / "restore"));
    // The fake log holds no choco install, so nothing was installed.
    EXPECT_EQ(read_text(realm.home / "fake.log").find("choco install"), std::string::npos);
}

TEST(RollbackE2e, AppliesTheTaggedSnapshot) {
    RestoreRealm realm;
    realm.seal_then_prepare();
    ProcessResult run = realm.velk({"rollback", "prod", "--apply"});
    // Rollback reaches the same failing package, so it also exits 1.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(run.out.starts_with("\n  ᛞ  ROLLBACK — wind back the realm\n  ════")) << run.out;
    EXPECT_EQ(run.out.find("SECTION"), std::string::npos) << run.out;
    EXPECT_TRUE(run.err.ends_with("Error: rollback completed with failures — see the report above\n")) << run.err;
    const std::string log = read_text(realm.home / "fake.log");
    EXPECT_NE(log.find("choco install ripgrep -y\n"), std::string::npos) << log;
    // Rollback also installs editor extensions, which the fake code logs.
    EXPECT_NE(log.find("code --install-extension "), std::string::npos) << log;
    // Passes when logs is absent or empty, or when its first listed entry is not named restore-.
    EXPECT_FALSE(stdfs::exists(realm.vault / "logs") && !stdfs::is_empty(realm.vault / "logs") &&
                 stdfs::directory_iterator(realm.vault / "logs")->path().filename().string().starts_with("restore-"));
}

}  // namespace
}  // namespace velk::test
