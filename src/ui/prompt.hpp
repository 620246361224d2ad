#pragma once
// Interactive prompts behind one interface, so that command handlers take a
// Prompter and tests hand them a ScriptedPrompter.
//
// The terminal prompter draws on standard error, uncoloured, and needs only
// standard error to be a terminal (keys come from standard input, a terminal
// in raw mode or a pipe). Without a terminal every prompt fails with
// "not a terminal"; closed input fails with "input closed"; Ctrl-C restores
// the terminal and fails with Interrupted ("interrupted").

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "ui/prompt_widgets.hpp"

namespace velk::ui {

class Interrupted : public Error {
public:
    Interrupted() : Error("interrupted") {}
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A yes/no question; Enter takes the default.
    virtual bool confirm(const std::string& prompt, bool default_yes) = 0;
    // One of the items (not empty), starting on `start`; the index chosen.
    virtual std::size_t select(const std::string& prompt, const std::vector<std::string>& items,
                               std::size_t start) = 0;
    // Typing filters the items; none when left with Escape.
    virtual std::optional<std::size_t> fuzzy_select(const std::string& prompt,
                                                    const std::vector<std::string>& items) = 0;
    // Space toggles, Enter confirms; the indexes chosen, in item order.
    virtual std::vector<std::size_t> multi_select(const std::string& prompt, const std::vector<std::string>& items,
                                                  const std::vector<bool>& preselected) = 0;
    virtual std::string text(const TextPrompt& prompt) = 0;
    // Typed without echo; an empty answer asks again.
    virtual std::string hidden(const std::string& prompt) = 0;
};

class TerminalPrompter : public Prompter {
public:
    bool confirm(const std::string& prompt, bool default_yes) override;
    std::size_t select(const std::string& prompt, const std::vector<std::string>& items, std::size_t start) override;
    std::optional<std::size_t> fuzzy_select(const std::string& prompt, const std::vector<std::string>& items) override;
    std::vector<std::size_t> multi_select(const std::string& prompt, const std::vector<std::string>& items,
                                          const std::vector<bool>& preselected) override;
    std::string text(const TextPrompt& prompt) override;
    std::string hidden(const std::string& prompt) override;
};

// The process's terminal prompter.
Prompter& terminal_prompter();

// Answers prompts from a script, in order, and records what was asked. A
// prompt of another kind than the next answer, or one past the end of the
// script, fails with an error naming it. Text answers go through the same
// rules as typed ones: "" takes the default, and where an empty answer is not
// accepted the next scripted answer is taken, as the terminal asks again.
class ScriptedPrompter : public Prompter {
public:
    // One prompt as it was put, so a test can check what a handler offered.
    struct Asked {
        std::string kind;  // "yes/no", "select", "fuzzy select", "multi-select", "text", "hidden"
        std::string prompt;
        std::vector<std::string> items;
        std::size_t start = 0;                      // select
        std::vector<bool> preselected;              // multi-select
        std::optional<bool> default_yes;            // yes/no
        std::optional<std::string> default_value;   // text
        bool allow_empty = false;                   // text
    };

    ScriptedPrompter& answer_confirm(bool answer);
    ScriptedPrompter& answer_select(std::size_t index);
    ScriptedPrompter& answer_fuzzy(std::optional<std::size_t> index);
    ScriptedPrompter& answer_multi(std::vector<std::size_t> indexes);
    ScriptedPrompter& answer_text(std::string text);
    ScriptedPrompter& answer_hidden(std::string text);
    // The next prompt, whatever its kind, fails with this error.
    ScriptedPrompter& fail_with(std::string message);

    // The prompt texts asked so far, in order.
    std::vector<std::string> asked() const;
    // The prompts asked so far, in order, with what each offered.
    const std::vector<Asked>& prompts() const { return m_asked; }
    bool exhausted() const { return m_script.empty(); }

    bool confirm(const std::string& prompt, bool default_yes) override;
    std::size_t select(const std::string& prompt, const std::vector<std::string>& items, std::size_t start) override;
    std::optional<std::size_t> fuzzy_select(const std::string& prompt, const std::vector<std::string>& items) override;
    std::vector<std::size_t> multi_select(const std::string& prompt, const std::vector<std::string>& items,
                                          const std::vector<bool>& preselected) override;
    std::string text(const TextPrompt& prompt) override;
    std::string hidden(const std::string& prompt) override;

private:
    struct Failure {
        std::string message;
    };
    struct Hidden {
        std::string text;
    };
    using Answer = std::variant<bool, std::size_t, std::optional<std::size_t>, std::vector<std::size_t>, std::string,
                                Hidden, Failure>;

    template <class T>
    T take(Asked asked);

    std::deque<Answer> m_script;
    std::vector<Asked> m_asked;
};

}  // namespace velk::ui
