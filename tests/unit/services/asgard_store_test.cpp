/*
 * Exercises the on-disk profile store and its state file. AsgardState holds the active profile,
 * its activation time and a list of recent activations, and store saves and loads it as
 * .state.json. Profile folders are listed, loaded and saved under a root. delete_profile and
 * deactivate_profile take the velk directory and reach the store through store::root_dir. The
 * tests fix the state file's bytes, the recent-list limits and the listing order. They also check
 * that names which are not one plain path component never reach the filesystem.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "asgard/asgard_service.hpp"
#include "asgard/store.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"

namespace velk::asgard {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses an RFC 3339 timestamp, offset included, into a UtcTime.
UtcTime at(const char* text) { return time::parse_rfc3339(text); }

// An empty yaml writes a minimal profile whose name matches its folder.
void put_profile(const stdfs::path& root, const std::string& name, const std::string& yaml = "") {
    test::write_text(root / name / "profile.yaml", yaml.empty() ? "name: " + name + "\n" : yaml);
}

TEST(AsgardState, FileBytes) {
    test::TempDir dir;
    store::save_state(dir.path(), AsgardState{});
    // An empty state writes only the recent array, leaving the unset fields out.
    EXPECT_EQ(test::read_text(dir / ".state.json"), "{\n  \"recent\": []\n}\n");

    AsgardState bound;
    // 10:00 at +02:00 is stored in UTC as 08:00, with the half second kept as .500.
    bound.bind("work", at("2024-05-01T10:00:00.5+02:00"));
    store::save_state(dir.path(), bound);
    EXPECT_EQ(test::read_text(dir / ".state.json"),
              "{\n"
              "  \"active_profile\": \"work\",\n"
              "  \"activated_at\": \"2024-05-01T08:00:00.500Z\",\n"
              "  \"recent\": [\n"
              "    {\n"
              "      \"name\": \"work\",\n"
              "      \"activated_at\": \"2024-05-01T08:00:00.500Z\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(store::load_state(dir.path()), bound);
}

TEST(AsgardState, Reading) {
    test::TempDir dir;
    // Both a missing folder and an empty object read as the default state.
    EXPECT_EQ(store::load_state(dir / "missing"), AsgardState{});
    test::write_text(dir / ".state.json", "{}");
    EXPECT_EQ(store::load_state(dir.path()), AsgardState{});
    test::write_text(dir / ".state.json",
                     R"({"active_profile": null, "activated_at": "2024-05-01T10:00:00+02:00", "x": 1, "recent": []})");
    const AsgardState read = store::load_state(dir.path());
    EXPECT_EQ(read.activated_at, at("2024-05-01T08:00:00Z"));
    // Whole seconds are written without a fraction.
    EXPECT_THAT(read.to_json_pretty(), ::testing::HasSubstr("\"2024-05-01T08:00:00Z\""));
    test::write_text(dir / ".state.json", R"({"recent": [{"name": "a"}]})");
    // Each recent entry needs its own activated_at.
    EXPECT_THAT(test::error_of([&] { store::load_state(dir.path()); }),
                ::testing::StartsWith("missing field `activated_at`"));
}

TEST(AsgardState, ThreeChanges) {
    AsgardState state;
    // Eleven binds an hour apart leave the newest ten, newest first, so p0 falls off and p1 is
    // last.
    for (int i = 0; i < 11; ++i) state.bind("p" + std::to_string(i), at("2024-01-01T00:00:00Z") + std::chrono::hours(i));
    ASSERT_EQ(state.recent.size(), 10u);
    EXPECT_EQ(state.recent.front().name, "p10");
    EXPECT_EQ(state.recent.back().name, "p1");

    const UtcTime later = at("2025-01-01T00:00:00Z");
    // Rebinding a listed name moves it to the front with the new time instead of adding a second
    // entry, so the size stays 10.
    state.bind("p5", later);
    EXPECT_EQ(state.recent.size(), 10u);
    EXPECT_EQ(state.recent.front(), (RecentEntry{"p5", later}));
    EXPECT_EQ(std::count_if(state.recent.begin(), state.recent.end(), [](auto& e) { return e.name == "p5"; }), 1);
    EXPECT_EQ(state.activated_at, later);

    AsgardState unbound = state;
    // unbind clears the active name and time, returns the old name and leaves recent alone. A
    // second call finds nothing bound and returns nullopt.
    EXPECT_EQ(unbound.unbind(), "p5");
    EXPECT_FALSE(unbound.active_profile || unbound.activated_at);
    EXPECT_EQ(unbound.recent, state.recent);
    EXPECT_EQ(unbound.unbind(), std::nullopt);

    AsgardState other = state;
    // forget drops the name from recent. If that name is active, it unbinds too.
    other.forget("p7");
    EXPECT_EQ(other.active_profile, "p5");
    EXPECT_EQ(other.recent.size(), 9u);
    other.forget("p5");
    EXPECT_FALSE(other.active_profile || other.activated_at);
    EXPECT_EQ(other.recent.size(), 8u);
    other.forget("P4");  // names compare exactly
    EXPECT_EQ(other.recent.size(), 8u);
}

TEST(ProfileStore, ListingOrderHiddenAndLinks) {
    test::TempDir dir;
    const auto root = dir / "asgard";
    // A missing root lists nothing, and loading from it reports the profile as not found.
    EXPECT_THAT(store::list_profiles(root), IsEmpty());
    EXPECT_EQ(test::error_of([&] { store::load_profile(root, "work"); }), "profile `work` not found");
    for (auto name : {"work", "Dev", "dev2", ".hidden"}) put_profile(root, name);
    stdfs::create_directories(root / "empty");
    test::write_text(root / "file", "x");
    test::write_text(root / "broken" / "profile.yaml", "name: [\n");
    stdfs::create_directory_symlink(root / "work", root / "linked");
    // Listed are folders holding a profile.yaml, even one that fails to parse. Skipped are hidden
    // folders, folders without the file, plain files and folder links. The order is byte-wise, so
    // Dev precedes broken.
    EXPECT_THAT(store::list_profiles(root), ElementsAre("Dev", "broken", "dev2", "work"));
    EXPECT_EQ(test::chain_of([&] { store::load_profile(root, "broken"); }).front(),
              "failed to parse " + (root / "broken" / "profile.yaml").string());
    EXPECT_EQ(store::load_profile(root, "Dev").name, "Dev");

    put_profile(root, "bad\xFFname");
    // A folder name with an invalid UTF-8 byte is still listed, with that byte replaced.
    EXPECT_THAT(store::list_profiles(root), ElementsAre("Dev", "bad\xEF\xBF\xBDname", "broken", "dev2", "work"));
}

TEST(ProfileStore, SaveWritesTheFolderOfTheNameField) {
    test::TempDir dir;
    const auto root = dir / "asgard";
    Profile p{.name = "renamed", .description = "d"};
    // The folder comes from the name field, and empty fields are left out of the written file.
    store::save_profile(root, p);
    EXPECT_EQ(test::read_text(root / "renamed" / "profile.yaml"), "name: renamed\ndescription: d\n");
    EXPECT_EQ(store::load_profile(root, "renamed"), p);
}

// Names that are not one plain component never become paths.
TEST(ProfileStore, UnplainNamesTouchNothing) {
    test::TempDir dir;
    const auto velk_dir = dir / "velk";
    const auto root = store::root_dir(velk_dir);
    // These profiles sit where "../outside" and "a/b" would land if names were joined to the root
    // unchecked. The loop can therefore show that nothing reads, deletes or writes them.
    put_profile(velk_dir, "outside");  // velk_dir/outside/profile.yaml: reachable as "../outside"
    put_profile(root / "a", "b");      // root/a/b/profile.yaml: reachable as "a/b"
    AsgardState state;
    // The state binds "..", so a delete that went on to edit the state would change the file
    // compared after the loop.
    state.bind("..", at("2024-01-01T00:00:00Z"));
    store::save_state(root, state);
    const std::string state_before = test::read_text(store::state_path(root));
    // Parent steps, both separators, a drive-style prefix, the empty name and "." are all not
    // plain.
    for (const std::string name : {"..", "../outside", "a/b", "C:x", "", ".", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store::profile_exists(root, name));
        const std::string not_found = "profile `" + name + "` not found";
        EXPECT_EQ(test::error_of([&] { store::load_profile(root, name); }), not_found);
        EXPECT_EQ(test::error_of([&] { delete_profile(velk_dir, name); }), not_found);
        EXPECT_EQ(test::error_of([&] { store::save_profile(root, Profile{.name = name}); }),
                  "profile name `" + name + "` is not a folder name");
    }
    EXPECT_TRUE(stdfs::exists(velk_dir / "outside" / "profile.yaml"));
    EXPECT_TRUE(stdfs::exists(root / "a" / "b" / "profile.yaml"));
    EXPECT_EQ(test::read_text(store::state_path(root)), state_before);
}

TEST(ProfileService, DeleteDropsFolderAndStateEntriesWithoutFollowingLinks) {
    test::TempDir dir;
    const auto velk_dir = dir / "velk";
    const auto root = store::root_dir(velk_dir);
    test::write_text(dir / "precious" / "keep.txt", "keep");
    put_profile(root, "work");
    put_profile(root, "dev");
    // Deleting the profile must remove this link, not the files it points to.
    stdfs::create_directory_symlink(dir / "precious", root / "work" / "link");
    AsgardState state;
    state.bind("work", at("2024-01-01T00:00:00Z"));
    state.bind("dev", at("2024-01-02T00:00:00Z"));
    store::save_state(root, state);

    delete_profile(velk_dir, "work");
    EXPECT_FALSE(stdfs::exists(root / "work"));
    EXPECT_EQ(test::read_text(dir / "precious" / "keep.txt"), "keep");
    AsgardState after = store::load_state(root);
    // Deleting the inactive profile drops its recent entry and leaves dev active.
    EXPECT_EQ(after.active_profile, "dev");
    ASSERT_EQ(after.recent.size(), 1u);

    delete_profile(velk_dir, "dev");
    after = store::load_state(root);
    // Deleting the active profile also unbinds it.
    EXPECT_FALSE(after.active_profile || after.activated_at);
    EXPECT_THAT(after.recent, IsEmpty());
    EXPECT_EQ(test::error_of([&] { delete_profile(velk_dir, "dev"); }), "profile `dev` not found");

    // A profile folder that is itself a link goes as a link.
    put_profile(dir / "elsewhere", "linked");
    stdfs::create_directory_symlink(dir / "elsewhere" / "linked", root / "linked");
    delete_profile(velk_dir, "linked");
    // symlink_status inspects the link itself, so this shows the link is gone while its target
    // survives.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root / "linked")));
    EXPECT_TRUE(stdfs::exists(dir / "elsewhere" / "linked" / "profile.yaml"));
}

TEST(ProfileService, DeactivateKeepsRecentAndWritesTheStateEvenWhenUnbound) {
    test::TempDir dir;
    const auto root = store::root_dir(dir.path());
    // With nothing active this returns nullopt, yet a state file is still written.
    EXPECT_EQ(deactivate_profile(dir.path()), std::nullopt);
    EXPECT_EQ(test::read_text(store::state_path(root)), "{\n  \"recent\": []\n}\n");
    AsgardState state;
    state.bind("work", at("2024-01-01T00:00:00Z"));
    store::save_state(root, state);
    EXPECT_EQ(deactivate_profile(dir.path()), "work");
    const AsgardState after = store::load_state(root);
    EXPECT_FALSE(after.active_profile || after.activated_at);
    // Deactivating leaves the recent list exactly as it was.
    EXPECT_EQ(after.recent, state.recent);
}

}  // namespace
}  // namespace velk::asgard
