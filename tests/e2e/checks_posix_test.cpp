// `velk doctor` and `velk net` run as the built binary on a machine of fake
// tools: exit statuses, what reaches standard output, and the failures that
// end them. Nothing here leaves the machine: net only checks empty names,
// which never resolve.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/realm.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

struct Checks : ::testing::Test {
    Realm realm;
    Checks() {
        stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "reg", realm.bin / "reg");
        realm.env["LOCALAPPDATA"] = (realm.home / "AppData" / "Local").string();
        realm.env["ProgramFiles"] = (realm.home / "Program Files").string();
    }
};

std::vector<std::string> codes_of(const std::string& json) {
    std::vector<std::string> codes;
    const auto doc = nlohmann::json::parse(json);
    for (const auto& f : doc.at("findings")) codes.push_back(f.at("code").get<std::string>());
    return codes;
}

TEST_F(Checks, DoctorReportsThePathAndTheInstallAndExitsZero) {
    const std::string bin = realm.bin.path().string();
    realm.env["PATH"] = bin + ":" + (realm.home / "gone").string() + ":" + bin;
    const auto json = realm.velk({"doctor", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(codes_of(json.out),
                ::testing::IsSupersetOf({"broken-path", "duplicate-path", "velk-not-on-path", "velk-dir-not-on-path",
                                         "velk-persistent-path-missing"}))
        << json.out;
    for (const char* absent : {"velk-executable-missing", "velk-not-executable", "missing-tool", "missing-sdk"}) {
        EXPECT_THAT(codes_of(json.out), ::testing::Not(::testing::Contains(absent)));
    }
    EXPECT_THAT(json.out, HasSubstr("\"message\": \"PATH entry does not exist: " + (realm.home / "gone").string()));

    const auto text = realm.velk({"doctor"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("  ᛟ  DOCTOR — Eir tends the realm\n"));
    EXPECT_THAT(text.out, HasSubstr("│ Severity  Code"));
    EXPECT_THAT(text.out, HasSubstr(" wound(s) need tending\n\n"));
}

TEST_F(Checks, DoctorWithTheDefaultFolderOnThePersistentPath) {
    realm.env["VELK_FAKE_REG_USER_PATH"] = realm.env["LOCALAPPDATA"] + "/Velk/bin;C:\\Windows";
    const auto json = realm.velk({"doctor", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(codes_of(json.out), ::testing::Not(::testing::Contains("velk-persistent-path-missing")));
}

TEST_F(Checks, DoctorWithoutItsInstallFoldersFailsPrintingNothing) {
    realm.env.erase("LOCALAPPDATA");
    const auto r = realm.velk({"doctor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: LOCALAPPDATA environment variable is missing\n");
}

TEST_F(Checks, NetCountsFailedChecksAndStillExitsZero) {
    realm.env["HTTPS_PROXY"] = "http://astrid:hunter2@proxy.invalid:8080";
    const auto text = realm.velk({"net", "--target", ", ,"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_THAT(text.out, HasSubstr("    HTTPS_PROXY = http://astrid:***@proxy.invalid:8080\n"));
    EXPECT_THAT(text.out, HasSubstr("  !  3 connection(s) failed\n\n"));
    EXPECT_EQ(text.out.find("hunter2"), std::string::npos) << text.out;

    const auto json = realm.velk({"net", "--json", "--target", ","});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("checks").size(), 2u);
    EXPECT_EQ(doc.at("checks").at(0).at("status"), "error");
    EXPECT_EQ(doc.at("proxy").at("https_proxy"), "http://astrid:***@proxy.invalid:8080");
    EXPECT_EQ(json.out.find("hunter2"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace velk::test
