#pragma once
// The prompts as key-driven state machines, apart from the terminal: each
// turns keys into an answer and draws itself as plain lines. The terminal
// prompter (prompt.cpp) runs them; tests drive them with keys directly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.hpp"

namespace velk::ui {

struct TextPrompt {
    std::string prompt;
    // Shown with the prompt; an empty answer takes it.
    std::optional<std::string> default_value;
    // Without a default or this, an empty answer asks again.
    bool allow_empty = false;
};

// What a typed text answers: the text, the default, the empty text, or none
// when the prompt must ask again.
std::optional<std::string> accept_text(const std::string& typed, const TextPrompt& prompt);

// How well `pattern` matches `candidate` as a subsequence, ignoring ASCII
// case; none when it does not. Higher is better: runs of adjacent letters
// and matches at word starts count extra.
std::optional<int> fuzzy_score(std::string_view pattern, std::string_view candidate);

namespace widgets {

struct Frame {
    std::vector<std::string> lines;
    // The cursor sits on this line at this column; -1: the cursor is hidden.
    int cursor_line = -1;
    int cursor_column = 0;
};

struct Area {
    int columns = 80;
    int rows = 24;
};

class Confirm {
public:
    using Result = bool;
    Confirm(std::string prompt, bool default_yes) : m_prompt(std::move(prompt)), m_default(default_yes) {}
    Frame frame(const Area& area) const;
    std::optional<Result> on_key(const Key& key);
    std::string summary(Result answer) const;

private:
    std::string m_prompt;
    bool m_default;
};

class Select {
public:
    using Result = std::size_t;
    Select(std::string prompt, const std::vector<std::string>& items, std::size_t start);
    Frame frame(const Area& area) const;
    std::optional<Result> on_key(const Key& key);
    std::string summary(Result answer) const;

private:
    std::string m_prompt;
    const std::vector<std::string>& m_items;
    std::size_t m_cursor;
};

class MultiSelect {
public:
    using Result = std::vector<std::size_t>;
    MultiSelect(std::string prompt, const std::vector<std::string>& items, const std::vector<bool>& preselected);
    Frame frame(const Area& area) const;
    std::optional<Result> on_key(const Key& key);
    std::string summary(const Result& answer) const;

private:
    std::string m_prompt;
    const std::vector<std::string>& m_items;
    std::vector<bool> m_checked;
    std::size_t m_cursor = 0;
};

class FuzzySelect {
public:
    using Result = std::optional<std::size_t>;
    FuzzySelect(std::string prompt, const std::vector<std::string>& items);
    Frame frame(const Area& area) const;
    std::optional<Result> on_key(const Key& key);
    std::string summary(const Result& answer) const;

private:
    void refilter();

    std::string m_prompt;
    const std::vector<std::string>& m_items;
    std::string m_query;
    std::vector<std::size_t> m_matches;
    std::size_t m_cursor = 0;
};

class Text {
public:
    using Result = std::string;
    Text(TextPrompt prompt, bool hidden) : m_prompt(std::move(prompt)), m_hidden(hidden) {}
    Frame frame(const Area& area) const;
    std::optional<Result> on_key(const Key& key);
    std::string summary(const Result& answer) const;

private:
    TextPrompt m_prompt;
    bool m_hidden;
    std::string m_typed;
};

}  // namespace widgets
}  // namespace velk::ui
