/*
 * Checks batmode_service::load and save on real files in a temporary folder. The tests cover what
 * empty input yields, how profiles are read, ordered and written back as YAML, the JSON form of
 * the records, and the messages and context lines of failures. Load and save are independent calls
 * taking a path, so each test first writes its own text with test::write_text.
 */
#include "services/batmode_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/record_json.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"

namespace velk {
namespace {

using ::testing::StartsWith;

TEST(BatmodeService, MissingAndBlankFilesAreEmpty) {
    test::TempDir dir;
    const auto file = dir / "batmode.yaml";
    // A missing file and a file holding only whitespace both load as an empty config.
    EXPECT_EQ(batmode_service::load(file), BatmodeConfig{});
    test::write_text(file, "\n  \n\t\n");
    EXPECT_EQ(batmode_service::load(file), BatmodeConfig{});
    // An empty config is still written with an explicit empty profiles map.
    batmode_service::save(file, BatmodeConfig{});
    EXPECT_EQ(test::read_text(file), "profiles: {}\n");
    EXPECT_EQ(record::to_json_pretty(BatmodeConfig{}), "{\n  \"profiles\": {}\n}");
}

TEST(BatmodeService, ReadingAndWriting) {
    test::TempDir dir;
    const auto file = dir / "sub" / "batmode.yaml";
    // The unknown top-level key other is ignored and the profiles are given out of order. Z's
    // entry uses flow style with a number-like argument and a dash-leading one.
    test::write_text(file, "other: 1\nprofiles:\n  b:\n    - path: x\n  A:\n    - {path: z, args: ['1', -v]}\n    - path: y\n  a: []\n");
    const BatmodeConfig config = batmode_service::load(file);
    ASSERT_EQ(config.profiles.size(), 3u);
    // Profiles are kept sorted by byte order, so uppercase A comes before a and b.
    EXPECT_EQ(config.profiles.begin()->first, "A");
    batmode_service::save(file, config);
    // Save writes args even when empty, and it quotes the scalars 1, -v and y while leaving x and
    // z bare.
    EXPECT_EQ(test::read_text(file),
              "profiles:\n"
              "  A:\n"
              "    - path: z\n"
              "      args:\n"
              "        - \"1\"\n"
              "        - \"-v\"\n"
              "    - path: \"y\"\n"
              "      args: []\n"
              "  a: []\n"
              "  b:\n"
              "    - path: x\n"
              "      args: []\n");
    // Reading the written file gives back the same config.
    EXPECT_EQ(batmode_service::load(file), config);
    EXPECT_EQ(BatmodeEntry::list_to_json({BatmodeEntry{"n", {}}}), "[\n  {\n    \"path\": \"n\",\n    \"args\": []\n  }\n]");
}

TEST(BatmodeService, Failures) {
    test::TempDir dir;
    const auto file = dir / "batmode.yaml";
    // Each message is matched by prefix only; a document holding only a comment counts as null.
    const std::pair<const char*, const char*> cases[] = {
        {"# only a comment\n", "invalid type: null, expected struct BatmodeConfig"},
        {"profiles:\n  a:\n    - args: []\n", "missing field `path`"},
        {"profiles: [1]\n", "invalid type: sequence, expected a map"},
        {"profiles:\n  a:\n    - 5\n", "invalid type: integer `5`, expected struct BatmodeEntry"},
    };
    for (const auto& [yaml, message] : cases) {
        test::write_text(file, yaml);
        EXPECT_THAT(test::error_of([&] { batmode_service::load(file); }), StartsWith(message)) << yaml;
    }
    // A file standing where a parent folder must go makes save fail with a single-line chain.
    test::write_text(dir / "blocker", "x");
    EXPECT_EQ(test::chain_of([&] { batmode_service::save(dir / "blocker" / "batmode.yaml", {}); }).size(), 1u);
    // A non-empty folder at the target path makes save fail, with the chain starting with writing
    // and the path.
    std::filesystem::create_directories(dir / "taken.yaml" / "inner");
    EXPECT_EQ(test::chain_of([&] { batmode_service::save(dir / "taken.yaml", {}); }).front(),
              "writing " + (dir / "taken.yaml").string());
    // Loading a folder fails with reading and the path as the first context line.
    std::filesystem::create_directory(dir / "folder.yaml");
    EXPECT_EQ(test::chain_of([&] { batmode_service::load(dir / "folder.yaml"); }).front(),
              "reading " + (dir / "folder.yaml").string());
}

}  // namespace
}  // namespace velk
