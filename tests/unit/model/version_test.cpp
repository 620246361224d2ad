#include "model/version.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace velk {
namespace {

// The build and the package manifest carry the version of the header.
TEST(VersionTest, BuildAndManifestAgreeWithTheHeader) {
    EXPECT_EQ(VELK_PROJECT_VERSION, k_version);

    std::ifstream manifest(std::filesystem::path(VELK_SOURCE_DIR) / "vcpkg.json");
    ASSERT_TRUE(manifest) << "vcpkg.json not found";
    const auto json = nlohmann::json::parse(manifest);
    EXPECT_EQ(json.at("version-string").get<std::string>(), k_version);
}

}  // namespace
}  // namespace velk
