// `velk snapshot` run in the test process against fake tools, its output
// compared whole.
#include "commands/snapshot.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "base/error.hpp"
#include "support/test_env.hpp"
#include "ui/output.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"

#include <nlohmann/json.hpp>

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

// No row here sets both push and no_push.
TEST(DecideUpload, TheDecisionTable) {
    using D = UploadDecision;
    struct Case {
        bool push, no_push, upload_on_snapshot, connected;
        D decision;
    };
    // Connected: push uploads, and without push only upload_on_snapshot uploads, unless no_push is
    // given. Not connected: push gives push_ignored, and otherwise the tip is shown unless
    // upload_on_snapshot is set without no_push. For example, the row false,true,true,false has
    // no_push, so it gives tip.
    const Case cases[] = {
        {true, false, false, true, D::upload},       {true, false, true, true, D::upload},
        {true, false, false, false, D::push_ignored}, {true, false, true, false, D::push_ignored},
        {false, false, true, true, D::upload},       {false, false, true, false, D::nothing},
        {false, true, true, true, D::nothing},       {false, true, true, false, D::tip},
        {false, false, false, true, D::nothing},     {false, true, false, true, D::nothing},
        {false, false, false, false, D::tip},        {false, true, false, false, D::tip},
    };
    for (const auto& c : cases) {
        // The streamed message prints the four booleans as digits, e.g. "1001", so a failing row
        // can be told apart.
        EXPECT_EQ(decide_upload(c.push, c.no_push, c.upload_on_snapshot, c.connected), c.decision)
            << c.push << c.no_push << c.upload_on_snapshot << c.connected;
    }
}

TEST(UploadAndReport, TheIdOrTheFirstLineOfTheFailure) {
    {
        ui::TestStreams io;
        upload_and_report([] { return std::string(); });
        // An empty id still prints the brackets, as "()".
        EXPECT_EQ(io.out(), "  ✓  pushed to platform ()\n\n");
    }
    ui::TestStreams io;
    upload_and_report([]() -> std::string {
        // The printed reason is only the first line of the outermost context ("upload rejected");
        // both the second line and the inner cause are left out.
        with_context("upload rejected\nstatus 500", [] { throw Error("connection reset"); });
        return "never";
    });
    EXPECT_EQ(io.out(),
              "  ⚠  platform upload failed: upload rejected\n"
              "  ·  local snapshot is safe — run velk push to retry\n\n");
}

TEST(UploadAndReport, WhatThePlatformSaysIsShownEscaped) {
    {
        ui::TestStreams io;
        // A control byte in the returned id is printed as a \x escape, so ESC becomes \x1b.
        upload_and_report([] { return std::string("id\x1b[2J"); });
        EXPECT_EQ(io.out(), "  ✓  pushed to platform (id\\x1b[2J)\n\n");
    }
    ui::TestStreams io;
    // Control bytes become \x escapes (BEL as \x07, CR as \x0d), and the message is cut at the
    // first newline, so "at the gate" never shows.
    upload_and_report([]() -> std::string { throw Error("\x1b]52;c;cm0=\x07 rejected\r\nat the gate"); });
    EXPECT_EQ(io.out(),
              "  ⚠  platform upload failed: \\x1b]52;c;cm0=\\x07 rejected\\x0d\n"
              "  ·  local snapshot is safe — run velk push to retry\n\n");
}

// Fake tools read recorded answers from the shared recordings folder. The environment is cut down
// to PATH, HOME and VELK_FAKE_DATA, and a fresh temporary vault serves as the Velk directory.
struct SnapshotRun : ::testing::Test {
    FakeBin bin;
    TempDir home;
    TempDir vault;
    CommandContext ctx;

    SnapshotRun() {
        for (const char* name : {"git", "npm", "cargo", "code", "rustup"}) bin.fake(name);
        bin.system("cat");
        auto& env = bin.env();
        // Nothing else in the environment, so that its count is known.
        for (const auto& entry : platform::environment_block()) {
            // PATH stays because the fake tools are found through it; it is also what gives the
            // single PATH entry in the summary.
            if (entry.name != "PATH") env.set(entry.name, std::nullopt);
        }
        env.set("HOME", home.path().string());
        env.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        ctx.velk_dir = vault.path();
    }

    std::string run(cli::SnapshotArgs args) {
        ui::TestStreams io;
        // Exceptions from the command are not caught here, so a failing capture ends the test
        // unless it is expected.
        run_snapshot_command(ctx, std::move(args));
        return io.out();
    }

    // The id the output names, once it is known to be the snapshot just
    // sealed: the vault's machine document and a history folder carry it.
    std::string sealed_id(const std::string& out) const {
        // Matches a version-4 UUID: the third group must begin with "4". The leading newline ties
        // the match to the start of the rune line.
        static const std::regex line("\n  ✓  rune ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}) ");
        std::smatch match;
        if (!std::regex_search(out, match, line)) {
            ADD_FAILURE() << "no sealed rune in:\n" << out;
            return {};
        }
        const std::string id = match[1];
        // Links the printed id to the files written: it must appear quoted in machine.json and
        // name a folder under history.
        EXPECT_NE(test::read_text(vault / "machine.json").find("\"" + id + "\""), std::string::npos) << id;
        EXPECT_TRUE(stdfs::is_directory(vault / "history" / id)) << id;
        return id;
    }

