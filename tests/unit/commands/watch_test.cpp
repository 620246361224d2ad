// `velk watch` with the environment sampler, the sync and Ctrl-C injected:
// a process's own environment does not drift from outside.
#include "commands/watch.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "base/error.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "ui/width.hpp"

namespace velk::commands {
namespace {

using test::read_text;
using test::TempDir;
using watcher_service::EnvState;
using watcher_service::EnvVarEvent;
using watcher_service::PathEvent;
using watcher_service::WatchChangeType;

// The fixed timestamp only fills the state; events carry their own times, which is why outputs go
// through without_times.
EnvState state(std::map<std::string, std::string> vars, std::vector<std::string> path = {}) {
    return EnvState{"2026-01-01T00:00:00+00:00", std::move(vars), std::move(path)};
}

// Every RFC 3339 time in the text as "<time>".
std::string without_times(const std::string& text) {
    // Only the +00:00 offset is matched, with optional fractional seconds; the static compiles the
    // regex once.
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)");
    return std::regex_replace(text, time, "<time>");
}

// The limit is 64 characters: longer text becomes 63 characters plus the ellipsis, 64 in total.
TEST(TruncateCell, SixtyFourCharactersStay) {
    const std::string a63(63, 'a');
    EXPECT_EQ(truncate_cell(""), "");
    EXPECT_EQ(truncate_cell(std::string(64, 'a')), std::string(64, 'a'));
    EXPECT_EQ(truncate_cell(std::string(65, 'a')), a63 + "…");
    EXPECT_EQ(truncate_cell(std::string(100, 'a')), a63 + "…");
    // Characters, not bytes.
    std::string runes;
    // Each rune is three bytes, so 64 runes are 192 bytes and stay whole, while 65 are cut after
    // 189 bytes.
    for (int i = 0; i < 64; ++i) runes += "ᛒ";
    EXPECT_EQ(truncate_cell(runes), runes);
    EXPECT_EQ(truncate_cell(runes + "x"), runes.substr(0, 63 * 3) + "…");
}

TEST(DriftTable, NoEventsIsTheNoDriftLine) { EXPECT_EQ(drift_table_text({}), "  ·  no drift detected\n"); }

TEST(DriftTable, OneRowPerEventInOrder) {
    const std::string long_value(100, 'v');
    // The Name column takes its width from "typescript (npm)" (16). A modification renders as "old
    // -> new", so an empty old value leaves a leading space before "->". Escape bytes print as
    // literal \x1b text. Install, remove and upgrade map to added, removed and modified. The file
    // rename shows only its path.
    const std::vector<watcher_service::WatcherEvent> events{
        EnvVarEvent{"EMPTY_BEFORE", "", "now", "T"},
        EnvVarEvent{"GONE", "old", std::nullopt, "T"},
        EnvVarEvent{"LONG", std::nullopt, long_value, "T"},
        EnvVarEvent{"ESC", std::nullopt, "a\x1b[2Jb", "T"},
        PathEvent{WatchChangeType::deleted, "", "T"},
        PathEvent{WatchChangeType::created, "C:\\New Tools", "T"},
        watcher_service::FileEvent{WatchChangeType::renamed, "C:\\f.txt", "a", "b", "T"},
        watcher_service::PackageEvent{"winget", "Git.Git", "2.47.1", "install", "T"},
        watcher_service::PackageEvent{"npm", "left-pad", "1.3.0", "remove", "T"},
        watcher_service::PackageEvent{"npm", "typescript", "5.7.2", "upgrade", "T"},
    };
    ui::TestStreams io;
    const std::string v63 = std::string(63, 'v') + "…";
    const std::string bar = ui::repeat("─", 100);
    EXPECT_EQ(drift_table_text(events),
              "┌" + bar + "┐\n"
              "│ Kind  Change    Name              Detail                                                           │\n"
              "╞" + ui::repeat("═", 100) + "╡\n"
              "│ env   modified  EMPTY_BEFORE       -> now                                                          │\n"
              "│ env   removed   GONE              old                                                              │\n"
              "│ env   added     LONG              " + v63 + " │\n"
              "│ env   added     ESC               a\\x1b[2Jb                                                        │\n"
              "│ path  removed                                                                                      │\n"
              "│ path  added     C:\\New Tools                                                                       │\n"
              "│ file  renamed   C:\\f.txt                                                                           │\n"
              "│ pkg   added     Git.Git (winget)  2.47.1                                                           │\n"
              "│ pkg   removed   left-pad (npm)    1.3.0                                                            │\n"
              "│ pkg   modified  typescript (npm)  5.7.2                                                            │\n"
              "└" + bar + "┘\n");
}

// Sync needs follow mode, the upload flag, a URL and a token key; each case after the first
// removes exactly one of them.
TEST(PlatformSync, OnlyWhenAllFourHold) {
    struct Case {
        bool follow;
        bool upload;
        std::optional<std::string> url;
        std::optional<std::string> key;
        bool on;
    };
    const Case cases[] = {
        {true, true, "https://p", "velk-platform:https://p", true},
        {false, true, "https://p", "velk-platform:https://p", false},
        {true, false, "https://p", "velk-platform:https://p", false},
        {true, true, std::nullopt, "velk-platform:https://p", false},
        {true, true, "https://p", std::nullopt, false},
    };
    for (const auto& c : cases) {
        cli::WatchArgs args;
        args.follow = c.follow;
        PlatformConfig platform{c.url, c.key, c.upload};
        // The four flags are streamed so a failure shows which case broke.
        EXPECT_EQ(platform_sync_on(args, platform), c.on) << c.follow << c.upload << c.url.has_value() << c.key.has_value();
    }
}

// The world of a test: samples from a list (the last one repeats), a record
// of what the sync did, and a Ctrl-C of its own that a sample may press.
struct Scripted {
    std::deque<EnvState> samples;
    // Counts every sample call, the baseline included; this count is what press_ctrl_c_after is
    // compared with.
    std::size_t taken = 0;
    std::size_t press_ctrl_c_after = 0;  // 0: never
    ctrl_c::Notification ctrl_c;
    // Records the order of snapshot, push and Ctrl-C install calls across the whole run.
    std::vector<std::string> calls;
    std::function<void()> snapshot = [] {};
    std::function<std::optional<std::string>()> push = [] { return std::optional<std::string>("snap-1"); };

