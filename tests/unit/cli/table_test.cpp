// The command table on a made-up program of three commands, one of them with
// subcommands and one without a handler.

#include "cli/table.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

// Handlers receive Context by value, and the pointer lets each of them write into the one log the
// test reads.
struct Context {
    std::vector<std::string>* calls;
};

struct GreetArgs {
    std::string who;
    bool loud = false;
};
struct StopArgs {};
struct AddArgs {
    std::string item;
};
struct ClearArgs {};
// The variant's order matches the order of the group's rows, so add is index 0 and clear is index
// 1.
struct QueueArgs {
    std::variant<AddArgs, ClearArgs> command;
};

void greet(Context ctx, GreetArgs args) { ctx.calls->push_back("greet " + args.who + (args.loud ? "!" : "")); }

void queue(Context ctx, QueueArgs args) {
    const auto* add = std::get_if<AddArgs>(&args.command);
    ctx.calls->push_back(add ? "queue add " + add->item : "queue clear");
}

// Each row gives a name and a help line. It may also give a function that declares its arguments,
// one that converts matches into its args struct, and a handler. "stop" has neither converter nor
// handler, so running it reaches the missing-handler callback. The queue group converts its
// subcommand's row into QueueArgs.command.
constexpr auto k_table = command_table<Context>(
    row<GreetArgs>(
        "greet", "Say hello",
        [](Command& c) {
            c.with_alias("hi").with_arg(Arg::positional("who", "WHO").as_required()).with_arg(Arg::flag("loud"));
        },
        [](const Matches& m) { return GreetArgs{m.required_value("who"), m.flag("loud")}; })
        .handled_by(greet),
    row<StopArgs>("stop", "Not built yet"),
    group<QueueArgs>(
        "queue", "Work on the queue",
        row<AddArgs>(
            "add", "Add one", [](Command& c) { c.with_arg(Arg::positional("item", "ITEM").as_required()); },
            [](const Matches& m) { return AddArgs{m.required_value("item")}; }),
        row<ClearArgs>("clear", ""))
        .handled_by(queue));

using Commands = decltype(k_table)::Commands;

// define adds one subcommand to root per row, in table order, so the root's subcommands are those
// rows in that order.
Command root() {
    Command root("prog");
    k_table.define(root);
    return root;
}

// What running the command line did: the handler's record, "missing NAME" for
// a row without a handler, or the usage error.
std::string run(std::vector<std::string> argv) {
    argv.insert(argv.begin(), "prog");
    auto parsed = parse_command_line(root(), argv, {});
    // Only the first line of a usage error is kept. That line is the message, without the usage
    // that follows it.
    if (auto* exit = std::get_if<ParseExit>(&parsed)) return exit->err.substr(0, exit->err.find('\n'));
    std::vector<std::string> calls;
    const Matches& matches = *std::get<Matches>(parsed).subcommand;
    k_table.run(Context{&calls}, k_table.convert(matches),
                [&](std::string_view name) { calls.push_back("missing " + std::string(name)); });
    return calls.size() == 1 ? calls[0] : "calls: " + std::to_string(calls.size());
}

TEST(CommandTable, RowsBecomeTheRootsCommandsInOrder) {
    const Command prog = root();
    ASSERT_EQ(prog.subcommands.size(), 3u);
    EXPECT_EQ(prog.subcommands[0].name, "greet");
    EXPECT_EQ(prog.subcommands[0].about, "Say hello");
    EXPECT_EQ(prog.subcommands[0].aliases, std::vector<std::string>{"hi"});
    EXPECT_EQ(prog.subcommands[0].args.size(), 2u);
    EXPECT_EQ(prog.subcommands[1].name, "stop");
    EXPECT_TRUE(prog.subcommands[1].args.empty());
    const Command& queue = prog.subcommands[2];
    EXPECT_TRUE(queue.subcommand_required);
    ASSERT_EQ(queue.subcommands.size(), 2u);
    EXPECT_EQ(queue.subcommands[0].name, "add");
    EXPECT_EQ(queue.subcommands[1].name, "clear");
}

TEST(CommandTable, EachCommandLineRunsItsRowsHandler) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"greet", "ann"}, "greet ann"},
        {{"hi", "bo", "--loud"}, "greet bo!"},
        {{"stop"}, "missing stop"},
        {{"queue", "add", "x"}, "queue add x"},
        {{"queue", "clear"}, "queue clear"},
        {{"queue", "add"}, "error: the following required arguments were not provided:"},
    };
    for (const auto& [argv, expected] : cases) EXPECT_EQ(run(argv), expected) << argv[0];
}

// Conversion works on hand-built matches with no parse. The ids must be in declared for the
// accessors to accept them. "loud" is declared but has no entry, so it reads as false.
TEST(CommandTable, ConversionIndexIsTheRowIndex) {
    Matches greet_matches;
    greet_matches.name = "greet";
    greet_matches.declared = {"who", "loud"};
    greet_matches.entries["who"].values = {"ann"};
    const Commands greet = k_table.convert(greet_matches);
    EXPECT_EQ(greet.index(), 0u);
    EXPECT_EQ(std::get<GreetArgs>(greet).who, "ann");

    Matches queue_matches;
    queue_matches.name = "queue";
    queue_matches.subcommand = std::make_unique<Matches>();
    queue_matches.subcommand->name = "clear";
    const Commands queue = k_table.convert(queue_matches);
    // The queue group sits third in the table, so its index is 2.
    EXPECT_EQ(queue.index(), 2u);
    EXPECT_EQ(std::get<QueueArgs>(queue).command.index(), 1u);
}

// This returns the MatchError text, or "converted" when no error was raised.
std::string match_error_of(const Matches& matches) {
    try {
        k_table.convert(matches);
    } catch (const MatchError& e) {
        return e.what();
    }
    return "converted";
}

// A name no row has is a MatchError, and so is a group with no subcommand or an unknown one. The
// messages differ from the parser's own usage errors.
TEST(CommandTable, MatchesThatFitNoRowAreMatchErrors) {
    Matches unknown;
    unknown.name = "nosuch";
    EXPECT_EQ(match_error_of(unknown), "the subcommand 'nosuch' wasn't recognized");

    Matches group;
    group.name = "queue";
    EXPECT_EQ(match_error_of(group), "a subcommand is required but one was not provided");
    group.subcommand = std::make_unique<Matches>();
    group.subcommand->name = "nosuch";
    EXPECT_EQ(match_error_of(group), "the subcommand 'nosuch' wasn't recognized");
}

}  // namespace
}  // namespace velk::cli
