#pragma once
// A program's commands as one table, in the manner of ninja's list of tools:
// a row names a command and holds its one-line help, its grammar, the
// conversion of its matches into the command's argument struct and the
// handler that runs it. A row without a handler is a command of the grammar
// whose implementation is not there yet.
//
// The table adds its commands to a root in row order, turns the matches of
// the chosen command into a variant with one alternative per row (in row
// order, so the variant's index is the row's) and runs the handler of the
// alternative it holds. A command with subcommands is a row made by `group`
// from rows of its own. Nothing here knows a particular program: what the
// handlers receive besides their struct is the table's Context.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "cli/parser.hpp"

namespace velk::cli {

// The handler slot of a row whose command is not implemented yet.
struct NoHandler {};

template <class Args, class Define, class Convert, class Handler = NoHandler>
struct Row {
    using Arguments = Args;

    std::string_view name;
    std::string_view about;
    Define define;    // void(Command&): aliases, arguments, subcommands
    Convert convert;  // Args(const Matches&)
    Handler handler;  // void(Context, Args), or NoHandler

    Command command() const {
        Command command{std::string(name)};
        command.with_about(std::string(about));
        define(command);
        return command;
    }

    // This row, with `run` as its handler.
    template <class Run>
    constexpr Row<Args, Define, Convert, Run> handled_by(Run run) const {
        return {name, about, define, convert, run};
    }
};

// A command whose matches `convert` turns into Args.
template <class Args, class Define, class Convert>
constexpr Row<Args, Define, Convert> row(std::string_view name, std::string_view about, Define define,
                                         Convert convert) {
    return {name, about, define, convert, {}};
}

// A command that takes no arguments of its own.
template <class Args>
constexpr auto row(std::string_view name, std::string_view about) {
    return row<Args>(name, about, [](Command&) {}, [](const Matches&) { return Args{}; });
}

namespace detail {

// The alternative of Variant that the row named like the matches makes.
template <class Variant, class Rows>
Variant convert_named(const Rows& rows, const Matches& matches) {
    std::optional<Variant> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::get<I>(rows).name == matches.name &&
                (out.emplace(std::in_place_index<I>, std::get<I>(rows).convert(matches)), true)) ||
               ...);
    }(std::make_index_sequence<std::tuple_size_v<Rows>>{});
    if (!out) throw MatchError("the subcommand '" + matches.name + "' wasn't recognized");
    return std::move(*out);
}

}  // namespace detail

// A command that must be given one of its subcommands, the rows `subs` in help
// order. Args holds the chosen subcommand's struct in its field `command`, a
// variant whose alternatives are the structs of `subs` in the same order.
template <class Args, class... Subs>
constexpr auto group(std::string_view name, std::string_view about, Subs... subs) {
    using Chosen = decltype(Args::command);
    static_assert(std::is_same_v<Chosen, std::variant<typename Subs::Arguments...>>,
                  "the subcommand rows must follow the alternatives of Args::command");
    const std::tuple<Subs...> rows{subs...};
    return row<Args>(
        name, about,
        [rows](Command& command) {
            command.requiring_subcommand();
            std::apply([&](const auto&... sub) { (command.with_subcommand(sub.command()), ...); }, rows);
        },
        [rows](const Matches& matches) {
            if (!matches.subcommand) throw MatchError("a subcommand is required but one was not provided");
            return Args{detail::convert_named<Chosen>(rows, *matches.subcommand)};
        });
}

template <class Context, class... Rows>
class CommandTable {
public:
    using Commands = std::variant<typename Rows::Arguments...>;

    constexpr explicit CommandTable(Rows... rows) : m_rows(rows...) {}

    // Adds every command to `parent`, in row order.
    void define(Command& parent) const {
        std::apply([&](const auto&... row) { (parent.with_subcommand(row.command()), ...); }, m_rows);
    }

    // The struct of the command that the matches (of one command, not of the
    // root) are of. Throws MatchError when they do not fit its row.
    Commands convert(const Matches& matches) const { return detail::convert_named<Commands>(m_rows, matches); }

    // Runs the handler of the row whose struct `command` holds; for a row
    // without one, calls not_available with the command's name instead.
    template <class NotAvailable>
    void run(Context context, Commands command, NotAvailable&& not_available) const {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((command.index() == I && (run_row<I>(context, command, not_available), true)) || ...);
        }(std::index_sequence_for<Rows...>{});
    }

private:
    template <std::size_t I, class NotAvailable>
    void run_row(Context& context, Commands& command, NotAvailable& not_available) const {
        const auto& row = std::get<I>(m_rows);
        if constexpr (std::is_same_v<std::decay_t<decltype(row.handler)>, NoHandler>)
            not_available(row.name);
        else
            row.handler(std::move(context), std::get<I>(std::move(command)));
    }

    std::tuple<Rows...> m_rows;
};

// The table of `rows` for handlers that receive a Context.
template <class Context, class... Rows>
constexpr CommandTable<Context, Rows...> command_table(Rows... rows) {
    return CommandTable<Context, Rows...>(rows...);
}

}  // namespace velk::cli
