/*
 * Checks config_service on a temporary folder. The tests cover load with no file, a save and load
 * round trip, ensure_default with and without replacing, and the error chain when the file cannot
 * be read or is not UTF-8. Each call takes the vault folder and finds the file through
 * config_path, so the tests build the same path to create or inspect the file.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "services/config_service.hpp"
#include "support/test_support.hpp"
#include "utils/fs.hpp"

namespace velk {
namespace {

using test::TempDir;

TEST(ConfigService, AbsentFileGivesDefaultsAndWritesNothing) {
    TempDir dir;
    // With no file, load gives the defaults and does not create the file.
    EXPECT_EQ(config_service::load(dir.path()), VelkConfig::defaults());
    EXPECT_FALSE(fs::exists(config_service::config_path(dir.path())));
}

TEST(ConfigService, SaveThenLoadRoundTrips) {
    TempDir dir;
    // The vault folder does not exist yet, so save has to create it.
    auto vault = dir.path() / "nested" / "velk";
    VelkConfig config = VelkConfig::defaults();
    config.github.repository_url = "https://github.example/me/env.git";
    config.platform.upload_on_snapshot = true;
    config_service::save(vault, config);
    EXPECT_EQ(config_service::load(vault), config);
}

TEST(ConfigService, EnsureDefaultKeepsOrReplaces) {
    TempDir dir;
    // With no file, ensure_default writes the default YAML and returns the file's path.
    auto path = config_service::ensure_default(dir.path(), false);
    EXPECT_EQ(fs::read_file(path), VelkConfig::defaults().to_yaml());

    VelkConfig custom = VelkConfig::defaults();
    custom.github.repository_url = "https://github.example/x.git";
    custom.platform.token_key = "velk-platform";
    config_service::save(dir.path(), custom);
    const auto before = fs::read_file(path);
    // With replace false an existing file is left byte for byte; with true it is overwritten with
    // the defaults.
    config_service::ensure_default(dir.path(), false);
    EXPECT_EQ(fs::read_file(path), before);
    config_service::ensure_default(dir.path(), true);
    EXPECT_EQ(fs::read_file(path), VelkConfig::defaults().to_yaml());
}

TEST(ConfigService, UnreadableFileCarriesTheContextLine) {
    TempDir dir;
    // A folder at the config path makes reading fail. The first chain line is the context and at
    // least one cause follows it.
    std::filesystem::create_directories(config_service::config_path(dir.path()));
    try {
        config_service::load(dir.path());
        FAIL();
    } catch (const Error& e) {
        auto chain = error_chain(e);
        ASSERT_GE(chain.size(), 2u);
        EXPECT_EQ(chain[0], "failed to read " + fs::display(config_service::config_path(dir.path())));
    }
}

TEST(ConfigService, TextThatIsNotUtf8IsAReadFailure) {
    TempDir dir;
    std::string text = VelkConfig::defaults().to_yaml();
    // The defaults must contain branch: main (12 characters), or find gives npos and replace
    // throws. The 0xff byte that goes in is not valid UTF-8, and the following i is not a hex
    // digit, so the escape stays one byte.
    text.replace(text.find("branch: main"), 12, "branch: ma\xffin");
    fs::write_file(config_service::config_path(dir.path()), text);
    try {
        config_service::load(dir.path());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(error_chain(e), (std::vector<std::string>{
                                      "failed to read " + fs::display(config_service::config_path(dir.path())),
                                      "stream did not contain valid UTF-8"}));
    }
}

}  // namespace
}  // namespace velk