    WatchWorld world() {
        // The fields are built in order: the sampler, the sync's snapshot and push, the Ctrl-C
        // installer, and the notification.
        return WatchWorld{
            [this] {
                ++taken;
                if (press_ctrl_c_after != 0 && taken == press_ctrl_c_after) ctrl_c.notify();
                EnvState next = samples.front();
                // The last sample is never popped, so any further cycle sees the same state and
                // finds no drift.
                if (samples.size() > 1) samples.pop_front();
                return next;
            },
            [this] {
                calls.push_back("snapshot");
                snapshot();
            },
            [this] {
                calls.push_back("push");
                return push();
            },
            [this] { calls.push_back("install"); },
            &ctrl_c,
        };
    }
};

cli::WatchArgs watch_args(bool follow, bool json, std::optional<std::filesystem::path> record = std::nullopt) {
    // An interval of 0 makes each wait immediate; it shows up as "sampling every 0s".
    return cli::WatchArgs{0, follow, std::move(record), json};
}

const std::string k_a_modified =
    "┌──────────────────────────────┐\n"
    "│ Kind  Change    Name  Detail │\n"
    "╞══════════════════════════════╡\n"
    "│ env   modified  A     1 -> 2 │\n"
    "└──────────────────────────────┘\n";
const std::string k_small_table =
    "┌──────────────────────────────┐\n"
    "│ Kind  Change    Name  Detail │\n"
    "╞══════════════════════════════╡\n"
    "│ env   modified  A     1 -> 2 │\n"
    "│ path  added     C:\\b         │\n"
    "└──────────────────────────────┘\n";

// All four sync conditions hold here, so whether the sync runs depends only on follow mode.
const PlatformConfig k_sync_on{"https://platform.example", "velk-platform:https://platform.example", true};

TEST(WatchOneShot, TableOfTheDrift) {
    Scripted s;
    // One-shot takes exactly two samples: A goes from 1 to 2, and the path gains C:\b.
    s.samples = {state({{"A", "1"}}, {"C:\\a"}), state({{"A", "2"}}, {"C:\\a", "C:\\b"})};
    ui::TestStreams io;
    run_watch_command_in(watch_args(false, false), k_sync_on, s.world());
    const std::string out = io.out();
    EXPECT_EQ(out, std::string("\n  ᛒ  WATCH — Vodar & Zezud patrol the realm\n  ") + ui::horizontal_rule() +
                                "\n  ·  sampling every 0s  (one-shot)\n  ✓  initial state captured\n" + k_small_table)
        << out;
    // Sync is for follow mode only, whatever the configuration says.
    EXPECT_EQ(out.find("platform sync on"), std::string::npos);
    // One-shot mode installs no Ctrl-C handler and runs no snapshot or push.
    EXPECT_EQ(s.calls, std::vector<std::string>{});  // no Ctrl-C handler either
    EXPECT_EQ(s.taken, 2u);
    EXPECT_EQ(io.err(), "");
}

TEST(WatchOneShot, NoDriftLine) {
    Scripted s;
    s.samples = {state({{"A", "1"}})};
    ui::TestStreams io;
    run_watch_command_in(watch_args(false, false), {}, s.world());
    EXPECT_TRUE(io.out().ends_with("  ✓  initial state captured\n  ·  no drift detected\n")) << io.out();
}

TEST(WatchOneShot, JsonIsTheArrayAlone) {
    Scripted s;
    // The empty second sample removes A and deletes C:\a, which gives a null new_value and a
    // deleted path event; env events come before path events.
    s.samples = {state({{"A", "1"}}, {"C:\\a"}), state({}, {})};
    ui::TestStreams io;
    run_watch_command_in(watch_args(false, true), {}, s.world());
    EXPECT_EQ(without_times(io.out()),
              "[\n"
              "  {\n    \"type\": \"EnvVar\",\n    \"name\": \"A\",\n    \"old_value\": \"1\",\n"
              "    \"new_value\": null,\n    \"timestamp\": \"<time>\"\n  },\n"
              "  {\n    \"type\": \"Path\",\n    \"change_type\": \"deleted\",\n    \"directory\": \"C:\\\\a\",\n"
              "    \"timestamp\": \"<time>\"\n  }\n"
              "]\n");
    EXPECT_EQ(io.err(), "");

    Scripted same;
    same.samples = {state({{"A", "1"}})};
    ui::TestStreams quiet;
    run_watch_command_in(watch_args(false, true), {}, same.world());
    // Without drift, JSON mode still prints an empty array rather than the no-drift line.
    EXPECT_EQ(quiet.out(), "[]\n");
}

TEST(WatchOneShot, RecordIsCreatedEvenWithoutDrift) {
    TempDir dir;
    // The ravens folder does not exist yet; the command creates it along with the empty record
    // file.
    const auto record = dir.path() / "ravens" / "drift.jsonl";
    Scripted s;
    s.samples = {state({{"A", "1"}})};
    ui::TestStreams io;
    run_watch_command_in(watch_args(false, false, record), {}, s.world());
    EXPECT_EQ(read_text(record), "");
    EXPECT_NE(io.out().find("  ·  ravens scribe to " + record.string() + "\n"), std::string::npos) << io.out();

    Scripted drift;
    drift.samples = {state({}), state({{"B", "x"}})};
    ui::TestStreams again;
    run_watch_command_in(watch_args(false, true, record), {}, drift.world());
    // The record holds one compact JSON object per line, unlike the indented stdout array.
    EXPECT_EQ(without_times(read_text(record)),
              "{\"type\":\"EnvVar\",\"name\":\"B\",\"old_value\":null,\"new_value\":\"x\",\"timestamp\":\"<time>\"}\n");
}

TEST(WatchOneShot, FailedSampleEndsTheCommand) {
    Scripted s;
    s.samples = {state({})};
    auto world = s.world();
    world.sample = []() -> EnvState {
        // with_context wraps the thrown error, so the chain reads context first and cause second.
        with_context("capturing environment state", [] { throw Error("no environment"); });
        // This return is never reached; it only satisfies the EnvState return type.
        return {};
    };
    ui::TestStreams io;
    EXPECT_EQ(test::chain_text([&] { run_watch_command_in(watch_args(false, false), {}, world); }),
              "capturing environment state | no environment");
    EXPECT_EQ(io.out().find("initial state captured"), std::string::npos);
}

TEST(WatchFollow, CyclesUntilCtrlC) {
    TempDir dir;
    const auto record = dir.path() / "drift.jsonl";
    Scripted s;
    // Baseline, one drifting cycle, one quiet cycle; Ctrl-C comes during the
    // third cycle's sample and is taken at the next wait.
    s.samples = {state({{"A", "1"}}), state({{"A", "2"}}), state({{"A", "2"}})};
    // With 1-based counting, Ctrl-C is pressed during the third sample, and that cycle still
    // completes before the loop sees it.
    s.press_ctrl_c_after = 3;
    ui::TestStreams io;
    run_watch_command_in(watch_args(true, true, record), {}, s.world());
    const std::string out = without_times(io.out());
    EXPECT_EQ(out, std::string("\n  ᛒ  WATCH — Vodar & Zezud patrol the realm\n  ") + ui::horizontal_rule() +
                                "\n  ·  sampling every 0s  (Ctrl-C to recall)\n  ·  ravens scribe to " +
                                record.string() + "\n  ✓  initial state captured\n" + k_a_modified +
                                "  ·  no drift (<time>)\n\n  ✓  ravens recalled\n")
        << out;  // --json changes nothing in follow mode
    // No sample is taken after Ctrl-C is seen.
    EXPECT_EQ(s.taken, 3u);
    // The empty platform config leaves sync off, so the only call is the handler install.
    EXPECT_EQ(s.calls, std::vector<std::string>{"install"});
    EXPECT_EQ(without_times(read_text(record)),
              "{\"type\":\"EnvVar\",\"name\":\"A\",\"old_value\":\"1\",\"new_value\":\"2\",\"timestamp\":\"<time>\"}\n");
}

TEST(WatchFollow, CtrlCBeforeTheFirstWaitEndsAtOnce) {
    Scripted s;
    s.samples = {state({})};
    s.press_ctrl_c_after = 1;  // during the baseline
    ui::TestStreams io;
    run_watch_command_in(watch_args(true, false), {}, s.world());
    EXPECT_TRUE(io.out().ends_with("  ✓  initial state captured\n\n  ✓  ravens recalled\n")) << io.out();
    // Ctrl-C during the baseline ends the run before any cycle starts, so only one sample is
    // taken.
    EXPECT_EQ(s.taken, 1u);
}

TEST(WatchFollow, SyncFailuresAreShownAndTheWatchGoesOn) {
    Scripted s;
    // The samples are a baseline, three drifting cycles (A = 1, 2, 3) and one quiet cycle; Ctrl-C
    // is pressed during the fifth.
    s.samples = {state({}), state({{"A", "1"}}), state({{"A", "2"}}), state({{"A", "3"}}), state({{"A", "3"}})};
    s.press_ctrl_c_after = 5;
    int snapshots = 0;
    s.snapshot = [&] {
        // Only the first snapshot fails. Its context contains a newline, and the warning shows
        // only "vault locked", the part before it.
        if (++snapshots == 1) with_context("vault locked\nby another", [] { throw Error("busy"); });
    };
    int pushes = 0;
    s.push = [&]() -> std::optional<std::string> {
        if (++pushes == 1) throw Error("upload failed with status 503");
        // The literal is split because "\x1b7" would be read as a single hex escape that swallows
        // the 7.
        return "id-\x1b" "7";
    };
    ui::TestStreams io;
    run_watch_command_in(watch_args(true, false), k_sync_on, s.world());
    const std::string out = without_times(io.out());
    EXPECT_NE(out.find("  ·  platform sync on — drift is snapshotted and uploaded\n  ✓  initial state captured\n"),
              std::string::npos)
        << out;
    const std::vector<std::string> lines = {
        "  ⚠  sync snapshot failed: vault locked\n",
        "  ⚠  platform sync failed: upload failed with status 503\n",
        "  ✓  synced to platform (id-\\x1b7)\n",
        "  ·  no drift (<time>)\n",
        "  ✓  ravens recalled\n",
    };
    std::size_t at = 0;
    for (const auto& line : lines) {
        const auto found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << out;
        // Advancing the start position to each match makes the lines required in this order.
        if (found != std::string::npos) at = found;
    }
    // The failed snapshot is not uploaded; a quiet cycle syncs nothing.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"install", "snapshot", "snapshot", "push", "snapshot", "push"}));
}

TEST(WatchFollow, NoSyncWithoutTokenKey) {
    Scripted s;
    s.samples = {state({}), state({{"A", "1"}})};
    s.press_ctrl_c_after = 2;
    PlatformConfig platform = k_sync_on;
    // Without a token key, sync stays off even though follow mode, the URL and the upload flag are
    // all set.
    platform.token_key.reset();
    ui::TestStreams io;
    run_watch_command_in(watch_args(true, false), platform, s.world());
    EXPECT_EQ(s.calls, std::vector<std::string>{"install"});
    EXPECT_EQ(io.out().find("platform sync on"), std::string::npos);
}

TEST(WatchFollow, FailedAppendStopsTheLoop) {
    TempDir dir;
    // The record path is an existing directory, so opening it as a file fails.
    std::filesystem::create_directory(dir.path() / "taken");
    Scripted s;
    s.samples = {state({}), state({{"A", "1"}})};
    ui::TestStreams io;
    const auto chain = test::chain_of([&] { run_watch_command_in(watch_args(true, false, dir.path() / "taken"), {}, s.world()); });
    ASSERT_FALSE(chain.empty());
    EXPECT_TRUE(chain[0].starts_with("opening ")) << chain[0];
    // Two samples: the baseline and the drifting cycle whose record write failed and ended the
    // loop.
    EXPECT_EQ(s.taken, 2u);
}

}  // namespace
}  // namespace velk::commands
