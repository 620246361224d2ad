// velk.exe login and logout under Wine against the loopback stand-in of the
// platform: the token goes into Wine's Credential Manager (kept in its
// registry), is read back from there by the next run and removed on logout.
// The requests are plain http to this machine; Schannel (https) is not
// exercised, as Wine has no certificate the stand-in could present.
#include <gtest/gtest.h>

#include "support/fake_platform.hpp"
#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

// Wine keeps each generic credential as a key "Generic: {target}" here.
constexpr const char* k_credentials_key = "HKCU\\Software\\Wine\\Credential Manager";

// The Credential Manager's entries for the address, as reg lists them.
std::string credentials_for(const std::string& url) {
    auto listed = wine::run({"reg", "query", k_credentials_key});
    std::string found;
    std::size_t start = 0;
    while (start < listed.out.size()) {
        std::size_t end = listed.out.find('\n', start);
        if (end == std::string::npos) end = listed.out.size();
        const std::string line = listed.out.substr(start, end - start);
        if (line.find(url) != std::string::npos) found += line + "\n";
        start = end + 1;
    }
    return found;
}

TEST(WinePlatform, LoginStoresTheTokenInTheCredentialManagerAndLogoutRemovesIt) {
    FakePlatform fake;
    fake.reply("POST", "/api/device/code",
               {{200, R"({"device_code":"dc","user_code":"UC-9","verification_uri":"http://v",)"
                      R"("verification_uri_complete":"http://v/c","expires_in":60,"interval":1})"}});
    fake.reply("POST", "/api/device/token",
               {{200, R"({"access_token":"wine-token","account":{"email":"ada@example.com"}})"}});
    fake.reply("GET", "/api/cli/me", {{200, R"({"name":"Ada"})"}});
    TempDir root;
    const std::vector<std::string> dir = {"--velk-dir", wine::windows_path(root / "vault")};
    auto velk = [&](std::vector<std::string> args) {
        args.insert(args.begin(), dir.begin(), dir.end());
        return wine::velk(args);
    };
    ASSERT_EQ(credentials_for(fake.url()), "");

    auto login = velk({"login", "--url", fake.url(), "--no-browser", "--yes"});
    ASSERT_EQ(login.status, 0) << login.out << login.err;
    EXPECT_NE(login.out.find("  ✓  Connected to " + fake.url() + " as ada@example.com\n"), std::string::npos)
        << login.out;
    EXPECT_NE(credentials_for(fake.url()), "");

    // A second run reads the token back from the Credential Manager.
    auto again = velk({"login", "--url", fake.url()});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("  ✓  Already connected as Ada\n"), std::string::npos) << again.out;
    const auto requests = fake.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/api/cli/me");
    EXPECT_EQ(requests.back().header("authorization"), "Bearer wine-token");

    auto logout = velk({"logout"});
    ASSERT_EQ(logout.status, 0) << logout.out << logout.err;
    EXPECT_NE(logout.out.find("  ✓  Disconnected from the Velk Platform\n"), std::string::npos) << logout.out;
    EXPECT_EQ(credentials_for(fake.url()), "");
}

}  // namespace
}  // namespace velk::test
