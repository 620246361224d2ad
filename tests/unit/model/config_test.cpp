/*
 * Tests VelkConfig's YAML writing and reading, and PlatformConfig::connected. The defaults must
 * write exactly k_default_text and read back equal, and any text put in string fields must survive
 * to_yaml then from_yaml. record::yaml_scalar must quote whatever another YAML reader could take
 * as a non-string. from_yaml's errors are checked by message prefix.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/config.hpp"
#include "model/record_yaml.hpp"

namespace velk {
namespace {

// Every field appears here, with unset optionals as null. ReaderMessages edits copies of this text
// by exact substring, so changing its spacing or order breaks those cases.
const char* k_default_text = R"(storage_dir: null
snapshot:
  keep_last: null
restore:
  package_managers:
    - winget
    - chocolatey
    - scoop
    - npm
    - pip
    - cargo
    - pipx
    - pnpm
    - yarn
    - dotnet
    - go
    - uv
  restore_user_environment: true
  restore_path: true
  restore_vscode_extensions: true
  restore_git_config: true
  restore_terminal_settings: true
  restore_powershell_profile: true
  restore_vscode_settings: true
sync:
  branch: main
  remote: null
github:
  repository_url: null
  branch: main
  token_key: null
platform:
  url: null
  token_key: null
  upload_on_snapshot: false
)";

// "(read)" marks a text that parsed, which ReaderMessages checks against.
std::string error_of(std::string_view text) {
    try {
        VelkConfig::from_yaml(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "(read)";
}

TEST(VelkConfigYaml, DefaultsAreWrittenInFullAndReadBack) {
    EXPECT_EQ(VelkConfig::defaults().to_yaml(), k_default_text);
    EXPECT_EQ(VelkConfig::from_yaml(k_default_text), VelkConfig::defaults());
}

TEST(VelkConfigYaml, AwkwardTextsRoundTrip) {
    // Each text goes into two string fields, an optional string and a list item beside "npm", so
    // quoting is tried in both scalar and sequence positions. The set covers YAML indicators, null
    // and boolean spellings, numbers, control characters, document markers and a U+2028 line
    // separator.
    const std::vector<std::string> texts = {
        "",           "null",       "~",         "NULL",       "True",        "no",        "Off",
        "y",          "N",          "123",       "-1.5",       "1e3",         "0x1F",      ".inf",
        "1_000",      "12:30",      "1.2.3",     " lead",      "trail ",      "- dash",    "?q",
        ":colon",     "[x]",        "{x}",       "#hash",      "&a",          "*a",        "!t",
        "|p",         ">f",         "'s",        "\"d",        "%p",          "@a",        "`b",
        "a: b",       "a #b",       "a:",        "line\nbreak", "tab\there",  "cr\r",      "bell\x07",
        "back\\slash", "quote\"in", "é unicode", "https://x.example/a?b=c#frag", "main",  "feature/x-1",
        "---",        "...",        "a\xE2\x80\xA8" "b", "C:\\Users\\me",
    };
    for (const auto& text : texts) {
        VelkConfig config = VelkConfig::defaults();
        config.storage_dir = text;
        config.sync.branch = text;
        config.github.token_key = text;
        config.restore.package_managers = {text, "npm"};
        auto yaml = config.to_yaml();
        VelkConfig back;
        ASSERT_NO_THROW(back = VelkConfig::from_yaml(yaml)) << yaml;
        EXPECT_EQ(back, config) << "text: [" << text << "]\n" << yaml;
    }
    // A bare true would read back as a boolean, so it is double-quoted, and a newline is escaped
    // as \n.
    EXPECT_EQ(record::yaml_scalar("true"), "\"true\"");
    EXPECT_EQ(record::yaml_scalar("a\nb"), "\"a\\nb\"");
    EXPECT_EQ(record::yaml_scalar("a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d\xEF\xBB\xBF" "e\x1F"),
              "\"a\\Nb\\Lc\\Pd\\uFEFFe\\x1F\"");
}

// Our reader takes a plain "yes" as text, so a round trip alone cannot show that
// the writer quotes what other YAML readers (1.1 booleans, numbers) would change.
TEST(VelkConfigYaml, QuotesWhatAnyReaderWouldReadDifferently) {
    // Each is empty, or is a null, boolean or number spelling, or has edge whitespace, a leading
    // indicator, ": ", " #" or a control character.
    const std::vector<std::string> quoted = {
        "",     "null", "Null", "~",    "true", "False", "yes", "YES",  "no",   "on",   "Off",   "y",
        "n",    "Y",    "0",    "-7",   "+3",   "1.5",   "1e3", "0x1F", "0o17", "1_000", "12:30", ".5",
        ".inf", ".NaN", " a",   "a ",   "\ta",  "-a",    "?a",  ":a",   ",a",   "[a",   "]a",    "{a",
        "}a",   "#a",   "&a",   "*a",   "!a",   "|a",    ">a",  "'a",   "\"a",  "%a",   "@a",    "`a",
        "a: b", "a #b", "a:",   "a\nb", "a\rb", "a\x01b",
    };
    for (const auto& text : quoted) {
        const std::string written = record::yaml_scalar(text);
        EXPECT_TRUE(written.size() >= 2 && written.front() == '"' && written.back() == '"')
            << "[" << text << "] written as " << written;
    }
    // Text no reader changes stays bare, including ':' with no space after it and '#' with no
    // space before it.
    for (const std::string text : {"main", "feature/x-1", "é unicode", "C:\\Users\\me", "a:b", "a#b", "yes!", "v1.2"})
        EXPECT_EQ(record::yaml_scalar(text), text);
}

// An empty list is written in flow form [] and a zero count as 0, not left out or null, and both
// read back equal.
TEST(VelkConfigYaml, WritesEmptyListsAndNumbers) {
    VelkConfig config = VelkConfig::defaults();
    config.restore.package_managers.clear();
    config.snapshot.keep_last = 0;
    auto yaml = config.to_yaml();
    EXPECT_NE(yaml.find("  package_managers: []\n"), std::string::npos);
    EXPECT_NE(yaml.find("  keep_last: 0\n"), std::string::npos);
    EXPECT_EQ(VelkConfig::from_yaml(yaml), config);
}

TEST(VelkConfigYaml, MinimalFileTakesTheDefaultsWhereAllowed) {
    // Only some fields take defaults when absent: here storage_dir, keep_last, sync.remote, the
    // github keys other than branch, the whole platform section and three restore flags. Unknown
    // keys, at top level or inside a section, are accepted and dropped, so to_yaml no longer
    // writes them.
    auto config = VelkConfig::from_yaml(R"(snapshot: {}
restore:
  package_managers: []
  restore_user_environment: false
  restore_path: true
  restore_vscode_extensions: true
  restore_git_config: false
sync:
  branch: dev
github:
  branch: trunk
  extra: dropped
unknown_top: [1, 2]
)");
    EXPECT_FALSE(config.snapshot.keep_last);
    EXPECT_TRUE(config.restore.package_managers.empty());
    EXPECT_FALSE(config.restore.restore_user_environment);
    EXPECT_TRUE(config.restore.restore_terminal_settings);
    EXPECT_TRUE(config.restore.restore_powershell_profile);
    EXPECT_TRUE(config.restore.restore_vscode_settings);
    EXPECT_EQ(config.sync.branch, "dev");
    EXPECT_EQ(config.github.branch, "trunk");
    EXPECT_FALSE(config.platform.url);
    EXPECT_FALSE(config.platform.upload_on_snapshot);
    EXPECT_EQ(config.to_yaml().find("extra"), std::string::npos);
}

TEST(VelkConfigYaml, ReaderMessages) {
    // Replaces the first occurrence of from, so each pattern below must occur in base.
    auto replace = [](std::string text, std::string_view from, std::string_view to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string base = k_default_text;
    // An empty prefix only requires that reading fail.
    struct Case {
        std::string text;
        std::string prefix;
    } cases[] = {
        {replace(base, "  restore_path: true\n", ""), "missing field `restore_path` at line "},
        {replace(base, "  branch: main\n  remote", "  remote"), "missing field `branch` at line "},
        {"storage_dir: a\n" + base, "duplicate field `storage_dir` at line 2 column"},
        {replace(base, "keep_last: null", "keep_last: 0\n  keep_last: 1"), "duplicate field `keep_last`"},
        {replace(base, "restore_path: true", "restore_path: yes"),
         "invalid type: string \"yes\", expected a boolean at line "},
        {replace(base, "restore_path: true", "restore_path: \"true\""), "invalid type: string \"true\", expected a boolean"},
        {replace(base, "keep_last: null", "keep_last: -3"), "invalid type: integer `-3`, expected u64"},
        {replace(base, "snapshot:\n  keep_last: null", "snapshot: 5"), "invalid type: integer `5`, expected struct SnapshotConfig"},
        {replace(base, "  url: null\n  token_key: null\n  upload_on_snapshot: false\n", "  - x\n"),
         "invalid type: sequence, expected struct PlatformConfig"},
        {"- a\n- b\n", "invalid type: sequence, expected struct VelkConfig"},
        {"snapshot: [\n", ""},
        // A "," where a node should begin, with or without documents before.
        {",", "did not find expected node content at line 1 column 1"},
        {"- x\n,\n", "did not find expected node content at line 2 column 1"},
        {"a: 1\n---\n b: 2\n---\n  ,", "did not find expected node content at line 5 column 3"},
        // Settings in a second document would be silently ignored.
        {base + "---\nsnapshot:\n  keep_last: 1\n",
         "deserializing from YAML containing more than one document is not supported"},
    };
    for (const auto& c : cases) {
        auto message = error_of(c.text);
        // rfind at position 0 tests for a prefix, so the line and column that follow most prefixes
        // may move without failing the case.
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << c.text << "\n  got: " << message;
        EXPECT_NE(message, "(read)");
    }
    // An explicit 0 is kept as a set count, while a missing keep_last with an unknown key in its
    // place reads as unset, not as an error.
    EXPECT_EQ(VelkConfig::from_yaml(replace(base, "keep_last: null", "keep_last: 0")).snapshot.keep_last, 0u);
    EXPECT_EQ(VelkConfig::from_yaml(replace(base, "  keep_last: null\n", "  other: 1\n")).snapshot.keep_last,
              std::nullopt);
}

// connected() only asks that url and token_key be present; emptiness is not checked.
TEST(PlatformConfig, ConnectedNeedsBothTheAddressAndTheKey) {
    const std::optional<std::string> none;
    struct Case {
        std::optional<std::string> url, token_key;
        bool connected;
    } cases[] = {
        {none, none, false},
        {"https://platform.example", none, false},
        {none, "velk-platform", false},
        {"https://platform.example", "velk-platform", true},
        {"", "", true},  // present, even empty: the upload tells what is wrong
    };
    for (const auto& c : cases) {
        PlatformConfig platform;
        platform.url = c.url;
        platform.token_key = c.token_key;
        EXPECT_EQ(platform.connected(), c.connected)
            << c.url.value_or("<none>") << " " << c.token_key.value_or("<none>");
    }
}

}  // namespace
}  // namespace velk
