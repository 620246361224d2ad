/*
 * Runs interactive prompts on standard error through widgets, and also provides a scripted
 * prompter that answers from a queue. run draws the widget's frame, reads one key and feeds it to
 * on_key, repeating until the widget returns a result. PromptScreen then replaces the frame with
 * the widget's summary. PromptScreen records which row of the frame the cursor was left on, so the
 * next draw or finish can climb to the frame's top and erase. ScriptedPrompter records every
 * prompt it is asked and consumes answers in order. It checks each answer's type and, for
 * selections, its range.
 */
#include "ui/prompt.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/platform.hpp"
#include "ui/terminal.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

// Draws a prompt's frame on standard error, replacing the previous frame in
// place. Left any other way than finish() (an error, Ctrl-C), the frame is
// replaced by its first line so the terminal is left readable.
class PromptScreen {
public:
    PromptScreen() = default;
    PromptScreen(const PromptScreen&) = delete;
    PromptScreen& operator=(const PromptScreen&) = delete;
    // Still drawn means finish was never reached, so the frame collapses to its first line.
    ~PromptScreen() {
        if (m_drawn) finish(m_first_line);
    }

    void draw(const widgets::Frame& frame, int columns) {
        columns = std::max(columns, 1);
        std::string out = erase();
        std::vector<int> rows;
        for (std::size_t i = 0; i < frame.lines.size(); ++i) {
            if (i > 0) out += "\r\n";
            out += frame.lines[i];
            int w = display_width(frame.lines[i]);
            // The wrapped rows of one line, with an empty line counting as 1. Width 85 at 80
            // columns gives (84)/80+1 = 2 rows, and width 80 gives 1.
            rows.push_back(w == 0 ? 1 : (w - 1) / columns + 1);
        }
        int end_row = 0;
        for (int r : rows) end_row += r;
        // The zero-based row where writing the frame left the cursor, counted from the frame's
        // top.
        end_row = std::max(end_row - 1, 0);

        // A cursor at the end of the last line is already where writing left it, so no movement is
        // needed.
        bool at_end = frame.cursor_line == static_cast<int>(frame.lines.size()) - 1 &&
                      frame.cursor_column == display_width(frame.lines.back());
        if (frame.cursor_line < 0) {
            // A negative cursor_line hides the cursor. The escape is sent only when the state
            // changes.
            if (!m_cursor_hidden) out += "\x1b[?25l";
            m_cursor_hidden = true;
            m_cursor_row = end_row;
        } else {
            if (m_cursor_hidden) out += "\x1b[?25h";
            m_cursor_hidden = false;
            if (at_end) {
                m_cursor_row = end_row;
            } else {
                int line = frame.cursor_line;
                int before = 0;
                for (int i = 0; i < line; ++i) before += rows[static_cast<std::size_t>(i)];
                int column = std::min(frame.cursor_column, rows[static_cast<std::size_t>(line)] * columns - 1);
                int target = before + column / columns;
                out += "\r";
                if (end_row > target) out += fmt::format("\x1b[{}A", end_row - target);
                if (column % columns > 0) out += fmt::format("\x1b[{}C", column % columns);
                m_cursor_row = target;
            }
        }
        // Kept so the destructor has something readable to leave behind.
        m_first_line = frame.lines.empty() ? std::string() : frame.lines.front();
        m_drawn = true;
        // The erase, the frame and the cursor moves go out in one write.
        term::write(Target::err, out);
    }

    void finish(const std::string& summary) {
        std::string out = erase();
        out += summary;
        // The summary ends with "\r\n", so later output starts below it. The cursor is shown
        // again.
        out += "\r\n";
        if (m_cursor_hidden) out += "\x1b[?25h";
        m_cursor_hidden = false;
        m_drawn = false;
        term::write(Target::err, out);
    }

private:
    // Back to the top row of the frame, erasing down from there.
    std::string erase() const {
        // With nothing drawn there is nothing to erase. Otherwise it climbs m_cursor_row rows to
        // the frame's top.
        if (!m_drawn) return {};
        std::string out = "\r";
        if (m_cursor_row > 0) out += fmt::format("\x1b[{}A", m_cursor_row);
        out += "\x1b[J";
        return out;
    }

