/*
 * Tests the record JSON layer on snapshot types. from_json reads text and puts line and column in
 * its errors, while from_value reads an nlohmann::json tree and gives messages without position.
 * to_json_pretty and to_value write. The tests cover normalising on write, enum forms, integer
 * bounds, absent versus null fields, string escaping and a nesting limit.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/record_json.hpp"
#include "model/snapshot.hpp"

namespace velk {
namespace {

using record::from_json;
using record::from_value;
using record::to_json_pretty;
using record::to_value;

// Returns from_json's Error message, which carries a position, or "(read)" if the text parsed.
template <class T>
std::string text_error(std::string_view text) {
    try {
        from_json<T>(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "(read)";
}

// Parses with nlohmann first, then reads the tree as T and returns the Error message or "(read)";
// these messages have no position.
template <class T>
std::string tree_error(std::string_view text) {
    try {
        from_value<T>(nlohmann::json::parse(text));
    } catch (const Error& e) {
        return e.what();
    }
    return "(read)";
}

const char* k_machine = R"J({
  "snapshot_id": "67E55044-10B1-426F-9247-BB680E5FE0C8",
  "captured_at": "2025-03-01T11:30:00+02:00",
  "hostname": "DESK",
  "username": "ada",
  "comment": {"nested": [1, 2, "x"]},
  "os_name": "Windows",
  "os_version": "11 (22631)",
  "kernel_version": "22631",
  "cpu_brand": "Ryzen",
  "cpu_count": 16,
  "total_memory_bytes": 0,
  "shell": "pwsh",
  "package_managers": [{"name": "choco", "installed": true, "executable": null}],
  "developer_tools": [{"name": "Git", "executable": "git", "path": "C:\\Git\\git.exe", "version": "2.44"}],
  "powershell_profile_path": null
})J";

TEST(RecordJson, MachineDocumentReadsAndWritesNormalised) {
    // On write, the id is lowercased and 11:30 at +02:00 becomes 09:30Z. The unknown comment key
    // is dropped, and omitted optionals come out as null, with toolchains as an empty list.
    auto machine = from_json<MachineSnapshot>(k_machine);
    EXPECT_EQ(to_json_pretty(machine), R"J({
  "snapshot_id": "67e55044-10b1-426f-9247-bb680e5fe0c8",
  "captured_at": "2025-03-01T09:30:00Z",
  "hostname": "DESK",
  "username": "ada",
  "os_name": "Windows",
  "os_version": "11 (22631)",
  "kernel_version": "22631",
  "cpu_brand": "Ryzen",
  "cpu_count": 16,
  "total_memory_bytes": 0,
  "shell": "pwsh",
  "package_managers": [
    {
      "name": "choco",
      "installed": true,
      "executable": null,
      "version": null
    }
  ],
  "developer_tools": [
    {
      "name": "Git",
      "executable": "git",
      "path": "C:\\Git\\git.exe",
      "version": "2.44",
      "install_source": null,
      "install_command": null
    }
  ],
  "powershell_profile_path": null,
  "terminal_settings_path": null,
  "toolchains": []
})J");
    // The value tree sorts keys, and agrees with the text form value for value.
    auto tree = to_value(machine);
    // nlohmann::json keeps object keys in a sorted std::map, so captured_at comes first here
    // although snapshot_id leads the text.
    EXPECT_EQ(tree.begin().key(), "captured_at");
    EXPECT_EQ(tree, nlohmann::json::parse(to_json_pretty(machine)));
}

// Columns are 1-based. In the first case 43 is the colon after the repeated "name", and a missing
// field is reported at column 25, the closing brace where the object ends.
TEST(RecordJson, TextReaderMessagesCarryPositions) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"id":"a","name":"b","source":"npm","name":null})", "duplicate field `name` at line 1 column 43"},
        {R"({"id":"a","version":null,"name":"b","source":"npm","version":"1"})", "duplicate field `version`"},
        {R"({"id":"a","source":"npm"})", "missing field `name` at line 1 column 25"},
        {R"({"id":"a","name":"b","source":"Winget"})",
         "unknown variant `Winget`, expected one of `winget`, `chocolatey`, `scoop`, `npm`, `pip`, `cargo`, `pipx`, "
         "`pnpm`, `yarn`, `dotnet`, `go`, `uv`, `manual`, `unknown` at line 1 column 38"},
        {R"({"id":"a","name":"b","source":{"scoop":1}})", "invalid type: integer `1`, expected unit variant"},
        {R"({"id":"a","name":"b","source":{"scoop":null,"npm":null}})", "expected value"},
        {R"({"id":"a","name":"b","source":5})", "expected value at line 1 column 31"},
        {R"({"id":"a","name":"b","source":{"Scoop":null}})", "unknown variant `Scoop`"},
        {R"("pkg")", "invalid type: string \"pkg\", expected struct InstalledPackage at line 1 column 5"},
        {R"({"id":7})", "invalid type: integer `7`, expected a string at line 1 column 7"},
        {R"({"id":"a","name":"b","source":"npm"} x)", "trailing characters at line 1 column 38"},
        {R"({"id":"a","name":"b","source":"npm",})", "trailing comma"},
        {R"({"id":"a" "name":"b"})", "expected `,` or `}`"},
        {"{\"id\":\"a\n\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"id":"a","name":"b","source":"npm")", "EOF while parsing an object"},
    };
    // The case text need only appear within the message, so each case names just the part it is
    // about, but every message must still carry a position.
    for (const auto& c : cases) {
        auto message = text_error<InstalledPackage>(c.text);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n  got: " << message;
        EXPECT_NE(message.find(" at line "), std::string::npos) << message;
    }
}

// Read from a tree, the same faults give exact messages with their own wording: a number for
// source expects "string or map", and an object source must have exactly one key.
TEST(RecordJson, ValueTreeMessagesHaveNoPosition) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"id":"a","source":"npm"})", "missing field `name`"},
        {R"({"id":"a","name":"b","source":5})", "invalid type: integer `5`, expected string or map"},
        {R"({"id":"a","name":"b","source":{}})", "invalid value: map, expected map with a single key"},
        {R"({"id":"a","name":"b","source":{"npm":null,"pip":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"id":"a","name":"b","source":{"npm":true}})", "invalid type: boolean `true`, expected unit variant"},
        {R"({"id":"a","name":"b","source":"NPM"})",
         "unknown variant `NPM`, expected one of `winget`, `chocolatey`, `scoop`, `npm`, `pip`, `cargo`, `pipx`, "
         "`pnpm`, `yarn`, `dotnet`, `go`, `uv`, `manual`, `unknown`"},
        {R"(null)", "invalid type: null, expected struct InstalledPackage"},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_error<InstalledPackage>(c.text), c.message) << c.text;

    EXPECT_EQ(tree_error<EnvironmentVariable>(R"({"name":"A","value":"1","scope":"Process"})"),
              "unknown variant `Process`, expected one of `process`, `user`, `machine`");
    EXPECT_EQ(tree_error<PathEntry>(R"({"value":"C:\\x","exists":"true","source":"user"})"),
              "invalid type: string \"true\", expected a boolean");
}

// An enum may be read from an object with one key and a null value, from text or from a tree, and
// is written back as plain text.
TEST(RecordJson, EnumerationObjectFormReadsAndWritesAsText) {
    auto package = from_json<InstalledPackage>(R"({"id":"a","name":"b","source":{"scoop":null}})");
    EXPECT_EQ(package.source, PackageManagerKind::scoop);
    EXPECT_EQ(to_value(package)["source"], "scoop");
    auto tree = from_value<InstalledPackage>(nlohmann::json::parse(R"({"id":"a","name":"b","source":{"go":null}})"));
    EXPECT_EQ(tree.source, PackageManagerKind::go);
}

TEST(RecordJson, CountsAreBoundedNonNegativeIntegers) {
    auto machine_with = [](std::string count) {
        std::string text = k_machine;
        text.replace(text.find("\"cpu_count\": 16"), 15, "\"cpu_count\": " + count);
        return text;
    };
    // 2^64−1 is the largest count accepted. Negatives, fractions, exponent forms, strings, one
    // past the maximum and null each fail as an invalid type expecting u64.
    EXPECT_EQ(from_json<MachineSnapshot>(machine_with("18446744073709551615")).cpu_count, UINT64_MAX);
    for (const char* bad : {"-1", "2.5", "1e3", "\"16\"", "18446744073709551616", "null"}) {
        auto message = text_error<MachineSnapshot>(machine_with(bad));
        EXPECT_EQ(message.rfind("invalid type: ", 0), 0u) << bad << ": " << message;
        EXPECT_NE(message.find("expected u64 at line 11"), std::string::npos) << message;
    }
}

TEST(RecordJson, AbsentAndNullFollowTheFieldRules) {
    // toolchains: empty when absent, but null is refused.
    std::string with_null = k_machine;
    // Puts the null field last by replacing the final closing brace.
    with_null.replace(with_null.rfind('}'), 1, ",\"toolchains\": null}");
    EXPECT_NE(text_error<MachineSnapshot>(with_null).find("invalid type: null, expected a sequence"),
              std::string::npos);
    // The earlier of two missing fields is named.
    std::string without = k_machine;
    // Each erase removes the field's whole line, measured from the exact text in k_machine, so
    // what remains is still valid JSON.
    without.erase(without.find("  \"hostname\""), std::string("  \"hostname\": \"DESK\",\n").size());
    without.erase(without.find("  \"username\""), std::string("  \"username\": \"ada\",\n").size());
    EXPECT_EQ(text_error<MachineSnapshot>(without).rfind("missing field `hostname` at line ", 0), 0u);

    // packages is required even though it writes as an empty list; for "{}" the position is column
    // 2, the closing brace.
    EXPECT_EQ(text_error<PackageSnapshot>("{}"), "missing field `packages` at line 1 column 2");
    EXPECT_EQ(to_json_pretty(PackageSnapshot{}), "{\n  \"packages\": []\n}");

    // snippets may be absent and reads as empty, and an extension's version may be absent and
    // reads as unset, but an explicit null snippets is refused.
    auto vscode = from_json<VsCodeExtensionsSnapshot>(R"({"extensions":[{"identifier":"ms.python"}]})");
    EXPECT_TRUE(vscode.snippets.empty());
    EXPECT_FALSE(vscode.extensions[0].version);
    EXPECT_NE(text_error<VsCodeExtensionsSnapshot>(R"({"extensions":[],"snippets":null})").find("invalid type: null"),
              std::string::npos);
    EXPECT_EQ(tree_error<EnvironmentSnapshot>(R"({"user_variables":[],"machine_variables":[]})"),
              "missing field `path_entries`");
    EXPECT_EQ(tree_error<EnvironmentSnapshot>(R"({"machine_variables":[]})"), "missing field `user_variables`");
}

TEST(RecordJson, StringsEscapeMinimally) {
    // Mixes characters JSON escapes by name, control bytes with no short form, '/', a two-byte
    // UTF-8 letter and a lone 0xFF byte that is not valid UTF-8.
    GitConfigEntry entry{"alias.x", std::string("a\"b\\c/d\b\f\n\r\t\x01\x1f é") + "\xff", std::nullopt};
    // Only the quote, the backslash and control characters are escaped, while '/' and é are
    // written as they are. The invalid byte becomes U+FFFD, so reading the text back gives the
    // replacement character, not 0xFF.
    EXPECT_EQ(to_json_pretty(entry),
              "{\n  \"key\": \"alias.x\",\n  \"value\": \"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u001f é\xEF\xBF\xBD\",\n"
              "  \"origin\": null\n}");
    auto back = from_json<GitConfigEntry>(to_json_pretty(entry));
    EXPECT_EQ(back.value, std::string("a\"b\\c/d\b\f\n\r\t\x01\x1f é") + "\xEF\xBF\xBD");
    EXPECT_EQ(from_json<GitConfigEntry>(R"({"key":"k","value":"\u00e9\ud83d\ude00\/"})").value, "é😀/");
}

TEST(RecordJson, DeepNestingFailsInsteadOfOverflowing) {
    // 100000 open brackets in an unknown field still reach the reader's nesting limit, which
    // reports an Error before the stack runs out.
    std::string text = "{\"key\":\"k\",\"value\":\"v\",\"junk\":" + std::string(100000, '[');
    EXPECT_NE(text_error<GitConfigEntry>(text).find("recursion limit exceeded"), std::string::npos);
}

}  // namespace
}  // namespace velk
