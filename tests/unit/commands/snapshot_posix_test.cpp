// `velk snapshot` run in the test process against fake tools, its output
// compared whole.
#include "commands/snapshot.hpp"

#include <gtest/gtest.h>

#include "model/error.hpp"
#include "services/storage.hpp"
#include "ui/output.hpp"
#include "ui/table.hpp"
#include "unit/integrations/test_env.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

TEST(DecideUpload, TheDecisionTable) {
    using D = UploadDecision;
    struct Case {
        bool push, no_push, upload_on_snapshot, connected;
        D decision;
    };
    const Case cases[] = {
        {true, false, false, true, D::upload},       {true, false, true, true, D::upload},
        {true, false, false, false, D::push_ignored}, {true, false, true, false, D::push_ignored},
        {false, false, true, true, D::upload},       {false, false, true, false, D::nothing},
        {false, true, true, true, D::nothing},       {false, true, true, false, D::tip},
        {false, false, false, true, D::nothing},     {false, true, false, true, D::nothing},
        {false, false, false, false, D::tip},        {false, true, false, false, D::tip},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide_upload(c.push, c.no_push, c.upload_on_snapshot, c.connected), c.decision)
            << c.push << c.no_push << c.upload_on_snapshot << c.connected;
    }
}

TEST(UploadAndReport, TheIdOrTheFirstLineOfTheFailure) {
    {
        ui::TestStreams io;
        upload_and_report([] { return std::string(); });
        EXPECT_EQ(io.out(), "  ✓  pushed to platform ()\n\n");
    }
    ui::TestStreams io;
    upload_and_report([]() -> std::string {
        with_context("upload rejected\nstatus 500", [] { throw Error("connection reset"); });
        return "never";
    });
    EXPECT_EQ(io.out(),
              "  ⚠  platform upload failed: upload rejected\n"
              "  ·  local snapshot is safe — run velk push to retry\n\n");
}

struct SnapshotRun : ::testing::Test {
    FakeBin bin;
    TempDir home;
    TempDir vault;
    CommandContext ctx;

    SnapshotRun() {
        for (const char* name : {"git", "npm", "cargo", "code", "rustup"}) bin.fake(name);
        bin.system("cat");
        auto& env = bin.env();
        env.set("HOME", home.path().string());
        env.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        env.set("VELK_FAKE_LOG", std::nullopt);
        env.set("VELK_FAKE_DELAY", std::nullopt);
        env.set("APPDATA", std::nullopt);
        ctx.velk_dir = vault.path();
    }

    std::string run(cli::SnapshotArgs args) {
        ui::TestStreams io;
        run_snapshot_command(ctx, std::move(args));
        return io.out();
    }

    // Everything up to the line after the vault line, from the documents on disk.
    std::string summary(const std::optional<std::string>& tag) const {
        const auto machine = storage::load_machine(ctx.velk_dir);
        const auto env = storage::load_env(ctx.velk_dir);
        auto table = ui::new_table({"Hoard", "Count"});
        table.add_row({"Packages", std::to_string(storage::load_packages(ctx.velk_dir).packages.size())});
        table.add_row({"User env vars", std::to_string(env.user_variables.size())});
        table.add_row({"PATH entries", std::to_string(env.path_entries.size())});
        table.add_row({"VS Code extensions", std::to_string(storage::load_vscode(ctx.velk_dir).extensions.size())});
        table.add_row({"Git config keys", std::to_string(storage::load_git_config(ctx.velk_dir).entries.size())});
        std::string text = "\n  ᛒ  SNAPSHOT — realm sealed in the vault\n  " + ui::horizontal_rule() + "\n" +
                           table.render({}) + "\n\n  ✓  rune " + machine.snapshot_id.to_string() +
                           " sealed for realm " + machine.hostname + "\n";
        if (tag) text += "  ·  tagged as " + *tag + "\n";
        text += "  ·  vault " + vault.path().string() + "\n\n";
        return text;
    }
};

TEST_F(SnapshotRun, NotConnectedWithATagEndsWithTheTip) {
    const std::string out = run({.tag = "prod"});
    EXPECT_EQ(out, summary("prod") + "  ·  tip: velk login to back up snapshots to the Velk Platform\n\n");
    // The counts are those of the documents: npm's four and cargo's three
    // recorded packages, the five extensions and six git settings.
    EXPECT_NE(out.find("│ Packages            7     │"), std::string::npos) << out;
    EXPECT_NE(out.find("│ VS Code extensions  5     │"), std::string::npos) << out;
    EXPECT_NE(out.find("│ Git config keys     6     │"), std::string::npos) << out;
}

TEST_F(SnapshotRun, PushWhileNotConnectedIsIgnoredWithAWarning) {
    const std::string out = run({.push = true});
    EXPECT_EQ(out, summary(std::nullopt) + "  ⚠  --push ignored: not connected. Run velk login first.\n\n");
}

TEST_F(SnapshotRun, AnUploadThatFailsLeavesTheSnapshotAndSucceeds) {
    ctx.config.platform.url = "https://platform.example";
    ctx.config.platform.token_key = "velk-platform";
    ctx.config.platform.upload_on_snapshot = true;
    const std::string out = run({});
    EXPECT_EQ(out, summary(std::nullopt) +
                       "  ⚠  platform upload failed: the platform is not available in this build\n"
                       "  ·  local snapshot is safe — run velk push to retry\n\n");
    // --no-push: no upload and no tip.
    const std::string again = run({.no_push = true});
    EXPECT_EQ(again, summary(std::nullopt));
}

TEST_F(SnapshotRun, UploadOnSnapshotWithoutAPlatformPrintsNothingMore) {
    ctx.config.platform.upload_on_snapshot = true;
    const std::string out = run({});
    EXPECT_EQ(out, summary(std::nullopt));
}

TEST_F(SnapshotRun, KeepLastComesFromTheSettings) {
    ctx.config.snapshot.keep_last = 1;
    run({});
    run({});
    EXPECT_EQ(std::distance(stdfs::directory_iterator(vault / "history"), stdfs::directory_iterator()), 1);
}

TEST_F(SnapshotRun, AFailedCapturePrintsNothingAndFails) {
    stdfs::create_directories(vault / "machine.json");
    ui::TestStreams io;
    EXPECT_THROW(run_snapshot_command(ctx, {}), std::exception);
    EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace velk::commands
