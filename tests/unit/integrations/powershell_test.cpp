// PowerShell quoting and the pure parts of the environment capture: the
// variable filter, `reg query` parsing and PATH entries.
#include "integrations/powershell.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::powershell {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// Tests the PowerShell quoting helpers and the pure parts of the environment capture.
// `ps_single_quote` is checked against a fixed table and then by a round trip through
// `read_ps_literal`, a small reader written after PowerShell's tokenizer. The variable filter and
// `user_variables_from` run on hand-made blocks, and `parse_reg_query` runs on a captured `reg
// query` listing. `to_path_entry` and `path_entries_from` expand `%NAME%` references against a
// block and check existence in a temporary folder.
TEST(PsSingleQuote, DoublesEveryPowerShellQuoteAndNothingElse) {
    struct Case {
        std::string value;
        std::string literal;
    };
    // Each typographic quote is doubled in place, so every one of them adds three bytes to the
    // literal, while every ASCII quote adds one.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        // The four typographic single quotes end a literal just like "'".
        {"a\u2018b", "'a\u2018\u2018b'"},
        {"it\u2019s", "'it\u2019\u2019s'"},
        {"\u201Alow\u201Bhigh", "'\u201A\u201Alow\u201B\u201Bhigh'"},
        // Double quotes, the neighbours U+201C..U+201D and U+2017 are not
        // single quotes.
        {"\u201Cq\u201D \u2017", "'\u201Cq\u201D \u2017'"},
        // Backticks and "$" have no meaning inside a single-quoted literal.
        {"`n `$(calc) $env:PATH ${x}", "'`n `$(calc) $env:PATH ${x}'"},
        {"C:\\Program Files\\x\\", "'C:\\Program Files\\x\\'"},
        {"line one\n'@\nline three\r\n", "'line one\n''@\nline three\r\n'"},
        {"Ñoño Ærø 日本 😀", "'Ñoño Ærø 日本 😀'"},
        {"'; Remove-Item -Recurse C:\\ #", "'''; Remove-Item -Recurse C:\\ #'"},
    };
    // Streaming the input names the failing case, since the two strings alone can be hard to tell
    // apart.
    for (const auto& c : cases) EXPECT_EQ(ps_single_quote(c.value), c.literal) << c.value;
}

TEST(PsWord, PlainWordsStayAndEverythingElseIsQuoted) {
    // By this table a value stays bare when it starts with a letter and holds only letters, digits
    // and `. / @ - +`. Empty values, a leading digit, dot, `@` or `-`, and any blank, `;`, `$`,
    // quote or backtick force quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"Git.Git", "Git.Git"},
        {"golang.org/x/tools/gopls@v0.15.0", "golang.org/x/tools/gopls@v0.15.0"},
        {"ripgrep", "ripgrep"},
        {"v1.2.3-beta+7", "v1.2.3-beta+7"},
        {"8.0", "'8.0'"},
        {".5", "'.5'"},
        {"7zip-bin", "'7zip-bin'"},
        {"@angular/cli", "'@angular/cli'"},
        {"-rf", "'-rf'"},
        {"", "''"},
        {"a b", "'a b'"},
        {"x;calc", "'x;calc'"},
        {"$(calc)", "'$(calc)'"},
        {"it's", "'it''s'"},
        {"pkg`n", "'pkg`n'"},
    };
    for (const auto& [value, word] : cases) EXPECT_EQ(ps_word(value), word) << value;
}

TEST(PsSingleQuote, ATruncatedMultiByteSequenceIsCopiedAsIs) {
    // The last two bytes start a three-byte character but end before it is complete. They must
    // neither match a typographic quote's prefix nor be dropped, so they come through unchanged.
    EXPECT_EQ(ps_single_quote("x\xE2\x80"), "'x\xE2\x80'");
}

