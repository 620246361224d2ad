// VS Code capture: the listing parser, snippet names and the file records.
#include "integrations/vscode.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "utils/checksum.hpp"

namespace velk::vscode {
namespace {

namespace stdfs = std::filesystem;

TEST(ParseExtensionListing, IdentifierAndOptionalVersionPerLine) {
    // `code --list-extensions --show-versions`, with a line ending in CR and
    // a blank line as Windows consoles may leave them.
    const char* listing =
        "dbaeumer.vscode-eslint@3.0.10\n"
        "esbenp.prettier-vscode@10.1.0\r\n"
        "\n"
        "  GitHub.Copilot@1.250.0  \n"
        "local.no-version\n"
        "odd.one@1.0@extra\n"
        "odd.two@\n";
    auto got = parse_extension_listing(listing);
    const std::vector<VsCodeExtension> expected = {
        {"dbaeumer.vscode-eslint", "3.0.10"}, {"esbenp.prettier-vscode", "10.1.0"},
        {"GitHub.Copilot", "1.250.0"},        {"local.no-version", std::nullopt},
        {"odd.one", "1.0"},                   {"odd.two", ""},
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(parse_extension_listing("").empty());
    // A line of only spaces and tabs yields no entry.
    EXPECT_FALSE(parse_extension_line(" \t "));
}

// Only the final extension counts, compared without regard to case. ".json" on its own qualifies.
// "json" with no dot, ".json.bak", ".jsonc" and ".code-snippet" do not.
TEST(SnippetFiles, JsonOrCodeSnippetsInAnyCase) {
    for (const char* name : {"html.JSON", "markdown.json", "all.code-snippets", "x.Code-Snippets", ".json"}) {
        EXPECT_TRUE(is_snippet_file(name)) << name;
    }
    for (const char* name : {"notes.txt", "json", "README", "a.json.bak", "a.jsonc", "a.code-snippet"}) {
        EXPECT_FALSE(is_snippet_file(name)) << name;
    }
}

// There is no record for a missing path, for a folder, or for Latin-1 bytes such as "caf\xe9". An
// empty file still gives a record, whose hash is that of the empty string.
TEST(ReadOptionalFile, RecordForReadableTextNoneOtherwise) {
    test::TempDir dir;
    EXPECT_FALSE(read_optional_file(dir / "missing.json"));
    EXPECT_FALSE(read_optional_file(dir.path()));  // a folder
    test::write_text(dir / "latin1.json", "caf\xe9");
    EXPECT_FALSE(read_optional_file(dir / "latin1.json"));

    test::write_text(dir / "empty.json", "");
    auto empty = read_optional_file(dir / "empty.json");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content, "");
    EXPECT_EQ(empty->sha256, checksum::sha256_hex(""));

    test::write_text(dir / "settings.json", "{\n  \"editor.fontFamily\": \"Fira Code\"\n}\n");
    auto settings = read_optional_file(dir / "settings.json");
    ASSERT_TRUE(settings);
    // The path field is the path's string form, and sha256 is the hex digest of the exact content.
    EXPECT_EQ(settings->path, (dir / "settings.json").string());
    EXPECT_EQ(settings->content, "{\n  \"editor.fontFamily\": \"Fira Code\"\n}\n");
    EXPECT_EQ(settings->sha256, checksum::sha256_hex(settings->content));
}

}  // namespace
}  // namespace velk::vscode
