// The generic parser on a small grammar of its own, so that what the parser
// does is pinned down apart from any program's commands.

#include "cli/parser.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.hpp"

namespace velk::cli {
namespace {

using Argv = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// tool [--root DIR] <copy|exec|queue> ...
Command tool() {
    // copy covers every argument kind the parser knows. It has a required and an optional
    // positional, a short flag that conflicts with another flag, and a choice with a default. It
    // also has a list, a number that falls back to an environment variable, and a hidden flag.
    Command copy("copy");
    copy.with_about("Copy one thing")
        .with_alias("cp")
        .with_arg(Arg::positional("source", "SRC").as_required().with_help("What to copy"))
        .with_arg(Arg::positional("target", "DST"))
        .with_arg(Arg::flag("force").with_short('f').conflicting_with("dry_run").with_help("Overwrite"))
        .with_arg(Arg::flag("dry_run"))
        .with_arg(Arg::value("mode", "MODE").with_choices({"fast", "safe"}).with_default("safe"))
        .with_arg(Arg::list("tags", "TAGS"))
        .with_arg(Arg::value("retries", "N").with_type(ValueType::number).with_env("TOOL_RETRIES"))
        .with_arg(Arg::flag("legacy").as_hidden());
    // The trailing argument takes every word after NAME as it stands, dashes included. Options
    // placed before the first unknown word are still parsed, as the "exec" rows show.
    Command exec("exec");
    exec.with_arg(Arg::positional("name", "NAME").as_required()).with_arg(Arg::trailing("rest", "ARGS"));
    // The collector keeps taking bare words after --items until the next option. A later --items
    // replaces the earlier values: "--items --label=l --items=-c" ends with items=-c.
    Command add("add");
    add.with_arg(Arg::collector("items", "ITEM")).with_arg(Arg::value("label", "LABEL").as_required());
    // Given no subcommand, queue makes the parse end with its own help as an error. It does not
    // run anything.
    Command queue("queue");
    queue.with_about("Work on the queue")
        .requiring_subcommand()
        .with_subcommand(std::move(add))
        .with_subcommand(Command("clear"));

    // --root is global, so it is accepted before or after a subcommand, and it is stored on the
    // root's matches. Only the root has a version, so -V is known there alone.
    Command root("tool");
    root.with_about("A tool")
        .with_version("1.2.3")
        .with_arg(Arg::value("root", "DIR").with_type(ValueType::path).with_env("TOOL_ROOT").as_global())
        .with_subcommand(std::move(copy))
        .with_subcommand(std::move(exec))
        .with_subcommand(std::move(queue));
    return root;
}

// The program name is prepended as argv[0]. Variables are looked up in the case's map, so the real
// environment never leaks in.
std::variant<Matches, ParseExit> parse(Argv argv, const Env& env = {}) {
    argv.insert(argv.begin(), "tool");
    return parse_command_line(tool(), argv, [&env](const std::string& name) { return test::lookup(env, name); });
}

std::string joined(const Argv& argv) { return test::joined("tool", argv); }

// Every entry of every level, ids in order: "copy force= source=a > …".
std::string dump(const Matches& m) {
    std::string out = m.name;
    for (const auto& [id, entry] : m.entries) {
        out += " " + id + "=";
        for (size_t i = 0; i < entry.values.size(); ++i) out += (i ? "|" : "") + entry.values[i];
    }
    if (m.subcommand) out += " > " + dump(*m.subcommand);
    return out;
}

// Each case lists the words, the environment and the expected dump. Several rules show here. An
// empty variable counts as unset. The command line beats the environment, and "+4" is kept as
// text. A default fills in when nothing is given. "--" makes "-a" a positional. Repeated list
// options both split at commas and add up.
TEST(Parser, MatchesHoldWhatTheCommandLineTheEnvironmentAndTheDefaultsGave) {
    struct Case {
        Argv argv;
        Env env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, {}, "tool"},
        {{}, {{"TOOL_ROOT", "/r"}}, "tool root=/r"},
        {{}, {{"TOOL_ROOT", ""}}, "tool"},
        {{"cp", "a"}, {}, "tool > copy mode=safe source=a"},
        {{"copy", "a", "b", "-f", "--mode=fast"}, {}, "tool > copy force= mode=fast source=a target=b"},
        {{"copy", "--tags", "x,y", "a", "--tags=z"}, {}, "tool > copy mode=safe source=a tags=x|y|z"},
        {{"copy", "a"}, {{"TOOL_RETRIES", "3"}}, "tool > copy mode=safe retries=3 source=a"},
        {{"copy", "a", "--retries", "+4"}, {{"TOOL_RETRIES", "3"}}, "tool > copy mode=safe retries=+4 source=a"},
        {{"copy", "--", "-a"}, {}, "tool > copy mode=safe source=-a"},
        {{"copy", "a", "--legacy"}, {}, "tool > copy legacy= mode=safe source=a"},
        {{"copy", "a", "--root", "/c"}, {{"TOOL_ROOT", "/r"}}, "tool root=/c > copy mode=safe source=a"},
        {{"exec", "run", "-x", "--y", "z"}, {}, "tool > exec name=run rest=-x|--y|z"},
        {{"exec", "run", "--root", "/c", "-x"}, {}, "tool root=/c > exec name=run rest=-x"},
        {{"exec", "run", "--", "--root", "/c"}, {}, "tool > exec name=run rest=--root|/c"},
        {{"queue", "add", "--items", "a", "b", "--label", "l"}, {}, "tool > queue > add items=a|b label=l"},
        {{"queue", "add", "--items", "--label=l", "--items=-c"}, {}, "tool > queue > add items=-c label=l"},
        {{"queue", "--root", "/q", "clear"}, {}, "tool root=/q > queue > clear"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.argv, c.env);
        // A rejected case is reported with its command line, and the loop goes on to the rest.
        if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
            ADD_FAILURE() << joined(c.argv) << ": " << exit->err;
            continue;
        }
        EXPECT_EQ(dump(std::get<Matches>(parsed)), c.expected) << joined(c.argv);
    }
}

