#pragma once
// A small table-driven command-line parser. A program describes its grammar as
// a tree of Command values holding Arg values; parse_command_line matches an
// argument vector against it and returns either the generic Matches or the
// text and status to exit with (help, version, usage errors). It knows nothing
// of the program that uses it and never prints or exits itself.
//
// Conventions it implements: long options as --name value or --name=value;
// short options as -x, clustered flags (-xy) and -xVALUE; "--" ends option
// parsing; -h/--help on every command, -V/--version where a version is set;
// a `help` command beside every list of subcommands; options marked global
// are accepted at any depth below the command that declares them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velk::cli {

enum class ArgKind {
    flag,        // --name, no value
    value,       // --name VALUE, at most once
    list,        // --name A,B; may repeat, values split at "," and appended
    collector,   // --name A B C: the following arguments up to the next one that starts with "-"
    positional,  // a value by place
    trailing,    // every argument from its place on, options included, except the command's own
};

enum class ValueType { text, path, number };

struct Arg {
    std::string id;
    ArgKind kind = ArgKind::flag;
    std::string long_name;  // options only; derived from the id ("dry_run" -> "dry-run")
    char short_name = 0;
    std::string value_name;
    std::string help;
    std::string env;  // fallback variable, empty for none; help shows its name only
    std::optional<std::string> default_value;
    std::vector<std::string> choices;  // non-empty: the only accepted values, compared exactly
    ValueType type = ValueType::text;
    bool required = false;
    bool hidden = false;
    bool global = false;
    std::vector<std::string> conflicts;  // ids of options that may not be given together with this one

    static Arg flag(std::string id);
    static Arg value(std::string id, std::string value_name);
    static Arg list(std::string id, std::string value_name);
    static Arg collector(std::string id, std::string value_name);
    static Arg positional(std::string id, std::string value_name);
    static Arg trailing(std::string id, std::string value_name);

    Arg& with_help(std::string text);
    Arg& with_env(std::string name);
    Arg& with_default(std::string text);
    Arg& with_choices(std::vector<std::string> values);
    Arg& with_type(ValueType value_type);
    Arg& with_short(char name);
    Arg& conflicting_with(std::string other_id);
    Arg& as_required();
    Arg& as_hidden();
    Arg& as_global();

    bool is_option() const { return kind != ArgKind::positional && kind != ArgKind::trailing; }
};

struct Command {
    std::string name;
    std::vector<std::string> aliases;
    std::string about;
    std::string version;
    std::vector<Arg> args;
    std::vector<Command> subcommands;
    bool subcommand_required = false;

    explicit Command(std::string command_name) : name(std::move(command_name)) {}

    Command& with_about(std::string text);
    Command& with_alias(std::string alias);
    Command& with_version(std::string text);
    Command& with_arg(Arg arg);
    Command& with_subcommand(Command command);
    Command& requiring_subcommand();

    const Command* find_subcommand(const std::string& name_or_alias) const;
};

// Raised by the Matches accessors when a value the caller relies on is absent,
// i.e. when a grammar and the code reading its matches disagree.
class MatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What was matched for one command: its canonical name, the values of its
// arguments (from the command line, the environment or the default) and the
// matches of the chosen subcommand. Global options are kept at the command
// that declares them. Reading an id the command does not declare throws
// std::logic_error: a misspelt id is a fault of the program, never "absent".
struct Matches {
    struct Entry {
        std::vector<std::string> values;
        size_t position = 0;  // index of the first occurrence on the command line; 0 when not from it
    };

    std::string name;
    std::vector<std::string> declared;  // ids of the command's own arguments
    std::map<std::string, Entry> entries;
    std::unique_ptr<Matches> subcommand;

    bool flag(const std::string& id) const;
    std::optional<std::string> value(const std::string& id) const;
    std::string required_value(const std::string& id) const;
    std::vector<std::string> values(const std::string& id) const;
    std::optional<uint64_t> number(const std::string& id) const;
    uint64_t required_number(const std::string& id) const;

private:
    const Entry* find(const std::string& id) const;
};

struct ParseExit {
    int status;
    std::string out;
    std::string err;
};

using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// args[0] is the program path and is not matched. Help and version exit with
// status 0 and their text in `out`; usage errors, and a command that requires a
// subcommand given with nothing after it, exit with status 2 and text in `err`.
std::variant<Matches, ParseExit> parse_command_line(const Command& root, const std::vector<std::string>& args,
                                                    const EnvLookup& env);

// The help of the command reached from root through the subcommand names in path.
std::string help_text(const Command& root, const std::vector<std::string>& path);

// A usage error of the command reached through path, as parse_command_line reports it.
std::string usage_error_text(const Command& root, const std::vector<std::string>& path, const std::string& message);

// Decimal digits with an optional leading "+", fitting 64 bits.
std::optional<uint64_t> parse_unsigned(const std::string& text);

}  // namespace velk::cli
