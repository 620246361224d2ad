#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "asgard/store.hpp"
#include "e2e/realm.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;

// The started programs run on their own; wait until each has logged.
std::vector<std::string> log_lines(const stdfs::path& log, std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        lines.clear();
        if (stdfs::exists(log)) {
            std::string text = read_text(log), line;
            for (char c : text) {
                if (c == '\n') {
                    lines.push_back(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
        }
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Activate, StartsEverythingAndPrintsTheJsonReport) {
    Realm realm;
    for (const char* name : {"cmd.exe", "explorer.exe", "code.cmd"}) {
        stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / name, realm.bin / name);
    }
    realm.env["PATHEXT"] = ".exe;.cmd";
    write_text(asgard::store::root_dir(realm.vault.path()) / "work" / "profile.yaml",
               "name: work\n"
               "env: {GREETING: hi}\n"
               "vscode_workspace: /w/ws.code-workspace\n"
               "startup_apps:\n"
               "  - {name: Calc, command: 'shell:AppsFolder\\Calc!App'}\n"
               "  - {name: Doc, command: notes.txt, cwd: /docs, window: minimized}\n"
               "browser_urls: ['https://example.com/?a=1&b=%x%']\n");
    const auto r = realm.velk({"activate", "work", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n  \"failed\": [],\n  \"layout_applied\": [],\n  \"layout_failed\": [],\n  \"profile\": \"work\",\n"
              "  \"started\": [\n    \"vscode: /w/ws.code-workspace\",\n    \"app: Calc\",\n    \"app: Doc\",\n"
              "    \"url: example.com (https://example.com/?a=1&b=%x%)\"\n  ]\n}\n");
    const std::string code = (realm.bin / "code.cmd").string();
    EXPECT_THAT(log_lines(realm.home / "fake.log", 4),
                ElementsAre("cmd.exe /C " + code + " /w/ws.code-workspace", "cmd.exe /C start  /MIN /D /docs notes.txt",
                            "cmd.exe /C start  https://example.com/?a=1&b=%x%",
                            "explorer.exe shell:AppsFolder\\Calc!App"));
    const auto state = realm.velk({"current", "--json"});
    EXPECT_NE(state.out.find("work"), std::string::npos);
}

TEST(Activate, StateIsSavedWhenEveryLaunchFails) {
    Realm realm;  // no cmd.exe, explorer.exe or code on this PATH
    stdfs::remove(realm.bin / "code");
    write_text(asgard::store::root_dir(realm.vault.path()) / "dark" / "profile.yaml",
               "name: dark\nstartup_apps: [{name: Ghost, command: ghost}]\n");
    const auto r = realm.velk({"activate", "dark"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  ✗  shattered    (1)\n      ✗ app: Ghost — failed to launch app `Ghost`\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(read_text(asgard::store::state_path(asgard::store::root_dir(realm.vault.path()))).find("\"dark\""),
              std::string::npos);

    Realm empty;
    const auto missing = empty.velk({"activate", "nope"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("profile `nope` not found. Run `velk activate asgard` to create one."),
              std::string::npos)
        << missing.err;
    const auto root = asgard::store::root_dir(empty.vault.path());
    EXPECT_TRUE(stdfs::is_directory(root));  // the store is made before the profile is looked up
    EXPECT_FALSE(stdfs::exists(asgard::store::state_path(root)));
}

TEST(Activate, TheSelectorWithoutATerminalFailsAtOnce) {
    Realm realm;
    write_text(asgard::store::root_dir(realm.vault.path()) / "work" / "profile.yaml", "name: work\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"activate"}, {"activate", "Asgard"}, {"asgard"}, {"asgard", "--non-interactive", "--json"}}) {
        const auto r = realm.velk(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_EQ(r.err,
                  "Error: interactive selector requires a TTY; pass a profile name or drop --non-interactive\n")
            << args.back();
    }
}

}  // namespace
}  // namespace velk::test
