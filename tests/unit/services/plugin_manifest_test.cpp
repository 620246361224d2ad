// plugin.toml: kinds, defaults, the order of required fields, the TOML 1.1
// forms and the two contexts of a failed load.

#include "services/plugin_manifest.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/record_json.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"

namespace velk::plugins {
namespace {

using test::TempDir;

// k_minimal holds exactly the five fields the loader requires, one per line with name first and
// version second; tests append lines to it or cut it with substr(find("version")) to swap in their
// own name line, so that order must stay.
const std::string k_minimal =
    "name = \"hello\"\nversion = \"1.0\"\ndescription = \"says hello\"\nauthor = \"Astrid\"\nexecutable = "
    "\"hello.sh\"\n";

// failure_of returns the joined error chain of a load, so one search can match both the context
// link ("parsing manifest at …" or "reading manifest at …") and the cause after the " | "
// separator.
std::string failure_of(const std::filesystem::path& folder) {
    return test::chain_text([&] { load_plugin_manifest(folder); });
}

// Optional fields that are absent come back as empty optionals and empty lists, and the pretty
// JSON still writes every key for them as null or [].
TEST(PluginManifestTest, MinimalManifestTakesItsDefaultsAndWritesAllKeys) {
    TempDir dir;
    test::write_text(dir / "plugin.toml", k_minimal);
    PluginManifest m = load_plugin_manifest(dir.path());
    EXPECT_EQ(m.name, "hello");
    EXPECT_EQ(m.executable, "hello.sh");
    EXPECT_FALSE(m.license || m.repository || m.homepage || m.min_velk_version);
    EXPECT_TRUE(m.commands.empty() && m.env_vars.empty() && m.dependencies.empty() && m.hooks.empty());
    // The expected text fixes the key order and the two-space indent of record::to_json_pretty, so
    // adding or reordering a manifest field means updating this string.
    EXPECT_EQ(record::to_json_pretty(m),
              "{\n  \"name\": \"hello\",\n  \"version\": \"1.0\",\n  \"description\": \"says hello\",\n"
              "  \"author\": \"Astrid\",\n  \"license\": null,\n  \"repository\": null,\n  \"homepage\": null,\n"
              "  \"executable\": \"hello.sh\",\n  \"min_velk_version\": null,\n  \"commands\": [],\n"
              "  \"env_vars\": [],\n  \"dependencies\": [],\n  \"hooks\": []\n}");
}

// The second text quotes its first key, uses a dotted tool.other.x and writes commands as one
// inline array. The first has an unknown table inside the command and an explicit hooks = [].
// Because the two still compare equal, unknown keys and an empty hooks list leave the result the
// same as a manifest without them.
TEST(PluginManifestTest, FullManifestInEveryNotationReadsTheSame) {
    const std::string sections = k_minimal +
                                 "license = \"MIT\"\nenv_vars = [\"A\"]\nhooks = []\n"
                                 "[tool.other]\nx = 1\n"
                                 "[[commands]]\nname = \"greet\"\ndescription = \"greets\"\nexamples = [\"greet x\"]\n"
                                 "unknown = { deep = [1, 2] }\n"
                                 "[[commands.args]]\nname = \"who\"\ndescription = \"whom\"\narg_type = \"string\"\n"
                                 "[[commands.args]]\nname = \"loud\"\ndescription = \"shout\"\nrequired = true\n"
                                 "arg_type = \"bool\"\n";
    // The args array ends with a trailing comma before its closing bracket, which TOML allows in
    // arrays.
    const std::string inline_form =
        "\"name\" = \"hello\"\nversion = \"1.0\"\ndescription = \"says hello\"\nauthor = \"Astrid\"\n"
        "executable = \"hello.sh\"\nlicense = \"MIT\"\nenv_vars = [\"A\"]\ntool.other.x = 1\n"
        "commands = [{ name = \"greet\", description = \"greets\", examples = [\"greet x\"], args = [\n"
        "  { name = \"who\", description = \"whom\", arg_type = \"string\" },\n"
        "  { name = \"loud\", description = \"shout\", required = true, arg_type = \"bool\" },\n] }]\n";
    TempDir a, b;
    test::write_text(a / "plugin.toml", sections);
    test::write_text(b / "plugin.toml", inline_form);
    PluginManifest one = load_plugin_manifest(a.path());
    EXPECT_EQ(one, load_plugin_manifest(b.path()));
    ASSERT_EQ(one.commands.size(), 1u);
    ASSERT_EQ(one.commands[0].args.size(), 2u);
    // required is false when the key is omitted.
    EXPECT_FALSE(one.commands[0].args[0].required);
    EXPECT_TRUE(one.commands[0].args[1].required);
    EXPECT_EQ(one.license, std::optional<std::string>("MIT"));
    EXPECT_EQ(one.commands[0].examples, std::vector<std::string>{"greet x"});
}

// Each case appends one construct to k_minimal together with a license line. Reading that license
// back shows the whole file parsed, not just the fields before the construct.
TEST(PluginManifestTest, Toml11FormsAndByteOrderMarkAreRead) {
    struct Case {
        const char* what;
        std::string extra;
        std::string license;
    };
    // The "a\x1b" "b" literal is split in two because a C++ \x escape would otherwise take the
    // following b as one more hex digit.
    const std::vector<Case> cases = {
        {"\\e escape", "license = \"a\\eb\"\n", "a\x1b" "b"},
        {"\\x escape", "license = \"\\x41\"\n", "A"},
        {"multi-line inline table with trailing comma", "tool = {\n  a = 1,\n  b = 2,\n}\nlicense = \"x\"\n", "x"},
        {"time without seconds", "when = 10:20\nlicense = \"t\"\n", "t"},
        {"Unicode bare key", "é = 1\nlicense = \"u\"\n", "u"},
    };
    // A case that throws is reported with only the last link of its chain and the loop moves on,
    // so one unsupported form does not hide the rest.
    for (const auto& c : cases) {
        TempDir dir;
        test::write_text(dir / "plugin.toml", k_minimal + c.extra);
        std::optional<std::string> license;
        try {
            license = load_plugin_manifest(dir.path()).license;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << error_chain(e).back();
            continue;
        }
        EXPECT_EQ(license, std::optional<std::string>(c.license)) << c.what;
    }
    TempDir bom;
    // A leading UTF-8 byte order mark is skipped before parsing rather than being read as part of
    // the first key.
    test::write_text(bom / "plugin.toml", "\xEF\xBB\xBF" + k_minimal);
    EXPECT_EQ(load_plugin_manifest(bom.path()).name, "hello");
}

TEST(PluginManifestTest, FaultsNameTheirContextAndCause) {
    const std::string without_exe =
        "name = \"x\"\nversion = \"1\"\ndescription = \"d\"\nauthor = \"a\"\n";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // a part of the joined chain
    };
    const std::vector<Case> cases = {
        {"no executable", without_exe, "parsing manifest at {}/plugin.toml | missing field `executable`"},
        {"no version nor executable", "name = \"x\"\ndescription = \"d\"\nauthor = \"a\"\n",
         "missing field `version`"},
        {"float version", "version = 1.5\n" + without_exe.substr(without_exe.find("description")) +
                              "name = \"x\"\nexecutable = \"e\"\n",
         "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
        {"date as text", k_minimal + "license = 2024-01-01\n", "invalid type: date, expected a string at line 6"},
        {"two name keys", k_minimal + "name = \"y\"\n", "parsing manifest at {}/plugin.toml | "},
        {"quoted name twice", k_minimal + "\"name\" = \"y\"\n", "at line 6"},
        {"argument without arg_type",
         k_minimal + "[[commands]]\nname = \"c\"\ndescription = \"d\"\n[[commands.args]]\nname = \"a\"\n"
                     "description = \"d\"\n",
         "missing field `arg_type`"},
        {"command without description", k_minimal + "[[commands]]\nname = \"c\"\n", "missing field `description`"},
        {"command as a string", k_minimal + "commands = [\"c\"]\n",
         "invalid type: string \"c\", expected struct PluginCommand"},
        {"argument as a number",
         k_minimal + "[[commands]]\nname = \"c\"\ndescription = \"d\"\nargs = [3]\n",
         "invalid type: integer `3`, expected struct PluginArg"},
        {"required as text",
         k_minimal + "[[commands]]\nname = \"c\"\ndescription = \"d\"\nargs = [{name = \"a\", description = \"d\", "
                     "arg_type = \"t\", required = \"yes\"}]\n",
         "expected a boolean"},
        {"hooks as a table", k_minimal + "[hooks]\n", "expected a sequence"},
        {"invalid UTF-8", k_minimal + "license = \"\xC3\x28\"\n",
         "reading manifest at {}/plugin.toml | stream did not contain valid UTF-8"},
        {"UTF-16", std::string("\xFF\xFEn\0a\0", 6), "reading manifest at {}/plugin.toml | "},
    };
    // Each case gets its own temp folder, so the path substituted for "{}" is different for every
    // case.
    for (const auto& c : cases) {
        TempDir dir;
        test::write_text(dir / "plugin.toml", c.text);
        std::string expected = c.expected;
        // Only the first "{}" is replaced; every expected string holds at most one.
        if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, dir.path().string());
        const std::string got = failure_of(dir.path());
        EXPECT_NE(got.find(expected), std::string::npos) << c.what << "\n" << got;
        // A repeated name key must fail inside the TOML parser under the parsing context, never
        // through a later duplicate-field check.
        if (std::string(c.what) == "two name keys") {
            EXPECT_EQ(got.find("duplicate field"), std::string::npos) << "toml++ reports it: " << got;
        }
    }
}

// With no plugin.toml at all, the chain must begin with the reading context and the full file
// path; rfind(…, 0) == 0 is a prefix test.
TEST(PluginManifestTest, MissingFileFailsUnderReading) {
    TempDir dir;
    const std::string got = failure_of(dir.path());
    EXPECT_EQ(got.rfind("reading manifest at " + (dir / "plugin.toml").string() + " | ", 0), 0u) << got;
}

// The loader applies no rule to the name's content: an empty name and one holding a NUL both load
// as written.
TEST(PluginManifestTest, EmptyNameAndNulLoadHere) {
    TempDir dir;
    test::write_text(dir / "plugin.toml", "name = \"\"\n" + k_minimal.substr(k_minimal.find("version")));
    EXPECT_EQ(load_plugin_manifest(dir.path()).name, "");
    test::write_text(dir / "plugin.toml", "name = \"a\\u0000b\"\n" + k_minimal.substr(k_minimal.find("version")));
    // The three-argument std::string constructor is needed because a plain literal would end at
    // the NUL.
    EXPECT_EQ(load_plugin_manifest(dir.path()).name, std::string("a\0b", 3));
}

}  // namespace
}  // namespace velk::plugins
