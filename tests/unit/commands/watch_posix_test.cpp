// `velk watch --follow` with the real sync: each drift is captured into the
// vault against fake tools and uploaded to the loopback platform. Only the
// samples and Ctrl-C are scripted.
#include <gtest/gtest.h>

#include <deque>

#include "commands/watch.hpp"
#include "model/vault.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "support/test_env.hpp"
#include "ui/streams.hpp"
#include "utils/fs.hpp"

namespace velk::commands {
namespace {

using watcher_service::EnvState;

// This uses the real system_watch_world and replaces only sampling and Ctrl-C. Three samples give
// a baseline and two drifting cycles, so two snapshots are stored and two uploads are tried. The
// platform accepts the first upload and refuses the second.
TEST(WatchSync, DriftIsSnapshottedTaggedWatchAndUploadedEachTime) {
    test::FakeBin bin;
    bin.system("cat");
    test::TempDir home;
    test::TempDir vault;
    // HOME points at an empty folder, so the captured state does not come from the real home
    // directory.
    bin.env().set("HOME", home.path().string());
    bin.env().set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
    test::MemoryTokenStore store;
    test::FakePlatform platform;
    // The first upload is taken, the second refused.
    platform.reply("POST", "/api/ingest", {{200, R"({"snapshotId":"remote-9"})"}, {503, "down for upkeep"}});
    CommandContext ctx;
    ctx.velk_dir = vault.path();
    ctx.config.platform = {platform.url(), "velk-platform:" + platform.url(), true};
    // The token is stored under the configured key; the sync looks it up there before it uploads.
    store.entries[*ctx.config.platform.token_key] = "tok";

    std::deque<EnvState> samples{{"t", {}, {}}, {"t", {{"A", "1"}}, {}}, {"t", {{"A", "2"}}, {}}};
    ctrl_c::Notification ctrl_c;
    auto world = system_watch_world(ctx);
    world.sample = [&] {
        EnvState next = samples.front();
        samples.pop_front();
        // The check runs after the pop, so Ctrl-C is pressed while the third sample is being
        // taken, and the loop stops after that cycle.
        if (samples.empty()) ctrl_c.notify();
        return next;
    };
    world.install_ctrl_c = [] {};
    world.ctrl_c = &ctrl_c;

    ui::TestStreams io;
    run_watch_command_in({0, true, std::nullopt, false}, ctx.config.platform, world);
    const std::string out = io.out();
    const auto synced = out.find("  ✓  synced to platform (remote-9)\n");
    EXPECT_NE(synced, std::string::npos) << out;
    // Searching from the success line makes the refused upload's warning come after it.
    EXPECT_NE(out.find("  ⚠  platform sync failed: ", synced), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\n  ✓  ravens recalled\n")) << out;

    const auto index = HistoryIndex::from_json(fs::read_file(vault.path() / ".history"));
    ASSERT_EQ(index.snapshots.size(), 2u);
    // Both stored snapshots carry the watch tag and neither is untagged.
    for (const auto& entry : index.snapshots) EXPECT_EQ(entry.tag, "watch");
    EXPECT_EQ(platform.requests().size(), 2u);
}

}  // namespace
}  // namespace velk::commands
