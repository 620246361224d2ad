// The portable half of the token store: entry addresses, limits and
// messages, over an in-memory backend.

#include "integrations/token_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "support/error_chain.hpp"
#include "support/memory_token_store.hpp"

namespace velk::token_store {
namespace {

using test::chain_of;
using ::testing::ElementsAre;

// Each test gets a fresh MemoryTokenStore, and store_token, load_token and delete_token reach it,
// as the entry counts checked after each call show; tests read its entries map and set its failure
// field.
class TokenStoreTest : public ::testing::Test {
protected:
    test::MemoryTokenStore memory;
};

TEST_F(TokenStoreTest, EntryAddressAndRoundTrip) {
    auto entry = open_credential_entry("velk-platform:https://x");
    EXPECT_EQ(entry.service, "velk-cli");
    EXPECT_EQ(entry.user, "velk-platform:https://x");
    EXPECT_EQ(entry.target, "velk-platform:https://x.velk-cli");

    // A missing entry gives a two-link chain: the operation's own context first, then the
    // backend's message.
    EXPECT_THAT(chain_of([&] { load_token("k"); }),
                ElementsAre("token was not found in OS credential store", "No matching entry found in secure storage"));
    store_token("k", "one");
    // Storing the same key again replaces the value instead of adding a second entry.
    store_token("k", "two");
    EXPECT_EQ(memory.entries.size(), 1u);
    EXPECT_EQ(load_token("k"), "two");
    delete_token("k");
    EXPECT_TRUE(memory.entries.empty());
    EXPECT_TRUE(chain_of([&] { delete_token("k"); }).empty()) << "an absent entry deletes fine";
    // Keys are used exactly as given.
    store_token("K", "upper");
    EXPECT_THAT(chain_of([&] { load_token("k"); }).at(0), "token was not found in OS credential store");
}

// The key limit is inclusive and is checked before the backend is touched: 513 characters
// round-trip, while 514 fail with the same open-store chain whether storing, loading or deleting.
TEST_F(TokenStoreTest, LimitsAreCheckedBeforeTheStore) {
    const std::string key_at_limit(513, 'k');
    store_token(key_at_limit, "t");
    EXPECT_EQ(load_token(key_at_limit), "t");
    const std::string key_over(514, 'k');
    const std::vector<std::string> key_error = {"failed to open OS credential store",
                                                "Attribute 'user' is longer than platform limit of 513 chars"};
    EXPECT_EQ(chain_of([&] { store_token(key_over, "t"); }), key_error);
    EXPECT_EQ(chain_of([&] { load_token(key_over); }), key_error);
    EXPECT_EQ(chain_of([&] { delete_token(key_over); }), key_error);

    // Counted in UTF-16 units: a character outside the BMP takes two.
    const std::string pair = "\xF0\x9F\x94\x91";  // U+1F511
    // 1280 UTF-16 units is the longest token accepted: either 1280 ASCII letters, or 1278 letters
    // plus the two-unit surrogate pair. The refused tokens below are each one unit longer.
    const std::vector<std::string> fits = {std::string(1280, 'a'), std::string(1278, 'a') + pair};
    for (const auto& token : fits) {
        store_token("k", token);
        EXPECT_EQ(load_token("k"), token);
    }
    for (const auto& token : {std::string(1281, 'a'), std::string(1279, 'a') + pair}) {
        EXPECT_THAT(chain_of([&] { store_token("k", token); }),
                    ElementsAre("failed to store token in OS credential store",
                                "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars"));
    }
    // A refused store leaves the previous value in place, so the last accepted token is still
    // there.
    EXPECT_EQ(load_token("k"), fits.back()) << "a refused token changes nothing";
}

// With failure set, every operation fails, and the backend's text survives unchanged as the second
// link under each operation's own context.
TEST_F(TokenStoreTest, StoreFailuresKeepTheirDescription) {
    memory.failure = "Couldn't access platform secure storage: no bus";
    EXPECT_THAT(chain_of([&] { store_token("k", "t"); }),
                ElementsAre("failed to store token in OS credential store", *memory.failure));
    EXPECT_THAT(chain_of([&] { load_token("k"); }),
                ElementsAre("token was not found in OS credential store", *memory.failure));
    EXPECT_THAT(chain_of([&] { delete_token("k"); }), ElementsAre("failed to delete token", *memory.failure));
}

}  // namespace
}  // namespace velk::token_store