// Every usage error exits with status 2 and writes only to err. The text starts with "error: " and
// the message, and ends with the usage of the deepest command reached and a pointer to --help.
// Flags are named by their long form, so dry_run shows as --dry-run. In "-fz" the -f is taken and
// only -z is reported.
TEST(Parser, UsageErrorsNameWhatIsWrongAndTheUsageOfTheCommand) {
    struct Case {
        Argv argv;
        std::string message;  // the first line after "error: "
        std::string usage;
        Env env = {};
    };
    // Optional positionals are shown in brackets and required ones in angle brackets.
    const std::string copy = "tool copy [OPTIONS] <SRC> [DST]";
    const std::vector<Case> cases = {
        {{"nosuch"}, "unrecognized subcommand 'nosuch'", "tool [OPTIONS] [COMMAND]"},
        {{"copy"}, "the following required arguments were not provided:", copy},
        {{"copy", "a", "b", "c"}, "unexpected argument 'c' found", copy},
        {{"copy", "a", "--nope"}, "unexpected argument '--nope' found", copy},
        {{"copy", "a", "-fz"}, "unexpected argument '-z' found", copy},
        {{"copy", "a", "-f", "--force"}, "the argument '--force' cannot be used multiple times", copy},
        {{"copy", "a", "--dry-run", "-f"}, "the argument '--dry-run' cannot be used with '--force'", copy},
        {{"copy", "a", "--mode", "Fast"}, "invalid value 'Fast' for '--mode <MODE>'", copy},
        {{"copy", "a", "--mode"}, "a value is required for '--mode <MODE>' but none was supplied", copy},
        {{"copy", "a", "--retries", "-1"}, "invalid value '-1' for '--retries <N>': expected an unsigned", copy},
        {{"copy", "a"},
         "invalid value from the environment variable TOOL_RETRIES for '--retries <N>': expected an unsigned",
         copy,
         {{"TOOL_RETRIES", "many"}}},
        {{"copy", "a", "--force=yes"}, "unexpected value 'yes' for '--force' found; no more were expected", copy},
        {{"queue", "add"}, "the following required arguments were not provided:",
         "tool queue add [OPTIONS] --label <LABEL>"},
        {{"queue", "--root", "/q"}, "a subcommand is required but one was not provided",
         "tool queue [OPTIONS] <COMMAND>"},
        {{"copy", "a", "--version"}, "unexpected argument '--version' found", copy},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.argv, c.env);
        const auto* exit = std::get_if<ParseExit>(&parsed);
        if (!exit) {
            ADD_FAILURE() << joined(c.argv) << ": parsed";
            continue;
        }
        // Status 2 marks a usage error, and 0 marks help or version.
        EXPECT_EQ(exit->status, 2) << joined(c.argv);
        EXPECT_EQ(exit->out, "") << joined(c.argv);
        EXPECT_TRUE(exit->err.starts_with("error: " + c.message)) << joined(c.argv) << "\n" << exit->err;
        EXPECT_TRUE(exit->err.ends_with("\n\nUsage: " + c.usage + "\n\nFor more information, try '--help'.\n"))
            << joined(c.argv) << "\n" << exit->err;
    }
}