    bool m_drawn = false;
    bool m_cursor_hidden = false;
    int m_cursor_row = 0;
    std::string m_first_line;
};

template <class Widget>
typename Widget::Result run(Widget& widget) {
    // Fails before touching the terminal when standard error is not one.
    if (!platform::is_terminal(platform::Stream::error)) throw Error("not a terminal");
    term::KeyReader keys;  // declared first: the terminal is restored last
    PromptScreen screen;
    while (true) {
        // The size is read on each pass, so a resize takes effect at the next key.
        term::Size size = term::size(Target::err).value_or(term::Size{});
        screen.draw(widget.frame({size.columns, size.rows}), size.columns);
        std::optional<Key> key = keys.read();
        // Closed input and Ctrl-C both leave by an exception. The PromptScreen destructor then
        // leaves the frame's first line.
        if (!key) throw Error("input closed");
        if (key->code == KeyCode::interrupt) throw Interrupted();
        if (auto result = widget.on_key(*key)) {
            screen.finish(widget.summary(*result));
            return std::move(*result);
        }
    }
}

}  // namespace

// --- terminal -------------------------------------------------------------

bool TerminalPrompter::confirm(const std::string& prompt, bool default_yes) {
    widgets::Confirm widget(prompt, default_yes);
    return run(widget);
}

std::size_t TerminalPrompter::select(const std::string& prompt, const std::vector<std::string>& items,
                                     std::size_t start) {
    // An empty list is rejected before anything is drawn.
    if (items.empty()) throw Error(fmt::format("no items to choose from for \"{}\"", prompt));
    widgets::Select widget(prompt, items, start);
    return run(widget);
}

std::optional<std::size_t> TerminalPrompter::fuzzy_select(const std::string& prompt,
                                                          const std::vector<std::string>& items) {
    widgets::FuzzySelect widget(prompt, items);
    return run(widget);
}

std::vector<std::size_t> TerminalPrompter::multi_select(const std::string& prompt,
                                                        const std::vector<std::string>& items,
                                                        const std::vector<bool>& preselected) {
    widgets::MultiSelect widget(prompt, items, preselected);
    return run(widget);
}

std::string TerminalPrompter::text(const TextPrompt& prompt) {
    widgets::Text widget(prompt, false);
    return run(widget);
}

std::string TerminalPrompter::hidden(const std::string& prompt) {
    // Hidden entry uses a TextPrompt with no default and allow_empty false.
    widgets::Text widget(TextPrompt{prompt, std::nullopt, false}, true);
    return run(widget);
}

Prompter& terminal_prompter() {
    // A single static instance is shared by every caller.
    static TerminalPrompter prompter;
    return prompter;
}

// --- scripted -------------------------------------------------------------

