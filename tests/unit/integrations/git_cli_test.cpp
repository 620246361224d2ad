// Parsing `git config --global --list --show-origin -z`.
#include "integrations/git_cli.hpp"

#include <gtest/gtest.h>

namespace velk::git_cli {
namespace {

using namespace std::string_literals;

// Each listing is raw -z output: origin, NUL, key, then optionally a newline and the value, then
// NUL. The key is split from the value at the first newline only, so later newlines, CR, tabs and
// equals signs stay in the value. A key with no newline becomes "true". A final record without its
// closing NUL is dropped. A record with an empty key is skipped, and parsing goes on with the next
// one.
TEST(ParseGitConfigListing, OriginKeyAndValuePerNulSeparatedEntry) {
    const std::string origin = "file:C:/Users/me/.gitconfig";
    struct Case {
        const char* name;
        std::string listing;
        std::vector<GitConfigEntry> expected;
    };
    // The "s suffix makes each literal a std::string, so the embedded NULs survive; a plain
    // literal would end at the first \0.
    const Case cases[] = {
        {"key and value", origin + "\0user.name\nMe\0"s, {{"user.name", "Me", origin}}},
        {"a key without a value means true", origin + "\0pull.rebase\0"s, {{"pull.rebase", "true", origin}}},
        {"an empty value stays empty", origin + "\0credential.helper\n\0"s, {{"credential.helper", "", origin}}},
        {"a value keeps its line breaks, blanks and equals signs",
         origin + "\0alias.last\nlog -1 HEAD\nHEAD\r\n x=y \0"s,
         {{"alias.last", "log -1 HEAD\nHEAD\r\n x=y ", origin}}},
        {"\"=\" in a subsection stays in the key",
         origin + "\0url.https://mirror.example.com/?token=a=b.insteadof\nhttps://example.com/\0"s,
         {{"url.https://mirror.example.com/?token=a=b.insteadof", "https://example.com/", origin}}},
        {"a tab in the origin and the value", "command line:\0a.b\nx\ty=z\0"s, {{"a.b", "x\ty=z", "command line:"}}},
        {"entries follow each other in order",
         origin + "\0safe.directory\nC:/work/a\0"s + origin + "\0safe.directory\nC:/work/b\0"s,
         {{"safe.directory", "C:/work/a", origin}, {"safe.directory", "C:/work/b", origin}}},
        {"an entry cut short is dropped", origin + "\0user.name\nMe\0"s + origin + "\0user.email\nme@"s,
         {{"user.name", "Me", origin}}},
        {"an empty key is passed over", origin + "\0\nvalue\0"s + origin + "\0a.b\nc\0"s, {{"a.b", "c", origin}}},
        {"nothing", "", {}},
    };
    // Streaming the case name into each expectation labels a failing row.
    for (const auto& c : cases) EXPECT_EQ(parse_git_config_listing(c.listing), c.expected) << c.name;
}

}  // namespace
}  // namespace velk::git_cli
