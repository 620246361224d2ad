// velk.exe's workstation checks under Wine: doctor runs its own executable
// with --version through the Windows runner, and net builds the statically
// linked client and asks the Windows resolver, which must not take an empty
// name for the machine itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

TEST(WineChecks, DoctorRunsItsExecutableAndReportsAsJson) {
    const auto r = wine::velk({"doctor", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    std::vector<std::string> codes;
    for (const auto& f : doc.at("findings")) codes.push_back(f.at("code").get<std::string>());
    for (const auto& code : codes) {
        EXPECT_NE(code, "velk-executable-missing") << r.out;
        EXPECT_NE(code, "velk-not-executable") << r.out;
    }
}

TEST(WineChecks, EmptyTargetsFailResolutionAndTheCommandStillSucceeds) {
    const auto r = wine::velk({"net", "--json", "--target", ", "},
                              {{"HTTPS_PROXY", "http://astrid:hunter2@proxy.invalid:8080"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.at("checks").size(), 2u) << r.out;
    for (const auto& check : doc.at("checks")) {
        EXPECT_EQ(check.at("target"), "");
        EXPECT_EQ(check.at("dns_ok"), false) << r.out;
        EXPECT_EQ(check.at("status"), "error");
    }
    EXPECT_EQ(doc.at("proxy").at("https_proxy"), "http://astrid:***@proxy.invalid:8080");
}

}  // namespace
}  // namespace velk::test
