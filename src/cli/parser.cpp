/*
 * Matches a token list against a tree of Command definitions and renders help and usage errors for
 * it. Parser walks the tokens once and keeps a stack of levels, one per command entered, each
 * pointing at the Matches it fills. Options of the innermost command, and global ones of enclosing
 * commands, are looked up on that stack. After the walk each level is finished from the root down:
 * conflicts, then required subcommands, then environment and default fallbacks, then required
 * arguments. Usage errors travel as a thrown UsageFailure and come back as a ParseExit with status
 * 2, while help and version return status 0.
 */
#include "cli/parser.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::cli {
namespace {

// A lone "-" is not an option, so it is taken as a value or a positional.
bool looks_like_option(const std::string& text) { return text.size() > 1 && text[0] == '-'; }

// True for "-5" or "-12" but not for "-" or "-5x". It is used only to let a number option take a
// negative value so that check can reject it by name.
bool looks_negative(const std::string& text) {
    return text.size() > 1 && text[0] == '-' &&
           std::all_of(text.begin() + 1, text.end(), text::is_ascii_digit);
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// Display columns of a help cell; cells are plain text without wide characters.
size_t text_width(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", which is two
    // bytes, counts as one column.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// How an argument is named in usage lines and error messages.
std::string display(const Arg& arg) {
    // Examples: a value option gives "--url <URL>", a collector gives "--files [<FILE>...]", a
    // required positional gives "<NAME>" and an optional trailing list gives "[COMMAND]...".
    switch (arg.kind) {
        case ArgKind::flag: return "--" + arg.long_name;
        case ArgKind::value:
        case ArgKind::list: return fmt::format("--{} <{}>", arg.long_name, arg.value_name);
        case ArgKind::collector: return fmt::format("--{} [<{}>...]", arg.long_name, arg.value_name);
        case ArgKind::positional:
            return arg.required ? fmt::format("<{}>", arg.value_name) : fmt::format("[{}]", arg.value_name);
        case ArgKind::trailing:
            return arg.required ? fmt::format("<{}>...", arg.value_name) : fmt::format("[{}]...", arg.value_name);
    }
    return arg.id;
}

const Command& help_command() {
    // Built once, on first use. The help pseudo-command is in no command's subcommands, yet it is
    // listed, matched and rendered as if it were.
    static const Command command = [] {
        Command help("help");
        help.with_about("Print this message or the help of the given subcommand(s)")
            .with_arg(Arg::trailing("command", "COMMAND"));
        return help;
    }();
    return command;
}

// Declaration order is kept, and bare tokens fill positionals in that order.
std::vector<const Arg*> positionals_of(const Command& command) {
    std::vector<const Arg*> out;
    for (const auto& arg : command.args)
        if (!arg.is_option()) out.push_back(&arg);
    return out;
}

using Chain = std::vector<const Command*>;

// Only required options appear in the usage line, followed by every positional. For a chain of
// names a and b whose last command has a required positional NAME, the line is "a b [OPTIONS]
// <NAME>".
std::string usage_line(const Chain& chain) {
    std::vector<std::string> names;
    for (const auto* command : chain) names.push_back(command->name);
    std::string line = join(names, " ") + " [OPTIONS]";
    const Command& command = *chain.back();
    for (const auto& arg : command.args)
        if (arg.is_option() && arg.required) line += " " + display(arg);
    for (const auto* arg : positionals_of(command)) line += " " + display(*arg);
    if (!command.subcommands.empty()) line += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return line;
}

struct Row {
    std::string left;
    std::string right;
};

std::string render_rows(const std::vector<Row>& rows, size_t width) {
    std::string out;
    for (const auto& row : rows) {
        out += "  " + row.left;
        // Pads the left cell so all right cells start at the same place. With width 10 and a
        // 6-column left cell, 6 spaces follow, putting the right text at column 14 after the
        // two-space indent. Rows with no right text get no padding.
        if (!row.right.empty()) out += std::string(width - text_width(row.left) + 2, ' ') + row.right;
        out += "\n";
    }
    return out;
}

size_t widest(const std::vector<Row>& rows) {
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, text_width(row.left));
    return width;
}

// The help text of an argument followed by what the parser knows about its
// value. Only the name of an environment fallback is shown: its value may be a secret.
std::string describe(const Arg& arg) {
    std::vector<std::string> parts;
    if (!arg.help.empty()) parts.push_back(arg.help);
    if (!arg.env.empty()) parts.push_back(fmt::format("[env: {}]", arg.env));
    if (arg.default_value)
        parts.push_back(fmt::format("[default: {}]", arg.default_value->empty() ? "\"\"" : *arg.default_value));
    if (!arg.choices.empty()) parts.push_back(fmt::format("[possible values: {}]", join(arg.choices, ", ")));
    return join(parts, " ");
}

Row option_row(const Arg& arg) {
    // Options without a short name get four spaces, so their long names line up with those written
    // as "-x, --name".
    std::string left = arg.short_name ? fmt::format("-{}, ", arg.short_name) : std::string("    ");
    left += "--" + arg.long_name;
    if (arg.kind == ArgKind::value || arg.kind == ArgKind::list) left += fmt::format(" <{}>", arg.value_name);
    if (arg.kind == ArgKind::collector) left += fmt::format(" [<{}>...]", arg.value_name);
    return {left, describe(arg)};
}

std::string render_help(const Chain& chain) {
    const Command& command = *chain.back();
    std::string out;
    if (!command.about.empty()) out += command.about + "\n\n";
    out += "Usage: " + usage_line(chain) + "\n";

    if (!command.subcommands.empty()) {
        std::vector<Row> rows;
        for (const auto& sub : command.subcommands) {
            std::string right = sub.about;
            if (!sub.aliases.empty())
                right += (right.empty() ? "" : " ") + fmt::format("[aliases: {}]", join(sub.aliases, ", "));
            rows.push_back({sub.name, right});
        }
        // The help pseudo-command is appended as the last row of every command list.
        rows.push_back({help_command().name, help_command().about});
        out += "\nCommands:\n" + render_rows(rows, widest(rows));
    }

    std::vector<Row> arguments;
    for (const auto* arg : positionals_of(command)) arguments.push_back({display(*arg), describe(*arg)});

    std::vector<Row> options;
    for (const auto& arg : command.args)
        if (arg.is_option() && !arg.hidden) options.push_back(option_row(arg));
    // Adds the global options of every enclosing command, but not of the command itself, whose
    // options are already listed above.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        for (const auto& arg : chain[i]->args)
            if (arg.global && !arg.hidden) options.push_back(option_row(arg));
    options.push_back({"-h, --help", "Print help"});
    if (!command.version.empty()) options.push_back({"-V, --version", "Print version"});

    // Arguments and Options share one width, so both tables align.
    size_t width = std::max(widest(arguments), widest(options));
    if (!arguments.empty()) out += "\nArguments:\n" + render_rows(arguments, width);
    out += "\nOptions:\n" + render_rows(options, width);
    return out;
}

std::string render_usage_error(const Chain& chain, const std::string& message) {
    return fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", message, usage_line(chain));
}

// Stops at the first name that is neither a subcommand nor an alias. An unknown path therefore
// renders the deepest known command instead of failing.
Chain resolve_path(const Command& root, const std::vector<std::string>& path) {
    Chain chain{&root};
    for (const auto& name : path) {
        const Command* sub = chain.back()->find_subcommand(name);
        if (!sub) break;
        chain.push_back(sub);
    }
    return chain;
}

// A usage error found while matching; becomes a ParseExit with status 2.
struct UsageFailure {
    std::string message;
};

// Holds references to the root, the tokens and the environment lookup, so it must not outlive
// them. run appends to m_levels and m_matches, so a second call on the same instance would start
// from the first call's state.
class Parser {
public:
    Parser(const Command& root, const std::vector<std::string>& args, const EnvLookup& env)
        : m_root(root), m_args(args), m_env(env) {}

    std::variant<Matches, ParseExit> run() {
        // The root level starts at index 1 because args[0] is the program path.
        start_matches(m_matches, m_root);
        m_levels.push_back({&m_root, &m_matches, 1});
        try {
            for (size_t i = 1; i < m_args.size(); ++i)
                if (auto exit = step(i)) return std::move(*exit);
            // m_error_depth makes a failure in finish_level show the usage of that level's
            // command. Failures during the token walk leave it at SIZE_MAX and show the full
            // chain.
            for (size_t depth = 0; depth < m_levels.size(); ++depth) {
                m_error_depth = depth;
                if (auto exit = finish_level(depth)) return std::move(*exit);
            }
        } catch (const UsageFailure& failure) {
            return ParseExit{2, "", render_usage_error(chain(m_error_depth), failure.message)};
        }
        return std::move(m_matches);
    }

private:
    struct Level {
        const Command* command;
        Matches* matches;
        size_t start;  // index of the first argument after the command's name
        // An index into positionals_of(command). It stops advancing once a trailing positional is
        // reached.
        size_t next_positional = 0;
        bool trailing_started = false;
    };

    // The option found, and the Matches of the level that declares it. For a global option that
    // level may be an enclosing one.
    struct Found {
        const Arg* arg = nullptr;
        Matches* owner = nullptr;
    };

    const Command& m_root;
    const std::vector<std::string>& m_args;
    const EnvLookup& m_env;
    Matches m_matches;
    std::vector<Level> m_levels;
    bool m_raw = false;  // after "--": everything is positional
    size_t m_error_depth = SIZE_MAX;

    // The commands of levels 0 through depth; the default takes every level.
    Chain chain(size_t depth = SIZE_MAX) const {
        Chain out;
        for (size_t i = 0; i < m_levels.size() && i <= depth; ++i) out.push_back(m_levels[i].command);
        return out;
    }

    [[noreturn]] static void fail(std::string message) { throw UsageFailure{std::move(message)}; }

    static void start_matches(Matches& matches, const Command& command) {
        matches.name = command.name;
        for (const auto& arg : command.args) matches.declared.push_back(arg.id);
    }

    // i is passed by reference because option handlers advance it past the values they consume.
    // The branch order matters: after "--", or once a trailing list has started, every token is
    // positional, even one that looks like an option. Only after that are options, subcommand
    // names and positionals considered.
    std::optional<ParseExit> step(size_t& i) {
        const std::string& token = m_args[i];
        Level& level = m_levels.back();
        if (m_raw || level.trailing_started) {
            add_positional(i);
            return std::nullopt;
        }
        if (token == "--") {
            m_raw = true;
            return std::nullopt;
        }
        if (looks_like_option(token)) {
            // Once a trailing list's place is reached, anything the command
            // does not define itself belongs to the list.
            if (at_trailing(level) && !is_known_option(token)) {
                add_positional(i);
                return std::nullopt;
            }
            return token[1] == '-' ? long_option(i) : short_options(i);
        }
        // A command with subcommands reads every bare word as a subcommand name, so bare tokens
        // reach its own positionals only after "--".
        if (!level.command->subcommands.empty()) return enter_subcommand(i);
        add_positional(i);
        return std::nullopt;
    }

    // True when the next positional to fill is a trailing list that has not yet taken a value.
    bool at_trailing(const Level& level) const {
        auto positionals = positionals_of(*level.command);
        return level.next_positional < positionals.size() &&
               positionals[level.next_positional]->kind == ArgKind::trailing;
    }

    // Only the innermost command's version counts.
    bool has_version() const { return !m_levels.back().command->version.empty(); }

    // Only the option's name is looked at: for "--out=x", equals is 5 and the name is substr(2,
    // 3), which is "out". For a short group only its first letter counts. token has at least two
    // characters, as looks_like_option already checked.
    bool is_known_option(const std::string& token) const {
        if (token[1] == '-') {
            const size_t equals = token.find('=');
            const std::string name = token.substr(2, equals == std::string::npos ? equals : equals - 2);
            return name == "help" || (name == "version" && has_version()) || find_option(name, 0).arg;
        }
        char name = token[1];
        return name == 'h' || (name == 'V' && has_version()) || find_option({}, name).arg;
    }

    // An option of the current command, else a global one of a command above it.
    Found find_option(const std::string& long_name, char short_name) const {
        auto matches = [&](const Arg& arg) {
            return arg.is_option() && (short_name ? arg.short_name == short_name : arg.long_name == long_name);
        };
        // Searches from the innermost level outwards, so the current command's option shadows an
        // enclosing global option of the same name. Non-global options of enclosing commands
        // cannot be reached once a subcommand is entered.
        for (size_t depth = m_levels.size(); depth-- > 0;) {
            const Level& level = m_levels[depth];
            for (const auto& arg : level.command->args)
                if ((depth + 1 == m_levels.size() || arg.global) && matches(arg)) return {&arg, level.matches};
        }
        return {};
    }

    // The help of the given chain goes to the out text, with status 0.
    ParseExit help_exit(Chain target) const { return ParseExit{0, render_help(target), ""}; }
    ParseExit version_exit() const {
        const Command& command = *m_levels.back().command;
        // The text is the innermost command's name, a space and its version string.
        return ParseExit{0, command.name + " " + command.version + "\n", ""};
    }

    std::optional<ParseExit> long_option(size_t& i) {
        // For "--out=a=b" the name is "out" and the attached value is "a=b". For "--out=" the
        // attached value is empty, not absent.
        const std::string body = m_args[i].substr(2);
        const size_t equals = body.find('=');
        const std::string name = body.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = body.substr(equals + 1);

        // --help is always known, but --version only when the current command has a version.
        // Neither takes a value.
        if (name == "help" || (name == "version" && has_version())) {
            if (attached) fail(fmt::format("unexpected value '{}' for '--{}' found; no more were expected", *attached, name));
            return name == "help" ? help_exit(chain()) : version_exit();
        }
        Found found = find_option(name, 0);
        if (!found.arg) fail(fmt::format("unexpected argument '--{}' found", name));
        take(*found.arg, *found.owner, attached, i);
        return std::nullopt;
    }

    // Handles a group such as "-vq" by taking each flag letter in turn. The first letter that
    // takes a value consumes the rest of the token as that value, with one leading '=' dropped, so
    // "-ofile" and "-o=file" both give "file". With nothing left, the value is the next token. -h,
    // and -V when a version exists, end parsing at once, even in the middle of a group.
    std::optional<ParseExit> short_options(size_t& i) {
        const std::string token = m_args[i];
        for (size_t at = 1; at < token.size(); ++at) {
            const char name = token[at];
            if (name == 'h') return help_exit(chain());
            if (name == 'V' && has_version()) return version_exit();
            Found found = find_option({}, name);
            if (!found.arg) fail(fmt::format("unexpected argument '-{}' found", name));
            if (found.arg->kind == ArgKind::flag) {
                take(*found.arg, *found.owner, std::nullopt, i);
                continue;
            }
            std::string rest = token.substr(at + 1);
            if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
            take(*found.arg, *found.owner, rest.empty() ? std::nullopt : std::optional(rest), i);
            break;
        }
        return std::nullopt;
    }

    // Takes the next token unless it looks like an option, so "--out -x" reports a missing value
    // instead of taking "-x".
    std::string next_value(size_t& i, const Arg& arg) const {
        if (i + 1 < m_args.size() && !looks_like_option(m_args[i + 1])) return m_args[++i];
        // "-5" after a number option is its (rejected) value, so the error can name it.
        if (arg.type == ValueType::number && i + 1 < m_args.size() && looks_negative(m_args[i + 1]))
            return m_args[++i];
        fail(fmt::format("a value is required for '{}' but none was supplied", display(arg)));
    }

    // Flags and single values may appear once, while lists and collectors gather values across
    // repeats. position records only the first occurrence; the conflict check uses it to name the
    // earlier argument first.
    void take(const Arg& arg, Matches& owner, const std::optional<std::string>& attached, size_t& i) {
        const bool seen = owner.entries.count(arg.id) > 0;
        const size_t position = i;
        if ((arg.kind == ArgKind::flag || arg.kind == ArgKind::value) && seen)
            fail(fmt::format("the argument '{}' cannot be used multiple times", display(arg)));
        auto& entry = owner.entries[arg.id];
        if (!seen) entry.position = position;
        switch (arg.kind) {
            case ArgKind::flag:
                if (attached)
                    fail(fmt::format("unexpected value '{}' for '{}' found; no more were expected", *attached,
                                     display(arg)));
                break;
            case ArgKind::value: {
                std::string value = attached ? *attached : next_value(i, arg);
                check(arg, value, {});
                entry.values.push_back(std::move(value));
                break;
            }
            case ArgKind::list:
                // A list's value is split at commas, so "--tag a,b" adds "a" and "b", each checked
                // on its own.
                for (auto& piece : text::split(attached ? *attached : next_value(i, arg), ',')) {
                    check(arg, piece, {});
                    entry.values.push_back(std::move(piece));
                }
                break;
            case ArgKind::collector:
                if (attached) {
                    check(arg, *attached, {});
                    entry.values.push_back(*attached);
                    break;
                }
                // Without an attached value, a collector takes the following tokens until one
                // starts with '-', so it may take none. An attached value gives exactly one.
                while (i + 1 < m_args.size() && !m_args[i + 1].starts_with('-')) {
                    check(arg, m_args[++i], {});
                    entry.values.push_back(m_args[i]);
                }
                break;
            case ArgKind::positional:
            case ArgKind::trailing: break;
        }
    }

    // Fails once every positional of the current command is filled. A trailing positional leaves
    // next_positional where it is and sets trailing_started, so step sends every later token here.
    void add_positional(size_t i) {
        const std::string& token = m_args[i];
        Level& level = m_levels.back();
        auto positionals = positionals_of(*level.command);
        if (level.next_positional >= positionals.size()) fail(fmt::format("unexpected argument '{}' found", token));
        const Arg& arg = *positionals[level.next_positional];
        check(arg, token, {});
        auto& entry = level.matches->entries[arg.id];
        if (entry.values.empty()) entry.position = i;
        entry.values.push_back(token);
        if (arg.kind == ArgKind::trailing)
            level.trailing_started = true;
        else
            ++level.next_positional;
    }

    // help is matched before the real subcommands. The new level's start is the token after the
    // name, which finish_level uses to tell a bare command from one given further arguments.
    std::optional<ParseExit> enter_subcommand(size_t& i) {
        const std::string& token = m_args[i];
        if (token == help_command().name) return help_for_path(i);
        const Command* sub = m_levels.back().command->find_subcommand(token);
        if (!sub) fail(fmt::format("unrecognized subcommand '{}'", token));
        Matches* parent = m_levels.back().matches;
        parent->subcommand = std::make_unique<Matches>();
        start_matches(*parent->subcommand, *sub);
        m_levels.push_back({sub, parent->subcommand.get(), i + 1});
        return std::nullopt;
    }

    // `help NAME...`: the help of the command those names lead to.
    ParseExit help_for_path(size_t i) const {
        Chain target = chain();
        for (size_t at = i + 1; at < m_args.size(); ++at) {
            const std::string& name = m_args[at];
            // "help NAME... -h" shows the help of the help command itself, under the current
            // chain.
            if (name == "-h" || name == "--help") {
                Chain own = chain();
                own.push_back(&help_command());
                return help_exit(own);
            }
            if (looks_like_option(name)) fail(fmt::format("unexpected argument '{}' found", name));
            const Command* sub = target.back()->find_subcommand(name);
            // A name "help" that is not a real subcommand, under a command that has subcommands,
            // ends the path at the help pseudo-command.
            if (!sub && name == help_command().name && !target.back()->subcommands.empty()) {
                target.push_back(&help_command());
                break;
            }
            if (!sub) fail(fmt::format("unrecognized subcommand '{}'", name));
            target.push_back(sub);
        }
        return help_exit(target);
    }

    // An empty env_name means the value came from the command line or a default. The rules run in
    // this order: valid UTF-8 for non-path values, a non-empty path, membership in choices, then
    // an unsigned 64-bit number.
    void check(const Arg& arg, const std::string& value, const std::string& env_name) const {
        // A value from the environment is never repeated in a message: it may be a secret.
        const std::string source = env_name.empty() ? "" : fmt::format(" from the environment variable {}", env_name);
        if (arg.type != ValueType::path && !utf8::is_valid(value))
            fail(fmt::format("invalid UTF-8 in the value{} of '{}'", source, display(arg)));
        if (arg.type == ValueType::path && value.empty())
            fail(fmt::format("a value is required for '{}' but none was supplied", display(arg)));
        if (!arg.choices.empty() && std::find(arg.choices.begin(), arg.choices.end(), value) == arg.choices.end()) {
            // For a value from the environment, the message names the variable instead of the
            // value.
            std::string what = env_name.empty() ? fmt::format("'{}'", value) : source.substr(1);
            fail(fmt::format("invalid value {} for '{}'\n  [possible values: {}]", what, display(arg),
                             join(arg.choices, ", ")));
        }
        if (arg.type == ValueType::number && !parse_unsigned(value)) {
            // Picks the message. "+", or anything with a non-digit, is not a number. An all-digit
            // value that parse_unsigned rejected has overflowed, such as "18446744073709551616".
            // all_of over the empty range after "+" is true, hence the separate guard against "+".
            bool digits = !value.empty() && std::all_of(value.begin() + (value[0] == '+'), value.end(), text::is_ascii_digit);
            std::string what = env_name.empty() ? fmt::format("'{}'", value) : source.substr(1);
            fail(fmt::format("invalid value {} for '{}': {}", what, display(arg),
                             digits && value != "+" ? "number too large to fit in 64 bits"
                                                    : "expected an unsigned decimal number"));
        }
    }

    std::optional<ParseExit> finish_level(size_t depth) {
        const Level& level = m_levels[depth];
        const Command& command = *level.command;
        auto& entries = level.matches->entries;
        // Returns the index of the first command-line occurrence, or 0 when there is none. Tokens
        // start at index 1, so 0 never marks a real occurrence.
        auto given = [&](const std::string& id) {
            auto it = entries.find(id);
            return it != entries.end() && it->second.position > 0 ? it->second.position : 0;
        };

        for (const auto& arg : command.args) {
            for (const auto& other_id : arg.conflicts) {
                auto other = std::find_if(command.args.begin(), command.args.end(),
                                          [&](const Arg& a) { return a.id == other_id; });
                // A conflict naming an id the command does not declare is ignored. The argument
                // given first on the command line is named first in the message.
                if (other == command.args.end() || !given(arg.id) || !given(other_id)) continue;
                bool arg_first = given(arg.id) < given(other_id);
                fail(fmt::format("the argument '{}' cannot be used with '{}'", display(arg_first ? arg : *other),
                                 display(arg_first ? *other : arg)));
            }
        }

        // With nothing after the command's name, the command's full help is returned on the error
        // text with status 2 instead of a one-line error.
        if (command.subcommand_required && !level.matches->subcommand) {
            if (level.start >= m_args.size()) return ParseExit{2, "", render_help(chain(depth))};
            std::vector<std::string> names;
            for (const auto& sub : command.subcommands) names.push_back(sub.name);
            names.push_back(help_command().name);
            fail(fmt::format("a subcommand is required but one was not provided\n  [subcommands: {}]",
                             join(names, ", ")));
        }

        // Fallbacks run before the required check, so an environment variable or a default can
        // satisfy a required argument. They run after the conflict check, whose given() counts
        // only command-line occurrences. Flags and collectors take no fallback, and the
        // environment wins over a default.
        for (const auto& arg : command.args) {
            if (entries.count(arg.id) || arg.kind == ArgKind::flag || arg.kind == ArgKind::collector) continue;
            // An empty variable counts as unset, as with most tools.
            std::optional<std::string> from_env;
            // m_env is tested before the call, so a parser without an environment lookup uses
            // defaults only.
            if (!arg.env.empty() && m_env) from_env = m_env(arg.env);
            if (from_env && !from_env->empty()) {
                store_fallback(arg, entries[arg.id], *from_env, arg.env);
            } else if (arg.default_value) {
                store_fallback(arg, entries[arg.id], *arg.default_value, {});
            }
        }

        std::vector<std::string> missing;
        for (const auto& arg : command.args)
            if (arg.required && !entries.count(arg.id)) missing.push_back(display(arg));
        if (!missing.empty())
            fail(fmt::format("the following required arguments were not provided:\n  {}", join(missing, "\n  ")));
        return std::nullopt;
    }

    // A list fallback is split at commas, like a list given on the command line. env_name lets
    // check word its messages without repeating the value.
    void store_fallback(const Arg& arg, Matches::Entry& entry, const std::string& value,
                        const std::string& env_name) const {
        for (auto& piece : arg.kind == ArgKind::list ? text::split(value, ',') : std::vector<std::string>{value}) {
            check(arg, piece, env_name);
            entry.values.push_back(std::move(piece));
        }
    }
};

// Turns an id such as "velk_dir" into the long name "velk-dir".
std::string long_name_of(const std::string& id) {
    std::string name = id;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

Arg make_arg(std::string id, ArgKind kind, std::string value_name) {
    Arg arg;
    arg.kind = kind;
    // The long name is derived before id is moved from; positionals and trailing lists get none.
    if (arg.is_option()) arg.long_name = long_name_of(id);
    arg.id = std::move(id);
    arg.value_name = std::move(value_name);
    return arg;
}

}  // namespace

Arg Arg::flag(std::string id) { return make_arg(std::move(id), ArgKind::flag, {}); }
Arg Arg::value(std::string id, std::string value_name) {
    return make_arg(std::move(id), ArgKind::value, std::move(value_name));
}
Arg Arg::list(std::string id, std::string value_name) {
    return make_arg(std::move(id), ArgKind::list, std::move(value_name));
}
Arg Arg::collector(std::string id, std::string value_name) {
    return make_arg(std::move(id), ArgKind::collector, std::move(value_name));
}
Arg Arg::positional(std::string id, std::string value_name) {
    return make_arg(std::move(id), ArgKind::positional, std::move(value_name));
}
Arg Arg::trailing(std::string id, std::string value_name) {
    return make_arg(std::move(id), ArgKind::trailing, std::move(value_name));
}

// Each builder returns *this, so definitions can be chained.
Arg& Arg::with_help(std::string text) {
    help = std::move(text);
    return *this;
}
Arg& Arg::with_env(std::string name) {
    env = std::move(name);
    return *this;
}
Arg& Arg::with_default(std::string text) {
    default_value = std::move(text);
    return *this;
}
Arg& Arg::with_choices(std::vector<std::string> values) {
    choices = std::move(values);
    return *this;
}
Arg& Arg::with_type(ValueType value_type) {
    type = value_type;
    return *this;
}
Arg& Arg::with_short(char name) {
    short_name = name;
    return *this;
}
Arg& Arg::conflicting_with(std::string other_id) {
    conflicts.push_back(std::move(other_id));
    return *this;
}
Arg& Arg::as_required() {
    required = true;
    return *this;
}
Arg& Arg::as_hidden() {
    hidden = true;
    return *this;
}
Arg& Arg::as_global() {
    global = true;
    return *this;
}

Command& Command::with_about(std::string text) {
    about = std::move(text);
    return *this;
}
Command& Command::with_alias(std::string alias) {
    aliases.push_back(std::move(alias));
    return *this;
}
Command& Command::with_version(std::string text) {
    version = std::move(text);
    return *this;
}
Command& Command::with_arg(Arg arg) {
    args.push_back(std::move(arg));
    return *this;
}
Command& Command::with_subcommand(Command command) {
    subcommands.push_back(std::move(command));
    return *this;
}
Command& Command::requiring_subcommand() {
    subcommand_required = true;
    return *this;
}

// Returns the first match in declaration order, by name or by alias.
const Command* Command::find_subcommand(const std::string& name_or_alias) const {
    for (const auto& sub : subcommands) {
        if (sub.name == name_or_alias) return &sub;
        if (std::find(sub.aliases.begin(), sub.aliases.end(), name_or_alias) != sub.aliases.end()) return &sub;
    }
    return nullptr;
}

// Asking for an id the command never declared is a programming error, reported as logic_error
// rather than MatchError. A declared argument that is absent gives nullptr.
const Matches::Entry* Matches::find(const std::string& id) const {
    if (std::find(declared.begin(), declared.end(), id) == declared.end())
        throw std::logic_error(fmt::format("the command '{}' declares no argument '{}'", name, id));
    auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

// True when an entry exists; a flag's entry holds no values.
bool Matches::flag(const std::string& id) const { return find(id) != nullptr; }

// Only the first of several values is returned.
std::optional<std::string> Matches::value(const std::string& id) const {
    const Entry* entry = find(id);
    if (!entry || entry->values.empty()) return std::nullopt;
    return entry->values.front();
}

std::string Matches::required_value(const std::string& id) const {
    auto found = value(id);
    if (!found) throw MatchError(fmt::format("the following required argument was not provided: {}", id));
    return *found;
}

std::vector<std::string> Matches::values(const std::string& id) const {
    const Entry* entry = find(id);
    return entry ? entry->values : std::vector<std::string>{};
}

std::optional<uint64_t> Matches::number(const std::string& id) const {
    auto text = value(id);
    if (!text) return std::nullopt;
    auto parsed = parse_unsigned(*text);
    // Thrown when the stored text is not an unsigned decimal number that fits in 64 bits.
    if (!parsed) throw MatchError(fmt::format("invalid value '{}' for {}: expected an unsigned decimal number", *text, id));
    return parsed;
}

uint64_t Matches::required_number(const std::string& id) const {
    auto found = number(id);
    if (!found) throw MatchError(fmt::format("the following required argument was not provided: {}", id));
    return *found;
}

std::variant<Matches, ParseExit> parse_command_line(const Command& root, const std::vector<std::string>& args,
                                                    const EnvLookup& env) {
    return Parser(root, args, env).run();
}

// Both go through resolve_path, so an unknown name in path falls back to the deepest known
// command.
std::string help_text(const Command& root, const std::vector<std::string>& path) {
    return render_help(resolve_path(root, path));
}

std::string usage_error_text(const Command& root, const std::vector<std::string>& path, const std::string& message) {
    return render_usage_error(resolve_path(root, path), message);
}

// Accepts an optional '+' followed by one or more ASCII digits, so "" and "+" fail. The overflow
// test runs before each multiply. With result 1844674407370955161, digit 5 passes and gives
// UINT64_MAX. Digit 6 fails, since (UINT64_MAX - 6) / 10 is 1844674407370955160.
std::optional<uint64_t> parse_unsigned(const std::string& text) {
    size_t at = !text.empty() && text[0] == '+' ? 1 : 0;
    if (at == text.size()) return std::nullopt;
    uint64_t result = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (result > (UINT64_MAX - digit) / 10) return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

}  // namespace velk::cli