// Reads one single-quoted literal the way PowerShell's tokenizer does: any
// of the five quote characters opens and closes it, and a quote character
// followed by another one stands for the second. Returns the value and how
// many bytes the literal took.
std::pair<std::string, size_t> read_ps_literal(const std::string& text) {
    // Returns the byte length of the quote character starting at `i`: 1 for `'`, 3 for each UTF-8
    // typographic quote, and 0 when there is none.
    auto quote_at = [&](size_t i) -> size_t {
        if (i < text.size() && text[i] == '\'') return 1;
        for (const char* q : {"\u2018", "\u2019", "\u201A", "\u201B"}) {
            if (text.compare(i, 3, q) == 0) return 3;
        }
        return 0;
    };
    size_t i = quote_at(0);
    // Text that does not start with a quote is no literal, and the reader reports zero bytes used.
    if (i == 0) return {"", 0};
    std::string value;
    while (i < text.size()) {
        // On a quote, the reader looks at the next character. A second quote of any of the five
        // kinds adds only that second one's bytes, so `'’` yields `’`. A lone quote closes the
        // literal, and `i + q` is the offset just past it.
        if (size_t q = quote_at(i)) {
            size_t next = quote_at(i + q);
            if (next == 0) return {value, i + q};
            value += text.substr(i + q, next);
            i += q + next;
        } else {
            value += text[i++];
        }
    }
    // `npos` tells the test that the literal ran to the end of the text without closing.
    return {value, std::string::npos};  // never closed
}

TEST(PsSingleQuote, PowerShellReadsBackExactlyTheValueAndNoMore) {
    // The pieces mix every quote character with characters that mean something outside a literal,
    // so a literal that closes early or late shows up.
    const std::vector<std::string> pieces = {"'", "\u2018", "\u2019", "\u201A", "\u201B", "`", "$", "\"", "@",
                                             "\n", "\r\n", "a", " ", "Ñ", "\u201C", "(", ")", ";", "#"};
    // A fixed seed keeps the 2000 values the same on every run. Lengths cycle from 0 to 11, and
    // the upper bits of the linear congruential step pick each piece.
    unsigned seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string value;
        int length = round % 12;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            value += pieces[(seed >> 16) % pieces.size()];
        }
        const std::string literal = ps_single_quote(value);
        // The appended command gives the reader text after the literal. It must stop exactly at
        // the closing quote, and `used` equal to the literal's length proves that no byte of `|
        // Out-Null` was taken in.
        auto [read, used] = read_ps_literal(literal + " | Out-Null");
        EXPECT_EQ(read, value);
        EXPECT_EQ(used, literal.size()) << literal;
    }
}

TEST(SetUserEnvVarScript, QuotesNameAndValue) {
    EXPECT_EQ(set_user_env_var_script("GOPATH", "C:\\go"),
              "[Environment]::SetEnvironmentVariable('GOPATH', 'C:\\go', 'User')");
    // The name's `'` and the value's `’` and `'` are doubled, while `$HOME` and the double quotes
    // are left untouched inside the literals.
    EXPECT_EQ(set_user_env_var_script("A'B", "x\u2019); calc; ('$HOME \"q\""),
              "[Environment]::SetEnvironmentVariable('A''B', 'x\u2019\u2019); calc; (''$HOME \"q\"', 'User')");
}

TEST(ProcessVariableFilter, LeavesOutPathVolatileNamesAndVelksOwnTokens) {
    // Matching ignores case here: `tmp`, `github_token` and `Wt_Profile_Id` are dropped just like
    // `TEMP`, `GITHUB_TOKEN` and `WT_SESSION`, and so are names starting with `=`.
    for (const char* name : {"Path", "PATH", "__COMPAT_LAYER", "POSH_THEME", "WT_SESSION", "TERM_SESSION_ID",
                             "VSCODE_PID", "npm_config_cache", "TEMP", "tmp", "RANDOM", "ERRORLEVEL", "SESSIONNAME",
                             "?", "TERMINAL_EMULATOR", "PROMPT_STYLE", "posh_git_enabled", "Wt_Profile_Id", "=C:",
                             "=::", "GITHUB_TOKEN", "github_token", "VELK_PLATFORM_TOKEN", "Velk_Platform_Token"}) {
        EXPECT_FALSE(keeps_process_variable(name)) << name;
    }
    // These near misses stay. Token names are dropped only when they match exactly, so an added
    // suffix, prefix or trailing blank keeps a name. `WT`, `VSCODE` and `TERM` alone stay, though
    // names built on them are dropped.
    for (const char* name : {"PROMPT", "PATHEXT", "GOPATH", "TEMPLATE_DIR", "WT", "_X", "TERM", "VSCODE",
                             "npm_token", "JAVA_HOME", "GITHUB_TOKEN_2", "MY_GITHUB_TOKEN", "GITHUB_TOKEN ",
                             "VELK_PLATFORM_TOKENS", "VELK_PLATFORM"}) {
        EXPECT_TRUE(keeps_process_variable(name)) << name;
    }
}

