// The realm commands (`profile`, `current`, `deactivate`) and `batmode` run
// as the built program, without a terminal and without colour.

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// Runs the realm and batmode commands of the built program against a temporary home, with NO_COLOR
// set on every call, and checks exact output, exit status and files. Tests seed the store by
// writing profile.yaml and .state.json under .velk/asgard directly, then read back what the
// commands change. The fixture gives each test a fresh TempDir, so stores never carry over. Within
// a test the order of calls matters, because later expectations rest on the state earlier commands
// left.
class RealmCommandsTest : public ::testing::Test {
protected:
    // The environment is rebuilt on each call from the home path, so an entry added here lasts one
    // call only. The home is also passed as run_velk's third argument, and the export test finds
    // work.tar.gz in the home and imports it by relative name.
    ProcessResult velk(const std::vector<std::string>& args) {
        auto env = base_env(home.path());
        env["NO_COLOR"] = "1";
        return run_velk(args, env, home.path());
    }
    // The realm store lives under the home's .velk/asgard.
    stdfs::path store() const { return home / ".velk" / "asgard"; }
    TempDir home;
};

TEST_F(RealmCommandsTest, ListCurrentDeactivateDelete) {
    auto empty = velk({"profile", "list"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // Concatenating std::string() after the first literal makes the sum a std::string, so the
    // remaining literals join onto it. The empty store prints the heading and a 'no realms forged
    // yet' line.
    EXPECT_EQ(empty.out,
              "\n  ᚨ  ASGARD — realms in the vault\n  " + std::string() +
                  "────────────────────────────────────────────────────────────\n"
                  "  ○  no realms forged yet — run velk asgard to forge one\n\n");

    // The env map holds two keys, which `current` reports below as '2 runes'.
    write_text(store() / "work" / "profile.yaml", "name: work\ndescription: Day job\nenv: {A: 1, B: 2}\n");
    // The state file marks work as active and lists it once in recent.
    write_text(store() / ".state.json",
               R"({"active_profile": "work", "activated_at": "2020-01-01T00:00:00Z",
                   "recent": [{"name": "work", "activated_at": "2020-01-01T00:00:00Z"}]})");
    auto listed = velk({"profile", "list", "--json"});
    EXPECT_EQ(listed.out,
              "{\n  \"active\": \"work\",\n  \"profiles\": [\n    {\n      \"browser_url_count\": 0,\n"
              "      \"description\": \"Day job\",\n      \"has_vscode\": false,\n      \"name\": \"work\",\n"
              "      \"startup_app_count\": 0\n    }\n  ]\n}\n");

    auto current = velk({"current"});
    EXPECT_NE(current.out.find("  ●  realm    work\n"), std::string::npos) << current.out;
    EXPECT_NE(current.out.find("  ·  bears    2 runes\n  ·  scroll   Day job\n\n"), std::string::npos) << current.out;

    auto deactivated = velk({"deactivate"});
    ASSERT_EQ(deactivated.status, 0) << deactivated.err;
    EXPECT_EQ(deactivated.out,
              "\n  ✓  realm work unbound\n"
              "  ·  env was applied per-process; spawned warriors still hold their copy until they fall\n\n");
    EXPECT_EQ(velk({"current", "--json"}).out,
              "{\n  \"recent\": [\n    {\n      \"name\": \"work\",\n"
              "      \"activated_at\": \"2020-01-01T00:00:00Z\"\n    }\n  ]\n}\n");
    // A second deactivate finds nothing bound and says so.
    EXPECT_NE(velk({"deactivate"}).out.find("  ○  no realm bound\n"), std::string::npos);

    // Without a terminal nothing is asked.
    auto deleted = velk({"profile", "delete", "work"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    // Without a terminal, delete asks for no confirmation and removes the profile folder.
    EXPECT_EQ(deleted.out, "  ✓  realm work dissolved\n");
    EXPECT_FALSE(stdfs::exists(store() / "work"));
    // Deleting the profile also drops it from recent.
    EXPECT_EQ(velk({"current", "--json"}).out, "{\n  \"recent\": []\n}\n");

    // Deleting the same name again fails with status 1 and a not-found message.
    auto missing = velk({"profile", "delete", "work"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("profile `work` not found"), std::string::npos) << missing.err;
}

// Without a terminal the interactive sub-commands fail at once, asking nothing.
TEST_F(RealmCommandsTest, CreateAndEditNeedATerminal) {
    write_text(store() / "work" / "profile.yaml", "name: work\n");
    // create fails for want of a terminal whether or not --name is given. edit checks that the
    // profile exists first, so ghost reports not found while work reports the terminal
    // requirement.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"profile", "create"},
         "Error: `velk profile create` requires a TTY; pre-author a YAML and use `velk profile import`\n"},
        {{"profile", "create", "--name", "dev"},
         "Error: `velk profile create` requires a TTY; pre-author a YAML and use `velk profile import`\n"},
        {{"profile", "edit", "ghost"}, "Error: profile `ghost` not found\n"},
        {{"profile", "edit", "work"}, "Error: `velk profile edit` requires a TTY\n"},
    };
    for (const auto& [args, err] : cases) {
        auto r = velk(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.err, err) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
    }
    // profile.yaml is unchanged and no dev folder appeared, so the failed commands wrote nothing.
    EXPECT_EQ(read_text(store() / "work" / "profile.yaml"), "name: work\n");
    EXPECT_FALSE(stdfs::exists(store() / "dev"));
}

TEST_F(RealmCommandsTest, ExportImportRoundTrip) {
    write_text(store() / "work" / "profile.yaml", "name: work\n");
    write_text(store() / "work" / "notes.txt", "n");
    auto exported = velk({"profile", "export", "work"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "  ✓  realm work bundled to work.tar.gz\n");
    // The system tar on a minimal PATH lists the archive; its first entry is work/, so the bundle
    // is rooted at the profile name.
    auto listing = run_process({"tar", "-tzf", (home / "work.tar.gz").string()}, {.env = {{"PATH", "/usr/bin:/bin"}}});
    EXPECT_EQ(listing.out.substr(0, 6), "work/\n");

    // Importing over an existing profile is refused without --force.
    auto refused = velk({"profile", "import", "work.tar.gz"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("profile `work` already exists; pass --force to overwrite"), std::string::npos);
    // Once the profile is removed, the same archive imports and brings back notes.txt; with
    // --force it then imports over that copy.
    stdfs::remove_all(store() / "work");
    auto imported = velk({"profile", "import", "work.tar.gz"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "  ✓  realm work imported\n");
    EXPECT_EQ(read_text(store() / "work" / "notes.txt"), "n");
    EXPECT_EQ(velk({"profile", "import", "work.tar.gz", "--force"}).status, 0);
}

TEST_F(RealmCommandsTest, BatmodeFlows) {
    EXPECT_EQ(velk({"batmode", "list", "--json"}).out, "{\n  \"profiles\": {}\n}\n");
    // Binding a program that does not exist still succeeds, and its launch failure is reported
    // later.
    ASSERT_EQ(velk({"batmode", "add", "mix", "velk-missing-program"}).status, 0);
    auto added = velk({"batmode", "add", "mix", "true", "--args", "a", "b"});
    EXPECT_EQ(added.out, "  ✓  bound true to profile mix\n");
    // Entries keep the order they were added; an entry given no --args is stored with an empty
    // list, and the value true is quoted in the YAML.
    EXPECT_EQ(read_text(home / ".velk" / "batmode.yaml"),
              "profiles:\n  mix:\n    - path: velk-missing-program\n      args: []\n"
              "    - path: \"true\"\n      args:\n        - a\n        - b\n");
    auto shown = velk({"batmode", "show", "mix", "--json"});
    EXPECT_EQ(shown.out,
              "[\n  {\n    \"path\": \"velk-missing-program\",\n    \"args\": []\n  },\n"
              "  {\n    \"path\": \"true\",\n    \"args\": [\n      \"a\",\n      \"b\"\n    ]\n  }\n]\n");

    // Launch lists each entry, then the failure of the missing program, then a 'partial 1/2'
    // summary, and still exits 0.
    auto launched = velk({"batmode", "launch", "mix"});
    EXPECT_EQ(launched.status, 0) << launched.err;
    EXPECT_EQ(launched.out,
              "  →  launching profile mix\n"
              "    →  velk-missing-program\n"
              "    →  true\n"
              "    ✗  velk-missing-program: No such file or directory\n"
              "  !  partial 1/2\n");

    // Index 7 against two entries is out of range, giving status 1 and a message with the entry
    // count.
    auto removed = velk({"batmode", "remove", "mix", "--index", "7"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_NE(removed.err.find("index 7 out of range; profile 'mix' has 2 entries"), std::string::npos);
    // --all removes every entry and the profile with them, so list then reports none bound.
    EXPECT_EQ(velk({"batmode", "remove", "mix", "--all"}).out, "  ✓  profile mix dissolved\n");
    EXPECT_NE(velk({"batmode", "list"}).out.find("no profiles bound"), std::string::npos);
}

}  // namespace
}  // namespace velk::test
