/*
 * Covers the environment watcher's pipeline: environment samples are built from a variable list
 * and a PATH string, or captured from this process, then two samples are compared into events.
 * Events are serialised as compact or pretty JSON, and appended one per line to a record file
 * whose folders are created on demand. Diff ordering is checked with a fixed clock, and the real
 * clock is checked only for its format and nearness to now. A final test covers the interval wait
 * and how Ctrl-C interrupts it.
 */
#include <gtest/gtest.h>

#include "base/text.hpp"
#include "services/watcher_service.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "utils/fs.hpp"
#include "utils/time.hpp"

namespace velk::watcher_service {
namespace {

namespace stdfs = std::filesystem;
using test::read_text;
using test::TempDir;

// Renders each event as one compact JSON line, so tests compare key order and escaping exactly as
// text.
std::vector<std::string> compact_lines(const std::vector<WatcherEvent>& events) {
    std::vector<std::string> lines;
    for (const auto& event : events) lines.push_back(event_json(event).dump());
    return lines;
}

// The sample's own timestamp is fixed. Diff events are stamped by the clock passed to
// diff_env_states, not by this value.
EnvState state(std::map<std::string, std::string> vars, std::vector<std::string> path) {
    return EnvState{"2026-01-01T00:00:00+00:00", std::move(vars), std::move(path)};
}

TEST(EnvStateFrom, PathPiecesStandAsTheyAre) {
    struct Case {
        std::optional<std::string> path;
        char separator;
        std::vector<std::string> pieces;
    };
    // PATH is split only at the given separator. Pieces are not trimmed and empty ones are kept.
    // An empty string yields one empty piece, an unset PATH yields none, and text that is not
    // UTF-8 yields none.
    const Case cases[] = {
        {"C:\\Windows;C:\\Tools", ';', {"C:\\Windows", "C:\\Tools"}},
        {"C:\\Windows;", ';', {"C:\\Windows", ""}},
        {" C:\\a ;;C:\\a", ';', {" C:\\a ", "", "C:\\a"}},
        {"/usr/bin:/opt/x;y", ':', {"/usr/bin", "/opt/x;y"}},
        {"", ';', {""}},
        {std::nullopt, ';', {}},
        {std::string("C:\\caf\xe9", 7), ';', {}},  // not UTF-8: no pieces at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(env_state_from({}, c.path, c.separator, "t").path, c.pieces) << c.path.value_or("(unset)");
    }
}

TEST(EnvStateFrom, EveryVariableOnceTheLastWins) {
    // Both A entries appear, and only the later value 2 survives. Names starting with "=" are kept
    // like any other.
    const auto s = env_state_from({{"=C:", "C:\\x"}, {"B", ""}, {"A", "1"}, {"A", "2"}}, std::nullopt, ';', "when");
    EXPECT_EQ(s.vars, (std::map<std::string, std::string>{{"=C:", "C:\\x"}, {"A", "2"}, {"B", ""}}));
    EXPECT_EQ(s.timestamp, "when");
}

TEST(CaptureEnvState, SamplesThisProcess) {
    const auto s = capture_env_state();
    EXPECT_EQ(s.vars.count("PATH"), 1u);
    // The PATH pieces are exactly the PATH variable split at this platform's separator.
    EXPECT_EQ(s.path, text::split(s.vars.at("PATH"), platform::path_list_separator()));
    EXPECT_TRUE(s.timestamp.ends_with("+00:00")) << s.timestamp;
    EXPECT_NO_THROW(time::parse_rfc3339(s.timestamp));
}

TEST(DiffEnvStates, EventsInGroupAndByteOrder) {
    struct Case {
        const char* name;
        EnvState older;
        EnvState newer;
        std::vector<std::string> events;
    };
    const std::string t = R"("timestamp":"T")";
    // Variables are walked in byte order of name, removed and changed together, then added ones.
    // In the third case that gives Z (0x5A), _ (0x5F), b, then A before Y. PATH pieces are
    // compared as sets, with deletions before creations, so "A-old" precedes "z-old" and "B-new"
    // precedes "b-new".
    const Case cases[] = {
        {"identical samples", state({{"A", "1"}}, {"x", "y"}), state({{"A", "1"}}, {"x", "y"}), {}},
        {"empty to a value is modified",
         state({{"E", ""}}, {}),
         state({{"E", "v"}}, {}),
         {R"({"type":"EnvVar","name":"E","old_value":"","new_value":"v",)" + t + "}"}},
        {"changed and removed by name, then added by name",
         state({{"b", "1"}, {"Z", "1"}, {"a", "1"}, {"_", "1"}}, {}),
         state({{"b", "2"}, {"a", "1"}, {"Y", "new"}, {"A", "new"}}, {}),
         {R"({"type":"EnvVar","name":"Z","old_value":"1","new_value":null,)" + t + "}",
          R"({"type":"EnvVar","name":"_","old_value":"1","new_value":null,)" + t + "}",
          R"({"type":"EnvVar","name":"b","old_value":"1","new_value":"2",)" + t + "}",
          R"({"type":"EnvVar","name":"A","old_value":null,"new_value":"new",)" + t + "}",
          R"({"type":"EnvVar","name":"Y","old_value":null,"new_value":"new",)" + t + "}"}},
        {"trailing separator dropped: the empty piece is deleted",
         state({}, {"C:\\a", ""}),
         state({}, {"C:\\a"}),
         {R"({"type":"Path","change_type":"deleted","directory":"",)" + t + "}"}},
        {"order and repeats are no drift", state({}, {"a", "b", "a"}), state({}, {"b", "a"}), {}},
        {"deleted before created, each by byte order",
         state({}, {"keep", "z-old", "A-old"}),
         state({}, {"b-new", "keep", "B-new"}),
         {R"({"type":"Path","change_type":"deleted","directory":"A-old",)" + t + "}",
          R"({"type":"Path","change_type":"deleted","directory":"z-old",)" + t + "}",
          R"({"type":"Path","change_type":"created","directory":"B-new",)" + t + "}",
          R"({"type":"Path","change_type":"created","directory":"b-new",)" + t + "}"}},
        {"a blank-padded piece differs from the trimmed one",
         state({}, {"C:\\a"}),
         state({}, {"C:\\a "}),
         {R"({"type":"Path","change_type":"deleted","directory":"C:\\a",)" + t + "}",
          R"({"type":"Path","change_type":"created","directory":"C:\\a ",)" + t + "}"}},
        {"variables come before PATH pieces",
         state({{"PATH", "p"}}, {"p"}),
         state({{"PATH", "q"}}, {"q"}),
         {R"({"type":"EnvVar","name":"PATH","old_value":"p","new_value":"q",)" + t + "}",
          R"({"type":"Path","change_type":"deleted","directory":"p",)" + t + "}",
          R"({"type":"Path","change_type":"created","directory":"q",)" + t + "}"}},
    };
    for (const auto& c : cases) {
        // The clock lambda makes every timestamp "T", so whole lines can be compared.
        EXPECT_EQ(compact_lines(diff_env_states(c.older, c.newer, [] { return "T"; })), c.events) << c.name;
    }
}

TEST(DiffEnvStates, StampsEventsWithTheTimeNow) {
    // Without a clock argument, the current UTC time is used.
    const auto events = diff_env_states(state({}, {}), state({{"A", "1"}}, {}));
    ASSERT_EQ(events.size(), 1u);
    const auto& stamp = std::get<EnvVarEvent>(events[0]).timestamp;
    EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;
    // An hour's allowance keeps a slow run from failing while still proving the stamp is current.
    EXPECT_LE(time::now() - time::parse_rfc3339(stamp), std::chrono::hours(1));
}

TEST(EventJson, KeysOfEveryKindInOrder) {
    const std::vector<WatcherEvent> events{
        FileEvent{WatchChangeType::renamed, "C:\\f", std::nullopt, "n", "T"},
        PathEvent{WatchChangeType::modified, "C:\\d", "T"},
        PackageEvent{"winget", "Git.Git", "2.47", "install", "T"},
        EnvVarEvent{"N", "o", std::nullopt, "T"},
    };
    // Each kind has its own fixed key order, always opened by type and closed by timestamp. An
    // absent old or new value is written as null.
    EXPECT_EQ(compact_lines(events),
              (std::vector<std::string>{
                  R"({"type":"File","change_type":"renamed","path":"C:\\f","old_value":null,"new_value":"n","timestamp":"T"})",
                  R"({"type":"Path","change_type":"modified","directory":"C:\\d","timestamp":"T"})",
                  R"({"type":"Package","manager":"winget","package_name":"Git.Git","version":"2.47","action":"install","timestamp":"T"})",
                  R"({"type":"EnvVar","name":"N","old_value":"o","new_value":null,"timestamp":"T"})"}));
}

TEST(EventsJsonPretty, TwoSpaceArray) {
    // An empty list prints as [] with no line breaks inside.
    EXPECT_EQ(events_json_pretty({}), "[]");
    EXPECT_EQ(events_json_pretty({PathEvent{WatchChangeType::created, "C:\\new", "T"}}),
              "[\n  {\n    \"type\": \"Path\",\n    \"change_type\": \"created\",\n    \"directory\": \"C:\\\\new\",\n"
              "    \"timestamp\": \"T\"\n  }\n]");
}

TEST(AppendEvents, CreatesFileAndFolderThenAppends) {
    TempDir dir;
    const auto record = dir.path() / "ravens" / "deep" / "drift.jsonl";
    const std::vector<WatcherEvent> first{EnvVarEvent{"A", std::nullopt, "1", "T"},
                                          PathEvent{WatchChangeType::deleted, "", "T"}};
    // Both missing folders are created before the file is opened.
    append_events(record, first);
    const std::string after_first =
        "{\"type\":\"EnvVar\",\"name\":\"A\",\"old_value\":null,\"new_value\":\"1\",\"timestamp\":\"T\"}\n"
        "{\"type\":\"Path\",\"change_type\":\"deleted\",\"directory\":\"\",\"timestamp\":\"T\"}\n";
    EXPECT_EQ(read_text(record), after_first);
    // The line break inside the value is escaped, so each event stays on exactly one line and
    // earlier lines are kept.
    append_events(record, {EnvVarEvent{"B", "line\nbreak", std::nullopt, "T"}});
    EXPECT_EQ(read_text(record), after_first +
                                     "{\"type\":\"EnvVar\",\"name\":\"B\",\"old_value\":\"line\\nbreak\","
                                     "\"new_value\":null,\"timestamp\":\"T\"}\n");
}

TEST(AppendEvents, NoEventsStillCreatesTheFile) {
    TempDir dir;
    // Even an empty batch creates the file, leaving it empty.
    append_events(dir.path() / "empty.jsonl", {});
    ASSERT_TRUE(stdfs::exists(dir.path() / "empty.jsonl"));
    EXPECT_EQ(read_text(dir.path() / "empty.jsonl"), "");
}

TEST(AppendEvents, WithoutPathWritesNothing) {
    TempDir dir;
    // A nullopt path is a no-op: nothing is created anywhere.
    EXPECT_NO_THROW(append_events(std::nullopt, {EnvVarEvent{"A", std::nullopt, "1", "T"}}));
    EXPECT_TRUE(stdfs::is_empty(dir.path()));
}

TEST(AppendEvents, UnopenableRecordNamesThePath) {
    TempDir dir;
    stdfs::create_directory(dir.path() / "taken");
    // A folder at the target path makes the open fail. The chain holds the context naming the
    // path, then the reason.
    const auto chain = test::chain_of([&] { append_events(dir.path() / "taken", {}); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "opening " + fs::display(dir.path() / "taken") + " for append");
    // A file standing where the folder should be: the folder is not made and
    // the open reports it.
    test::write_text(dir.path() / "file", "x");
    const auto under_file = test::chain_of([&] { append_events(dir.path() / "file" / "r.jsonl", {}); });
    ASSERT_FALSE(under_file.empty());
    EXPECT_EQ(under_file[0], "opening " + fs::display(dir.path() / "file" / "r.jsonl") + " for append");
}

// A zero wait returns false at once. It returns true only when the notification has already fired,
// with or without a wait.
TEST(WaitInterval, ZeroDoesNotWaitAndCtrlCWins) {
    EXPECT_FALSE(wait_interval(0));
    ctrl_c::Notification ctrl_c;
    EXPECT_FALSE(wait_interval(0, &ctrl_c));
    ctrl_c.notify();
    EXPECT_TRUE(wait_interval(0, &ctrl_c));
}

}  // namespace
}  // namespace velk::watcher_service
