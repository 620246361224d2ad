/*
 * Each prompt is a small state machine. on_key takes one key and returns an answer, or none while
 * the prompt is still waiting. frame draws the current state as plain lines, and summary gives the
 * one line that stands for the finished answer. The list prompts share list_frame, which shows the
 * page that holds the cursor, and move_cursor, which wraps at both ends. FuzzySelect re-ranks its
 * items with fuzzy_score whenever the query changes. Text decides what Enter means through
 * accept_text. Item, default and answer text is passed through escape_controls before it is drawn.
 */
#include "ui/prompt_widgets.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

// "{prompt}:" unless the prompt already ends in a question or a colon.
std::string titled(const std::string& prompt) {
    // For example, "Name" becomes "Name:", while "Continue?" and "Path:" stay as they are; an
    // empty prompt becomes ":".
    if (!prompt.empty() && (prompt.back() == '?' || prompt.back() == ':')) return prompt;
    return prompt + ":";
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte and erases from there, so a
// whole character goes. For example, "aé" (61 C3 A9) stops at C3 and leaves "a". A string made
// only of continuation bytes is emptied down to index 0.
void pop_char(std::string& text) {
    if (text.empty()) return;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.erase(i);
}

// Besides the start of the string and the character after a separator, a lower-to-upper change
// counts as a word start: in "fooBar", index 3 ('B' after 'o') is one.
bool word_start(std::string_view s, std::size_t i) {
    if (i == 0) return true;
    char prev = s[i - 1];
    if (prev == ' ' || prev == '-' || prev == '_' || prev == '.' || prev == '/' || prev == '\\') return true;
    return text::is_ascii_lower(prev) && text::is_ascii_upper(s[i]);
}

// Items, defaults and answers are data (names read from files, from other
// programs): their control characters are shown, never sent to the terminal.
std::string shown(std::string_view data) { return text::escape_controls(data); }

// The first item shown so that the cursor stays on the page.
std::size_t page_start(std::size_t cursor, std::size_t page) { return cursor / page * page; }

// Rows left for list items under the prompt line, at least one.
std::size_t page_rows(const widgets::Area& area) { return static_cast<std::size_t>(std::max(area.rows - 2, 1)); }

// Wraps around: moving down from the last item goes to 0, and moving up from 0 goes to the last.
// An empty list keeps 0.
std::size_t step(std::size_t cursor, std::size_t count, bool down) {
    if (count == 0) return 0;
    if (down) return cursor + 1 >= count ? 0 : cursor + 1;
    return cursor == 0 ? count - 1 : cursor - 1;
}

// Moves a list's cursor for the arrow, Tab, Home and End keys; false for any
// other key.
bool move_cursor(const Key& key, std::size_t& cursor, std::size_t count) {
    switch (key.code) {
        case KeyCode::up: cursor = step(cursor, count, false); return true;
        case KeyCode::down:
        case KeyCode::tab: cursor = step(cursor, count, true); return true;
        case KeyCode::home: cursor = 0; return true;
        // On an empty list this gives 0 rather than count - 1, which would underflow.
        case KeyCode::end: cursor = count == 0 ? 0 : count - 1; return true;
        default: return false;
    }
}

widgets::Frame list_frame(const std::string& head, const std::vector<std::string>& rows, std::size_t cursor,
                          const widgets::Area& area) {
    widgets::Frame frame;
    int columns = std::max(area.columns, 1);
    frame.lines.push_back(truncate_width(head, columns));
    std::size_t page = page_rows(area);
    std::size_t first = page_start(cursor, page);
    for (std::size_t i = first; i < rows.size() && i < first + page; ++i) {
        frame.lines.push_back(truncate_width((i == cursor ? "> " : "  ") + shown(rows[i]), columns));
    }
    return frame;
}

}  // namespace

// Checked in this order: a non-empty typed text wins, then the default, then the empty text if
// allowed. Otherwise the result is none, so Enter leaves the prompt waiting.
std::optional<std::string> accept_text(const std::string& typed, const TextPrompt& prompt) {
    if (!typed.empty()) return typed;
    if (prompt.default_value) return *prompt.default_value;
    if (prompt.allow_empty) return std::string();
    return std::nullopt;
}

