// Parsing `git config --global --list --show-origin`.
#include "integrations/git_cli.hpp"

#include <gtest/gtest.h>

namespace velk::git_cli {
namespace {

TEST(ParseGitConfigListing, OriginKeyAndValuePerLine) {
    const char* listing =
        "file:C:/Users/me/.gitconfig\tuser.name=Me\n"
        "file:C:/Users/me/.gitconfig\tuser.email=me@example.com\n"
        "file:C:/Users/me/.gitconfig\talias.lg=log --graph --pretty=format:'%h %s'\n"
        "file:C:/Users/me/.gitconfig\turl.git@github.com:.insteadof=https://github.com/\n"
        "file:C:/Users/me/.gitconfig\tsafe.directory=C:/work/a\n"
        "file:C:/Users/me/.gitconfig\tsafe.directory=C:/work/b\n"
        "file:C:/Users/me/.gitconfig\tcore.editor= code --wait \n"
        "file:C:/Users/me/.gitconfig\tempty.value=\n"
        "core.autocrlf=true\n"
        "file:C:/Users/me/.gitconfig\tno-equals-sign\n"
        "continuation of a multi-line value\n"
        "\n";
    const std::vector<GitConfigEntry> expected = {
        {"user.name", "Me", "file:C:/Users/me/.gitconfig"},
        {"user.email", "me@example.com", "file:C:/Users/me/.gitconfig"},
        {"alias.lg", "log --graph --pretty=format:'%h %s'", "file:C:/Users/me/.gitconfig"},
        {"url.git@github.com:.insteadof", "https://github.com/", "file:C:/Users/me/.gitconfig"},
        {"safe.directory", "C:/work/a", "file:C:/Users/me/.gitconfig"},
        {"safe.directory", "C:/work/b", "file:C:/Users/me/.gitconfig"},
        {"core.editor", " code --wait ", "file:C:/Users/me/.gitconfig"},
        {"empty.value", "", "file:C:/Users/me/.gitconfig"},
        {"core.autocrlf", "true", std::nullopt},
    };
    EXPECT_EQ(parse_git_config_listing(listing), expected);
    // Lines ended by CR LF lose the whole line end, nothing more.
    EXPECT_EQ(parse_git_config_listing("file:a\tuser.name=Me \r\ncore.eol=lf\r\r\n"),
              (std::vector<GitConfigEntry>{{"user.name", "Me ", "file:a"}, {"core.eol", "lf\r", std::nullopt}}));
}

TEST(ParseGitConfigLine, OnlyTheFirstTabAndEqualsSignSplit) {
    auto entry = parse_git_config_line("command line:\ta.b=x\ty=z");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (GitConfigEntry{"a.b", "x\ty=z", "command line:"}));
    EXPECT_FALSE(parse_git_config_line("file:x\t"));
    EXPECT_FALSE(parse_git_config_line(""));
}

}  // namespace
}  // namespace velk::git_cli