ScriptedPrompter& ScriptedPrompter::answer_confirm(bool answer) {
    // Answers queue in call order, and each returns *this so calls can be chained.
    m_script.emplace_back(std::in_place_type<bool>, answer);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answer_select(std::size_t index) {
    m_script.emplace_back(std::in_place_type<std::size_t>, index);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answer_fuzzy(std::optional<std::size_t> index) {
    m_script.emplace_back(std::in_place_type<std::optional<std::size_t>>, index);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answer_multi(std::vector<std::size_t> indexes) {
    m_script.emplace_back(std::in_place_type<std::vector<std::size_t>>, std::move(indexes));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answer_text(std::string text) {
    m_script.emplace_back(std::in_place_type<std::string>, std::move(text));
    return *this;
}

ScriptedPrompter& ScriptedPrompter::answer_hidden(std::string text) {
    m_script.emplace_back(std::in_place_type<Hidden>, Hidden{std::move(text)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::fail_with(std::string message) {
    // A queued failure makes whichever prompt reaches it throw with this message.
    m_script.emplace_back(std::in_place_type<Failure>, Failure{std::move(message)});
    return *this;
}

std::vector<std::string> ScriptedPrompter::asked() const {
    std::vector<std::string> texts;
    // Prompt texts in the order asked, including prompts that then threw.
    for (const Asked& a : m_asked) texts.push_back(a.prompt);
    return texts;
}

template <class T>
T ScriptedPrompter::take(Asked asked) {
    // The prompt is recorded before any check, so asked() also lists one that had no answer or a
    // mismatched one.
    m_asked.push_back(std::move(asked));
    const Asked& a = m_asked.back();
    if (m_script.empty()) throw Error(fmt::format("no scripted answer for the {} prompt \"{}\"", a.kind, a.prompt));
    // The answer is consumed even when the type check below rejects it.
    Answer answer = std::move(m_script.front());
    m_script.pop_front();
    if (auto* failure = std::get_if<Failure>(&answer)) throw Error(failure->message);
    // Each prompt needs its own alternative. A std::size_t from answer_select does not satisfy
    // fuzzy_select, which takes std::optional<std::size_t>.
    if (!std::holds_alternative<T>(answer)) {
        throw Error(fmt::format("the scripted answer does not fit the {} prompt \"{}\"", a.kind, a.prompt));
    }
    return std::get<T>(std::move(answer));
}

bool ScriptedPrompter::confirm(const std::string& prompt, bool default_yes) {
    return take<bool>({.kind = "yes/no", .prompt = prompt, .default_yes = default_yes});
}

std::size_t ScriptedPrompter::select(const std::string& prompt, const std::vector<std::string>& items,
                                     std::size_t start) {
    auto index = take<std::size_t>({.kind = "select", .prompt = prompt, .items = items, .start = start});
    // The range is checked after take, so an out-of-range answer has already been consumed.
    if (index >= items.size()) throw Error(fmt::format("scripted choice {} is out of range for \"{}\"", index, prompt));
    return index;
}

std::optional<std::size_t> ScriptedPrompter::fuzzy_select(const std::string& prompt,
                                                          const std::vector<std::string>& items) {
    auto index = take<std::optional<std::size_t>>({.kind = "fuzzy select", .prompt = prompt, .items = items});
    // A scripted none passes through unchecked.
    if (index && *index >= items.size()) {
        throw Error(fmt::format("scripted choice {} is out of range for \"{}\"", *index, prompt));
    }
    return index;
}

std::vector<std::size_t> ScriptedPrompter::multi_select(const std::string& prompt,
                                                        const std::vector<std::string>& items,
                                                        const std::vector<bool>& preselected) {
    auto indexes = take<std::vector<std::size_t>>(
        {.kind = "multi-select", .prompt = prompt, .items = items, .preselected = preselected});
    // Sorted before the range check, so results come back ascending. Duplicates are kept.
    std::sort(indexes.begin(), indexes.end());
    for (std::size_t i : indexes) {
        if (i >= items.size()) throw Error(fmt::format("scripted choice {} is out of range for \"{}\"", i, prompt));
    }
    return indexes;
}

std::string ScriptedPrompter::text(const TextPrompt& prompt) {
    while (true) {
        std::string typed = take<std::string>({.kind = "text",
                                               .prompt = prompt.prompt,
                                               .default_value = prompt.default_value,
                                               .allow_empty = prompt.allow_empty});
        // A rejected answer is skipped and the next one taken. The loop ends by a throw once the
        // script runs out.
        if (auto accepted = accept_text(typed, prompt)) return *accepted;
    }
}

std::string ScriptedPrompter::hidden(const std::string& prompt) {
    while (true) {
        std::string typed = take<Hidden>({.kind = "hidden", .prompt = prompt}).text;
        // An empty hidden answer is skipped the same way.
        if (!typed.empty()) return typed;
    }
}

}  // namespace velk::ui