// Blanks in the pattern are dropped and ASCII letters are lowered. An empty pattern scores 0 for
// every candidate, so every item matches.
std::optional<int> fuzzy_score(std::string_view pattern, std::string_view candidate) {
    std::string wanted;
    for (char p : pattern) {
        if (p != ' ') wanted += text::ascii_lower(p);
    }
    if (wanted.empty()) return 0;
    // Each place the first letter occurs may start the best match; the rest
    // is matched leftmost from there.
    std::optional<int> best;
    for (std::size_t start = 0; start < candidate.size(); ++start) {
        if (text::ascii_lower(candidate[start]) != wanted[0]) continue;
        // A match that does not start at index 0 loses one point.
        int score = start > 0 ? -1 : 0;
        std::size_t at = start;
        std::optional<std::size_t> previous;
        bool matched = true;
        for (char want : wanted) {
            while (at < candidate.size() && text::ascii_lower(candidate[at]) != want) ++at;
            if (at == candidate.size()) {
                matched = false;
                break;
            }
            // Each letter gives +1, and +5 if it directly follows the previous match or -1 if it
            // does not; +3 if it starts a word. "fb" against "fooBar": f at 0 gives 1+3 = 4, and b
            // at 3 gives +1-1+3, so the total is 7.
            score += 1;
            if (previous) score += *previous + 1 == at ? 5 : -1;
            if (word_start(candidate, at)) score += 3;
            previous = at++;
        }
        // A later start searches only a suffix of what this start searched.
        if (!matched) break;  // a later start cannot match either
        // Only a strictly higher score replaces the best, so on a tie the earliest start keeps its
        // score.
        if (!best || score > *best) best = score;
    }
    return best;
}

namespace widgets {

// --- yes/no ---------------------------------------------------------------

Frame Confirm::frame(const Area&) const {
    // The capital letter marks the default, as in "Delete? [y/N] ". The cursor goes after the
    // trailing blank, at the line's display width.
    std::string line = m_prompt + (m_default ? " [Y/n] " : " [y/N] ");
    int column = display_width(line);
    return {{line}, 0, column};
}

std::optional<bool> Confirm::on_key(const Key& key) {
    // Any key other than Enter, y or n is ignored, and the prompt keeps waiting.
    if (key.code == KeyCode::enter) return m_default;
    if (key.code != KeyCode::character) return std::nullopt;
    if (key.ch == 'y' || key.ch == 'Y') return true;
    if (key.ch == 'n' || key.ch == 'N') return false;
    return std::nullopt;
}

std::string Confirm::summary(bool answer) const { return m_prompt + (answer ? " yes" : " no"); }

// --- single choice --------------------------------------------------------

Select::Select(std::string prompt, const std::vector<std::string>& items, std::size_t start)
    : m_prompt(std::move(prompt)), m_items(items), m_cursor(items.empty() ? 0 : std::min(start, items.size() - 1)) {}

Frame Select::frame(const Area& area) const { return list_frame(titled(m_prompt), m_items, m_cursor, area); }

std::optional<std::size_t> Select::on_key(const Key& key) {
    if (move_cursor(key, m_cursor, m_items.size())) return std::nullopt;
    // With no items, Enter gives no answer, so an empty list is never answered.
    if (key.code == KeyCode::enter && !m_items.empty()) return m_cursor;
    return std::nullopt;
}

// answer must be a valid index into m_items; it is not checked here.
std::string Select::summary(std::size_t answer) const { return titled(m_prompt) + " " + shown(m_items[answer]); }

// --- multiple choice ------------------------------------------------------

MultiSelect::MultiSelect(std::string prompt, const std::vector<std::string>& items, const std::vector<bool>& preselected)
    : m_prompt(std::move(prompt)), m_items(items), m_checked(items.size(), false) {
    // If preselected is shorter than items, the rest stay unchecked; extra entries are ignored.
    for (std::size_t i = 0; i < items.size() && i < preselected.size(); ++i) m_checked[i] = preselected[i];
}

Frame MultiSelect::frame(const Area& area) const {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < m_items.size(); ++i) rows.push_back((m_checked[i] ? "[x] " : "[ ] ") + m_items[i]);
    return list_frame(titled(m_prompt), rows, m_cursor, area);
}