    // Everything up to the line after the vault line, the tag as shown. The counts are those of
    // the recordings: npm's four and cargo's three packages, five extensions,
    // eleven git settings; HOME and VELK_FAKE_DATA; the fake tools' folder.
    std::string summary(const std::string& out, const std::optional<std::string>& tag) const {
        // sealed_id runs inside this function, so every comparison with the summary also checks
        // the vault for the printed id.
        std::string text = "\n  ᛒ  SNAPSHOT — realm sealed in the vault\n  " + ui::horizontal_rule() + "\n"
                           "┌───────────────────────────┐\n"
                           "│ Hoard               Count │\n"
                           "╞═══════════════════════════╡\n"
                           "│ Packages            7     │\n"
                           "│ User env vars       2     │\n"
                           "│ PATH entries        1     │\n"
                           "│ VS Code extensions  5     │\n"
                           "│ Git config keys     11    │\n"
                           "└───────────────────────────┘\n"
                           "\n"
                           "  ✓  rune " + sealed_id(out) + " sealed for realm " + host_name() + "\n";
        if (tag) text += "  ·  tagged as " + *tag + "\n";
        text += "  ·  vault " + vault.path().string() + "\n\n";
        return text;
    }

    static std::string host_name() {
        char host[256] = {};
        // Passing size-1 keeps the last byte zero, so a truncated name still ends. A failed call
        // or an empty name gives "unknown".
        return ::gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0' ? host : "unknown";
    }
};

TEST_F(SnapshotRun, NotConnectedWithATagEndsWithTheTip) {
    const std::string out = run({.tag = "prod"});
    // Not connected, so with neither push nor upload_on_snapshot the decision table gives the tip
    // after the summary.
    EXPECT_EQ(out, summary(out, "prod") + "  ·  tip: velk login to back up snapshots to the Velk Platform\n\n");
}

TEST_F(SnapshotRun, AHostileTagIsShownEscaped) {
    const std::string out = run({.tag = "\x1b[8m\x1b]52;c;cm0=\x07"});
    EXPECT_EQ(out, summary(out, "\\x1b[8m\\x1b]52;c;cm0=\\x07") +
                       "  ·  tip: velk login to back up snapshots to the Velk Platform\n\n");
}

TEST_F(SnapshotRun, PushWhileNotConnectedIsIgnoredWithAWarning) {
    const std::string out = run({.push = true});
    // push_ignored: the warning takes the place of the tip.
    EXPECT_EQ(out, summary(out, std::nullopt) + "  ⚠  --push ignored: not connected. Run velk login first.\n\n");
}

TEST_F(SnapshotRun, AnUploadThatFailsLeavesTheSnapshotAndSucceeds) {
    // The token key does not carry the platform URL, so the upload fails with that reason. The
    // command still returns normally after printing the sealed summary.
    ctx.config.platform.url = "https://platform.example";
    ctx.config.platform.token_key = "velk-platform";
    ctx.config.platform.upload_on_snapshot = true;
    const std::string out = run({});
    EXPECT_EQ(out, summary(out, std::nullopt) +
                       "  ⚠  platform upload failed: platform token key does not match the platform URL — run "
                       "`velk login` again\n"
                       "  ·  local snapshot is safe — run velk push to retry\n\n");
    // --no-push: no upload and no tip.
    const std::string again = run({.no_push = true});
    EXPECT_EQ(again, summary(again, std::nullopt));
}

TEST_F(SnapshotRun, AConnectedMachineUploadsTheSnapshotJustTaken) {
    test::MemoryTokenStore store;
    test::FakePlatform platform;
    platform.reply("POST", "/api/ingest", {{200, R"({"snapshotId":"remote-7"})"}});
    ctx.config.platform.url = platform.url();
    // The key is "velk-platform:" followed by the platform URL; the stored token is filed under
    // that same key.
    ctx.config.platform.token_key = "velk-platform:" + platform.url();
    store.entries[*ctx.config.platform.token_key] = "tok";
    const std::string out = run({.push = true});
    EXPECT_EQ(out, summary(out, std::nullopt) + "  ✓  pushed to platform (remote-7)\n\n");
    const auto sent = nlohmann::json::parse(platform.requests().at(0).body);
    // The body sent carries the id that was just printed and sealed, so the upload is of this
    // run's snapshot.
    EXPECT_EQ(sent["machine"]["snapshot_id"], sealed_id(out));
}

TEST_F(SnapshotRun, UploadOnSnapshotWithoutAPlatformPrintsNothingMore) {
    // No platform URL means not connected, and upload_on_snapshot without no_push is the one
    // unconnected case with neither an upload nor a tip.
    ctx.config.platform.upload_on_snapshot = true;
    const std::string out = run({});
    EXPECT_EQ(out, summary(out, std::nullopt));
}

TEST_F(SnapshotRun, KeepLastComesFromTheSettings) {
    ctx.config.snapshot.keep_last = 1;
    run({});
    run({});
    // With keep_last 1, the second snapshot leaves exactly one folder in history.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(vault / "history"), stdfs::directory_iterator()), 1);
}

TEST_F(SnapshotRun, AFailedCapturePrintsNothingAndFails) {
    // A directory where machine.json should be makes the capture throw before anything is printed,
    // so no summary appears.
    stdfs::create_directories(vault / "machine.json");
    ui::TestStreams io;
    EXPECT_THROW(run_snapshot_command(ctx, {}), std::exception);
    EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace velk::commands
