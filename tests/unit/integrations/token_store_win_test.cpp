// The Credential Manager entry as another program sees it through CredReadW,
// and the absent entry (run under Wine by scripts/test_windows.sh).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "integrations/token_store.hpp"
#include "base/win32_text.hpp"
#include "support/error_chain.hpp"

#include <wincred.h>

namespace velk::token_store {
namespace {

using test::chain_of;
using ::testing::ElementsAre;

// The constructor reads a generic credential by target. On failure, credential stays null and
// error holds GetLastError. The destructor hands any credential that was read back to CredFree.
struct Read {
    PCREDENTIALW credential = nullptr;
    DWORD error = 0;
    explicit Read(const wchar_t* target) {
        if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &credential)) error = GetLastError();
    }
    ~Read() {
        if (credential) CredFree(credential);
    }
};

// The token is stored twice so the read below shows that the second write replaced the first under
// the target, which is the key plus ".velk-cli".
TEST(TokenStoreWin, TheEntryAsCredReadWSeesIt) {
    const std::string key = "velk-platform:https://platform.example";
    const std::string token = "t\xc3\xb6k\xe2\x82\xac\xf0\x9f\x94\x91";  // "tök€" and U+1F511
    store_token(key, "first");
    store_token(key, token);
    {
        Read read(L"velk-platform:https://platform.example.velk-cli");
        ASSERT_EQ(read.error, 0u);
        const CREDENTIALW& c = *read.credential;
        EXPECT_EQ(c.Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
        EXPECT_EQ(std::wstring(c.UserName), win32::widen(key));
        EXPECT_EQ(c.Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
        EXPECT_EQ(c.AttributeCount, 0u);
        EXPECT_EQ(c.Flags, 0u);
        // The token as UTF-16 little-endian, without a terminator.
        const std::wstring expected = win32::widen(token);
        // The blob holds only the UTF-16 units, with no terminator. "tök€" is four units and
        // U+1F511 is two, so that is six units and 12 bytes.
        ASSERT_EQ(c.CredentialBlobSize, expected.size() * 2);
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(c.CredentialBlob), expected.size()), expected);
    }
    EXPECT_EQ(load_token(key), token);

    delete_token(key);
    // After delete_token the target is gone for CredReadW as well, not only for load_token.
    EXPECT_EQ(Read(L"velk-platform:https://platform.example.velk-cli").error, static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_THAT(chain_of([&] { load_token(key); }),
                ElementsAre("token was not found in OS credential store", "No matching entry found in secure storage"));
    EXPECT_TRUE(chain_of([&] { delete_token(key); }).empty()) << "an absent entry deletes fine";
}

}  // namespace
}  // namespace velk::token_store