std::optional<MultiSelect::Result> MultiSelect::on_key(const Key& key) {
    if (move_cursor(key, m_cursor, m_items.size())) return std::nullopt;
    switch (key.code) {
        case KeyCode::character:
            // Space toggles the item under the cursor; on an empty list it does nothing.
            if (key.ch == ' ' && !m_items.empty()) m_checked[m_cursor] = !m_checked[m_cursor];
            break;
        case KeyCode::enter: {
            // Enter always answers, with the checked indexes in item order. The answer may be
            // empty.
            Result chosen;
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                if (m_checked[i]) chosen.push_back(i);
            }
            return chosen;
        }
        default: break;
    }
    return std::nullopt;
}

std::string MultiSelect::summary(const Result& answer) const {
    std::string out = titled(m_prompt);
    // The first name follows a blank and later ones follow ", "; an empty answer leaves the title
    // alone.
    for (std::size_t i = 0; i < answer.size(); ++i) out += (i == 0 ? " " : ", ") + shown(m_items[answer[i]]);
    return out;
}

// --- fuzzy search ---------------------------------------------------------

FuzzySelect::FuzzySelect(std::string prompt, const std::vector<std::string>& items)
    : m_prompt(std::move(prompt)), m_items(items) {
    // The query starts empty, so every item scores 0 and the first match list holds all items in
    // their original order.
    refilter();
}

void FuzzySelect::refilter() {
    std::vector<std::pair<int, std::size_t>> scored;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (auto s = fuzzy_score(m_query, m_items[i])) scored.emplace_back(*s, i);
    }
    // The stable sort by falling score keeps items with equal scores in their original order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    m_matches.clear();
    for (const auto& [score, index] : scored) m_matches.push_back(index);
    // The cursor goes back to the top after each change, because the old position may lie past the
    // new, shorter list.
    m_cursor = 0;
}

Frame FuzzySelect::frame(const Area& area) const {
    std::vector<std::string> rows;
    for (std::size_t i : m_matches) rows.push_back(m_items[i]);
    std::string head = titled(m_prompt) + " " + shown(m_query);
    Frame frame = list_frame(head, rows, m_cursor, area);
    // Unlike the other lists, the cursor is shown at the end of the head line, where the query is
    // typed.
    frame.cursor_line = 0;
    frame.cursor_column = display_width(frame.lines[0]);
    return frame;
}

std::optional<FuzzySelect::Result> FuzzySelect::on_key(const Key& key) {
    if (move_cursor(key, m_cursor, m_matches.size())) return std::nullopt;
    switch (key.code) {
        // Escape answers with an empty Result. This differs from the outer none, which means the
        // prompt is still waiting.
        case KeyCode::escape: return Result{std::nullopt};
        case KeyCode::enter:
            if (!m_matches.empty()) return Result{m_matches[m_cursor]};
            break;
        case KeyCode::backspace:
            // Backspace on an empty query leaves the query as it is, but the list is still
            // re-ranked.
            pop_char(m_query);
            refilter();
            break;
        case KeyCode::character:
            utf8::append(m_query, key.ch);
            refilter();
            break;
        default: break;
    }
    return std::nullopt;
}

std::string FuzzySelect::summary(const Result& answer) const {
    // An answer left with Escape is summarised as the title alone.
    if (!answer) return titled(m_prompt);
    return titled(m_prompt) + " " + shown(m_items[*answer]);
}

// --- text -----------------------------------------------------------------

Frame Text::frame(const Area&) const {
    std::string line = m_prompt.prompt;
    // A hidden prompt never draws the typed text, so the cursor stays right after ": ".
    if (m_prompt.default_value) line += " [" + shown(*m_prompt.default_value) + "]";
    line += ": ";
    if (!m_hidden) line += shown(m_typed);
    int column = display_width(line);
    return {{line}, 0, column};
}

std::optional<std::string> Text::on_key(const Key& key) {
    switch (key.code) {
        case KeyCode::character: utf8::append(m_typed, key.ch); break;
        case KeyCode::backspace: pop_char(m_typed); break;
        // When accept_text gives none, m_typed stays empty and the prompt keeps waiting; this is
        // how it asks again.
        case KeyCode::enter: return accept_text(m_typed, m_prompt);
        default: break;
    }
    return std::nullopt;
}

std::string Text::summary(const std::string& answer) const {
    // A hidden answer is never shown in the summary, only "[hidden]".
    return m_prompt.prompt + ": " + (m_hidden ? std::string("[hidden]") : shown(answer));
}

}  // namespace widgets
}  // namespace velk::ui