TEST(UserVariables, KeptVariablesSortedByNameBytesWithProcessScope) {
    // `Path` and `TEMP` are in the block only to show that the filter runs before sorting.
    std::vector<platform::EnvironmentEntry> block = {
        {"b", "1"}, {"Path", "x"}, {"A", "2"}, {"_Z", "3"}, {"É", "4"}, {"a", "5"}, {"TEMP", "t"},
    };
    auto vars = user_variables_from(block);
    std::vector<std::string> names;
    for (const auto& v : vars) {
        names.push_back(v.name);
        EXPECT_EQ(v.scope, VariableScope::process);
    }
    // Byte order puts `A` (0x41) before `_` (0x5F) before `a` (0x61). The UTF-8 lead byte of `É`
    // is above every ASCII byte, so it sorts last.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "_Z", "a", "b", "É"}));
    // The first kept entry is `A`, and it carries its own value `2`, so values move with their
    // names during the sort.
    EXPECT_EQ(vars[0].value, "2");
}

// `reg query` of the machine environment key as Windows 11 prints it.
constexpr const char* k_reg_output =
    "\r\n"
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\r\n"
    "    ComSpec    REG_EXPAND_SZ    %SystemRoot%\\system32\\cmd.exe\r\n"
    "    NUMBER_OF_PROCESSORS    REG_SZ    16\r\n"
    "    Path    REG_EXPAND_SZ    %SystemRoot%\\system32;C:\\Program Files\\Git\\cmd\r\n"
    "    PROCESSOR_IDENTIFIER    REG_SZ    Intel64 Family 6 Model 154 Stepping 3, GenuineIntel\r\n"
    "    SPACED    REG_SZ    a  b\t c\r\n"
    "    EMPTY    REG_SZ    \r\n"
    "    Flag    REG_DWORD    0x1\r\n"
    "    NOT A TYPE    here\r\n"
    "\r\n";

TEST(ParseRegQuery, TakesNameTypeValueLinesInOrder) {
    auto vars = parse_reg_query(k_reg_output, VariableScope::machine);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& v : vars) {
        got.emplace_back(v.name, v.value);
        EXPECT_EQ(v.scope, VariableScope::machine);
    }
    // The header line, blank lines, `EMPTY` with no value and the line whose second word is not a
    // type are all left out. The remaining lines keep the order of the listing.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ComSpec", "%SystemRoot%\\system32\\cmd.exe"},
        {"NUMBER_OF_PROCESSORS", "16"},
        // The value's own blanks are joined again with single blanks.
        {"Path", "%SystemRoot%\\system32;C:\\Program Files\\Git\\cmd"},
        {"PROCESSOR_IDENTIFIER", "Intel64 Family 6 Model 154 Stepping 3, GenuineIntel"},
        {"SPACED", "a b c"},
        {"Flag", "0x1"},
    };
    EXPECT_EQ(got, expected);
}