// Four ways of asking give the same help, on out with status 0. They are --help, -h after an
// alias, the help subcommand, and h bundled after f. The environment only names TOOL_ROOT and
// never shows the value "/secret". The global --root is listed with copy's own options, and the
// hidden --legacy is left out.
TEST(Parser, HelpShowsArgumentsOptionsGlobalsAndFallbacksButNoHiddenOption) {
    const std::string expected =
        "Copy one thing\n"
        "\n"
        "Usage: tool copy [OPTIONS] <SRC> [DST]\n"
        "\n"
        "Arguments:\n"
        "  <SRC>              What to copy\n"
        "  [DST]\n"
        "\n"
        "Options:\n"
        "  -f, --force        Overwrite\n"
        "      --dry-run\n"
        "      --mode <MODE>  [default: safe] [possible values: fast, safe]\n"
        "      --tags <TAGS>\n"
        "      --retries <N>  [env: TOOL_RETRIES]\n"
        "      --root <DIR>   [env: TOOL_ROOT]\n"
        "  -h, --help         Print help\n";
    const std::vector<Argv> asks = {{"copy", "--help"}, {"cp", "-h"}, {"help", "copy"}, {"copy", "a", "-fh"}};
    for (const Argv& argv : asks) {
        auto parsed = parse(argv, {{"TOOL_ROOT", "/secret"}});
        const auto* exit = std::get_if<ParseExit>(&parsed);
        ASSERT_TRUE(exit) << joined(argv);
        EXPECT_EQ(exit->status, 0);
        EXPECT_EQ(exit->out, expected) << joined(argv);
        EXPECT_EQ(exit->err, "");
    }
    // help_text builds the same text directly from the command path, with no parse.
    EXPECT_EQ(help_text(tool(), {"copy"}), expected);
}

// Commands are listed in declaration order with their aliases. The built-in help command comes
// last.
TEST(Parser, RootHelpListsCommandsWithAliasesThenHelp) {
    auto parsed = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<ParseExit>(parsed));
    const std::string& out = std::get<ParseExit>(parsed).out;
    EXPECT_NE(out.find("Commands:\n"
                       "  copy   Copy one thing [aliases: cp]\n"
                       "  exec\n"
                       "  queue  Work on the queue\n"
                       "  help   Print this message or the help of the given subcommand(s)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  -V, --version"), std::string::npos) << out;
}

// -V ends the parse at once, so the "nosuch" after it is never looked at. --root before it is
// accepted on the way.
TEST(Parser, VersionAndAGroupGivenNothingEndTheParse) {
    auto version = std::get<ParseExit>(parse({"--root", "/r", "-V", "nosuch"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tool 1.2.3\n");

    // A group alone shows its own help, as an error.
    auto group = std::get<ParseExit>(parse({"queue"}));
    EXPECT_EQ(group.status, 2);
    EXPECT_EQ(group.out, "");
    // The group's help goes to err, unlike asked-for help, which goes to out.
    EXPECT_EQ(group.err, help_text(tool(), {"queue"}));
}

// Asking for an id the command never declared is a logic_error, which catches typos. A declared
// but absent id gives nullopt or false, and required_value raises a MatchError for it. A default
// such as mode=safe counts as present.
TEST(Parser, MatchesRefuseAnIdTheirCommandNeverDeclared) {
    auto parsed = parse({"copy", "a", "-f"});
    const Matches& copy = *std::get<Matches>(parsed).subcommand;
    EXPECT_TRUE(copy.flag("force"));
    EXPECT_FALSE(copy.flag("dry_run"));
    EXPECT_EQ(copy.value("target"), std::nullopt);
    EXPECT_EQ(copy.required_value("mode"), "safe");
    EXPECT_THROW(copy.flag("forse"), std::logic_error);
    EXPECT_THROW(copy.value("dry-run"), std::logic_error);
    EXPECT_THROW(copy.values("tag"), std::logic_error);
    EXPECT_THROW(copy.number("root"), std::logic_error) << "a global option belongs to the command declaring it";
    EXPECT_EQ(std::get<Matches>(parsed).value("root"), std::nullopt);
    EXPECT_THROW(copy.required_value("target"), MatchError) << "declared but absent is a MatchError";
}

// Only plain decimal digits with an optional leading "+" are accepted. A value must fit in 64
// bits, so UINT64_MAX parses and one more does not. Empty text, a lone "+", a minus sign, an
// exponent and a leading space all give nullopt.
TEST(Parser, UnsignedNumbersAreDecimalAndFit64Bits) {
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
        {"0", 0},          {"+7", 7},           {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, {"", std::nullopt},  {"+", std::nullopt},
        {"-1", std::nullopt}, {"1e3", std::nullopt}, {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_unsigned(text), expected) << "'" << text << "'";
}

}  // namespace
}  // namespace velk::cli
