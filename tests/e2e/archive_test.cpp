// `velk archive`: folder bundles both ways, and a snapshot exported from the
// history and imported again under a new id.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class ArchiveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_history_fixture(home / ".velk");
        // The newest entry's folder gets full documents so that it can be imported back.
        stdfs::copy(stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault", home / ".velk/history/11111111-1111-4111-8111-111111111111",
                    stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing);
    }
    ProcessResult velk(const std::vector<std::string>& args) {
        auto env = base_env(home.path());
        env["TZ"] = "JST-9";  // tags and times stay UTC whatever the local zone
        return run_velk(args, env, home.path());
    }
    TempDir home;
};

TEST_F(ArchiveCommandTest, CreateAndExtractRoundTrip) {
    write_text(home / "src/a.txt", "alpha");
    write_text(home / "src/sub/b.txt", "beta");
    auto created = velk({"archive", "create", "src", "out.tar.gz"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_NE(created.out.find("  ✓  bundled src → out.tar.gz\n"), std::string::npos) << created.out;
    auto extracted = velk({"archive", "extract", "out.tar.gz", "back"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_NE(extracted.out.find("  ✓  unfurled out.tar.gz → back\n"), std::string::npos);
    EXPECT_EQ(read_text(home / "back/sub/b.txt"), "beta");
    // Bundles and what is unpacked from them are the user's, made the ordinary way.
    const auto mask = static_cast<stdfs::perms>(current_umask());
    EXPECT_EQ(stdfs::status(home / "out.tar.gz").permissions(),
              (stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read |
               stdfs::perms::group_write | stdfs::perms::others_read | stdfs::perms::others_write) & ~mask);
    for (const char* folder : {"back", "back/sub"}) {
        EXPECT_EQ(stdfs::status(home / folder).permissions(), stdfs::perms::all & ~mask) << folder;
    }

    write_text(home / "plain", "x");
    auto not_dir = velk({"archive", "create", "plain", "x.tar.gz"});
    EXPECT_EQ(not_dir.status, 1);
    EXPECT_NE(not_dir.out.find("ARCHIVE — runes bundled for travel"), std::string::npos) << "heading comes first";
    EXPECT_NE(not_dir.err.find("not a directory: plain"), std::string::npos) << not_dir.err;
}

TEST_F(ArchiveCommandTest, ExportThenImportRegistersANewEntry) {
    auto exported = velk({"archive", "export", "111111", "--output", "rune.tar.gz"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    for (int round = 0; round < 2; ++round) {
        auto imported = velk({"archive", "import", "rune.tar.gz"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_NE(imported.out.find("rune sealed: "), std::string::npos) << imported.out;
        EXPECT_NE(imported.out.find("tag       imported-20250301-093000"), std::string::npos) << imported.out;
        EXPECT_NE(imported.out.find("captured  2025-03-01T09:30:00.250+00:00"), std::string::npos) << imported.out;
    }
    const std::string index = read_text(home / ".velk/.history");
    size_t count = 0;
    for (size_t at = index.find("imported-20250301-093000"); at != std::string::npos;
         at = index.find("imported-20250301-093000", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u) << index;
    EXPECT_EQ(std::distance(stdfs::directory_iterator(home / ".velk/history"), {}), 5);
}

TEST_F(ArchiveCommandTest, MalformedBundlesAndMissingFolders) {
    write_text(home / "nested/inner/machine.json", "{}");
    ASSERT_EQ(velk({"archive", "create", "nested", "nested.tar.gz"}).status, 0);
    auto bad = velk({"archive", "import", "nested.tar.gz"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Error: archive did not contain machine.json; refusing to register a malformed snapshot"),
              std::string::npos)
        << bad.err;

    stdfs::remove_all(home / ".velk/history/22222222-2222-4222-8222-222222222222");
    auto missing = velk({"archive", "export", "22222222", "--output", "x.tar.gz"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no archived files for snapshot 22222222-2222-4222-8222-222222222222 at "),
              std::string::npos)
        << missing.err;

    // A hand-edited id that is not one plain name never becomes a path.
    stdfs::create_directories(home / ".velk/escape");
    write_text(home / ".velk/escape/machine.json", "{}");
    write_text(home / ".velk/.history",
               R"({"snapshots": [{"id": "../escape", "timestamp": "2025-03-04T09:00:00+00:00", "hostname": "h",
                   "os_version": "11", "total_packages": 0, "tag": "odd"}], "diffs": {}})");
    auto odd = velk({"archive", "export", "odd", "--output", "odd.tar.gz"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("no archived files for snapshot ../escape at "), std::string::npos) << odd.err;
    EXPECT_FALSE(stdfs::exists(home / "odd.tar.gz"));
}

}  // namespace
}  // namespace velk::test