TEST(ParseRegQuery, LineRules) {
    // A line needs a name, a type and a value. The type must be an upper-case `REG_` word, so a
    // lower-case `reg_sz` is rejected.
    EXPECT_FALSE(parse_reg_query_line("", VariableScope::machine));
    EXPECT_FALSE(parse_reg_query_line("HKEY_LOCAL_MACHINE\\SYSTEM", VariableScope::machine));
    EXPECT_FALSE(parse_reg_query_line("    X    REG_SZ", VariableScope::machine));
    EXPECT_FALSE(parse_reg_query_line("    X    reg_sz    1", VariableScope::machine));
    // Single blanks separate words as well as runs of four. The value is taken as text, so `\0`
    // stays two characters.
    auto v = parse_reg_query_line("X REG_MULTI_SZ a\\0b", VariableScope::user);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->value, "a\\0b");
    EXPECT_EQ(v->scope, VariableScope::user);
    // Words are split at white space as Unicode has it, no-break space too.
    auto spaced = parse_reg_query_line("\u3000Name\u00A0REG_SZ\u2003a\u00A0\u00A0b", VariableScope::machine);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->name, "Name");
    EXPECT_EQ(spaced->value, "a b");
}

TEST(PathEntries, TrimmedUnexpandedTestedAfterExpansion) {
    TempDir root;
    stdfs::create_directories(root / "sys" / "bin");
    const std::string base = root.path().string();
    // `SystemRoot` points into the temporary folder, and `EMPTY` is set but holds nothing.
    std::vector<platform::EnvironmentEntry> block = {{"SystemRoot", base + "/sys"}, {"EMPTY", ""}};

    // Blanks and tabs around the entry are trimmed. The stored value keeps `%SystemRoot%`
    // unexpanded, while `exists` is decided on the expanded path `<base>/sys/bin`.
    auto entry = to_path_entry("  %SystemRoot%/bin \t", block);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value, "%SystemRoot%/bin");
    EXPECT_TRUE(entry->exists);
    EXPECT_EQ(entry->source, VariableScope::process);

    // Names match with their case as stored; otherwise the text stays as is.
    EXPECT_FALSE(to_path_entry("%SYSTEMROOT%/bin", block)->exists);
    // `%EMPTY%` expands to nothing, which leaves `<base>/sys`, an existing folder.
    EXPECT_TRUE(to_path_entry(base + "/sys%EMPTY%", block)->exists);
    EXPECT_FALSE(to_path_entry(base + "/missing", block)->exists);
    // An empty or all-blank entry yields no entry at all rather than one that does not exist.
    EXPECT_FALSE(to_path_entry("", block));
    EXPECT_FALSE(to_path_entry(" \t ", block));

    // Replacements run in block order, so a value may refer to a later variable.
    std::vector<platform::EnvironmentEntry> chained = {{"TOOLS", "%SystemRoot%/bin"}, {"SystemRoot", base + "/sys"}};
    // `%TOOLS%` is replaced first and brings in `%SystemRoot%`. That is then replaced because
    // `SystemRoot` comes later in the block.
    EXPECT_TRUE(to_path_entry("%TOOLS%", chained)->exists);

    // Each variable doubling the next would grow the text to 2^64 copies; it
    // names no path, and is told so without building it.
    std::vector<platform::EnvironmentEntry> doubling;
    // `V0` through `V63` each hold two references to the next variable, and `V64` holds the real
    // folder. Full expansion would repeat the folder 2^64 times.
    for (int i = 0; i < 64; ++i) {
        const std::string next = fmt::format("%V{}%", i + 1);
        doubling.push_back({fmt::format("V{}", i), next + next});
    }
    doubling.push_back({"V64", base + "/sys"});
    auto doubled = to_path_entry("%V0%", doubling);
    ASSERT_TRUE(doubled);
    // The entry keeps its unexpanded text and reports that it does not exist, and the call returns
    // instead of building the text.
    EXPECT_EQ(doubled->value, "%V0%");
    EXPECT_FALSE(doubled->exists);
}

TEST(PathEntries, SplitsAtTheListSeparatorSkippingBlankPieces) {
    const std::string sep(1, platform::path_list_separator());
    // The input splits into `a`, empty, two blanks, ` b ` and empty. The blank pieces are skipped
    // and ` b ` is trimmed to `b`.
    auto entries = path_entries_from("a" + sep + sep + "  " + sep + " b " + sep, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, "a");
    EXPECT_EQ(entries[1].value, "b");
    EXPECT_TRUE(path_entries_from("", {}).empty());
}

}  // namespace
}  // namespace velk::powershell
