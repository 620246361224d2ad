/*
 * Parses the template language into parts, renders those parts against a bar's state, and runs the
 * canvas that keeps every registered bar drawn as one block. A ProgressBar owns a shared Bar.
 * Constructing it adds the Bar to the canvas unless the canvas is hidden. set_message and inc
 * change the Bar's state under the canvas mutex and redraw, and stop removes it. The first added
 * bar starts a ticker thread, which advances each bar's spinner on its own interval and redraws.
 * The thread is told to quit by bumping a generation counter and is joined once the last bar
 * leaves or the canvas is destroyed.
 */
#include "ui/progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "ui/streams.hpp"
#include "ui/terminal.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

constexpr std::string_view k_spinner_frames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::string_view k_bar_filled = "█";
constexpr std::string_view k_bar_empty = "░";
constexpr int k_default_bar_width = 20;

// Pads only when a width was given and the text is narrower than it. Wider text is left whole, not
// cut.
std::string pad(std::string text, std::optional<int> width) {
    if (width) {
        int w = display_width(text);
        if (w < *width) text.append(static_cast<size_t>(*width - w), ' ');
    }
    return text;
}

// body is the text between the braces. For example, "bar:32.yellow/blue" gives key "bar", width
// 32, style yellow and alt_style blue. A body without ':' yields just a key with default width and
// styles.
TemplatePart parse_placeholder(std::string_view body) {
    TemplatePart part;
    size_t colon = body.find(':');
    part.key = std::string(body.substr(0, colon));
    if (colon == std::string_view::npos) return part;
    std::string_view text = body.substr(colon + 1);
    std::string_view alt;
    if (size_t slash = text.find('/'); slash != std::string_view::npos) {
        alt = text.substr(slash + 1);
        text = text.substr(0, slash);
    }
    size_t digits = 0;
    while (digits < text.size() && text::is_ascii_digit(text[digits])) ++digits;
    // One to four digits set the width. Five or more leave the width unset, but they are still
    // skipped by the substr below, so "msg:12345" has no width.
    if (digits > 0 && digits <= 4) {
        int width = 0;
        for (char c : text.substr(0, digits)) width = width * 10 + (c - '0');
        part.width = width;
    }
    text = text.substr(digits);
    // A style is read only after '.'. Anything else left after the digits is ignored.
    if (text.starts_with('.')) part.style = parse_style(text.substr(1));
    part.alt_style = parse_style(alt);
    return part;
}

// Negative durations show as zero. Hours do not wrap, so 3725 s renders as "01:02:05".
std::string elapsed_precise(std::chrono::steady_clock::duration elapsed) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (secs < 0) secs = 0;
    return fmt::format("{:02}:{:02}:{:02}", secs / 3600, secs / 60 % 60, secs % 60);
}

}  // namespace

// An opening '{' without a later '}' makes the rest of the text literal, so "a{b" is one literal
// part. The body runs to the first '}', so "{a{b}" has the body "a{b".
ProgressTemplate parse_template(std::string_view text) {
    ProgressTemplate parts;
    auto add_literal = [&](std::string_view s) {
        if (s.empty()) return;
        // Consecutive literal text is merged into one part. A new part starts only when the last
        // one is a placeholder. An empty "{}" has an empty key, renders as nothing, and later
        // literal text joins it.
        if (parts.empty() || !parts.back().key.empty()) parts.emplace_back();
        parts.back().literal += s;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('{', pos);
        // With no '{' left, close is npos as well, and the remainder is taken as literal.
        size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            add_literal(text.substr(pos));
            break;
        }
        add_literal(text.substr(pos, open - pos));
        parts.push_back(parse_placeholder(text.substr(open + 1, close - open - 1)));
        pos = close + 1;
    }
    return parts;
}

// Keys not named below render nothing. Literal parts are copied unstyled.
std::string render_template(const ProgressTemplate& tmpl, const ProgressState& state, bool color) {
    std::string out;
    for (const TemplatePart& part : tmpl) {
        if (part.key.empty()) {
            out += part.literal;
        } else if (part.key == "spinner") {
            // The frame is tick modulo the 10 frames, so the spinner cycles as the ticker
            // increments tick.
            out += paint_if(color, k_spinner_frames[state.tick % std::size(k_spinner_frames)], part.style);
        } else if (part.key == "msg") {
            out += paint_if(color, pad(state.msg, part.width), part.style);
        } else if (part.key == "elapsed_precise") {
            out += paint_if(color, elapsed_precise(state.elapsed), part.style);
        } else if (part.key == "pos") {
            out += paint_if(color, pad(std::to_string(state.pos), part.width), part.style);
        } else if (part.key == "len") {
            // A bar without a length shows "0".
            out += paint_if(color, pad(std::to_string(state.len.value_or(0)), part.width), part.style);
        } else if (part.key == "bar") {
            int width = part.width.value_or(k_default_bar_width);
            uint64_t len = state.len.value_or(0);
            // Nothing to do counts as done.
            double fraction = len == 0 ? 1.0 : std::min(1.0, static_cast<double>(state.pos) / static_cast<double>(len));
            // The cast truncates, so a bar is drawn full only once the fraction reaches 1.0.
            int filled = static_cast<int>(fraction * width);
            out += paint_if(color, repeat(k_bar_filled, filled), part.style);
            out += paint_if(color, repeat(k_bar_empty, width - filled), part.alt_style);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

struct ProgressCanvas::Bar {
    // A bar's template, live state and timing, shared between its ProgressBar and the canvas.
    ProgressTemplate tmpl;
    ProgressState state;
    // Set when the Bar is created. line_of measures elapsed from here at each draw.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::milliseconds interval{};
    std::chrono::steady_clock::time_point next_tick;
    // registered means the bar is in the canvas's list, so stop must remove it. done makes a
    // second stop do nothing.
    bool registered = false;
    bool done = false;
};

struct ProgressCanvas::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<Bar>> bars;
    // The number of lines the last draw left on screen. clear_locked climbs back by this count.
    int drawn_rows = 0;
    std::thread ticker;
    // A ticker runs only while this equals the value it was started with. Bumping it tells the
    // ticker to exit.
    uint64_t generation = 0;
    // The thread currently inside suspend's fn. It is atomic because it is read before the mutex
    // is taken.
    std::atomic<std::thread::id> suspended_by{};
};

ProgressCanvas::ProgressCanvas(Writer write, std::function<int()> columns, std::function<bool()> color)
    : m_write(std::move(write)),
      m_columns(std::move(columns)),
      m_color(std::move(color)),
      m_shared(std::make_unique<Shared>()) {}

ProgressCanvas::~ProgressCanvas() {
    // The ticker is taken out under the lock but joined after unlocking, because it needs the
    // mutex to wake and see the new generation.
    std::thread ticker;
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        ticker = std::move(m_shared->ticker);
    }
    m_shared->wake.notify_all();
    if (ticker.joinable()) ticker.join();
}

// A single static canvas. When standard error is not a terminal, the Writer is empty and the
// canvas is hidden. If no size can be read, columns come from a default term::Size.
ProgressCanvas& ProgressCanvas::standard_error() {
    static ProgressCanvas canvas(
        platform::is_terminal(platform::Stream::error) ? Writer([](std::string_view s) { term::write(Target::err, s); })
                                                       : Writer(),
        [] { return term::size(Target::err).value_or(term::Size{}).columns; },
        [] { return system_stream(Target::err).color(); });
    return canvas;
}

std::string ProgressCanvas::line_of(const Bar& bar) const {
    ProgressState state = bar.state;
    state.elapsed = std::chrono::steady_clock::now() - bar.start;
    // At least 1 column. The line is cut to the column count, so each bar is counted as one row in
    // drawn_rows.
    return truncate_width(render_template(bar.tmpl, state, m_color()), std::max(m_columns(), 1));
}

void ProgressCanvas::clear_locked() {
    int rows = m_shared->drawn_rows;
    if (rows == 0) return;
    std::string out = "\r";
    // The cursor sits on the block's last row, because draws end without a newline. For 3 rows
    // that means "\r", up 2, then erase to the end of the screen.
    if (rows > 1) out += fmt::format("\x1b[{}A", rows - 1);
    out += "\x1b[J";
    m_write(out);
    m_shared->drawn_rows = 0;
}

void ProgressCanvas::draw_locked() {
    clear_locked();
    std::string out;
    for (const auto& bar : m_shared->bars) {
        // Lines are joined without a trailing newline, so the cursor stays on the last bar's row,
        // where clear_locked expects it.
        if (!out.empty()) out += '\n';
        out += line_of(*bar);
    }
    if (!m_shared->bars.empty()) m_write(out);
    // The count is set even when nothing was written, so with no bars it becomes 0.
    m_shared->drawn_rows = static_cast<int>(m_shared->bars.size());
}

void ProgressCanvas::add(const std::shared_ptr<Bar>& bar) {
    std::lock_guard lock(m_shared->mutex);
    bar->registered = true;
    // The first spinner step comes one interval after registration.
    bar->next_tick = std::chrono::steady_clock::now() + bar->interval;
    m_shared->bars.push_back(bar);
    draw_locked();
    // Only one ticker exists at a time. A running one is woken so it recomputes its wait with the
    // new bar's deadline.
    if (!m_shared->ticker.joinable()) {
        uint64_t generation = ++m_shared->generation;
        // The thread captures this. The destructor and remove join it, so the canvas outlives it.
        m_shared->ticker = std::thread([this, generation] { run_ticker(generation); });
    } else {
        m_shared->wake.notify_all();
    }
}

void ProgressCanvas::remove(const std::shared_ptr<Bar>& bar, bool leave) {
    std::thread finished;
    {
        std::lock_guard lock(m_shared->mutex);
        // The last frame is rendered before clearing, with the state and elapsed time as they are
        // now.
        std::string last = leave ? line_of(*bar) : std::string();
        clear_locked();
        // With its newline, the kept frame sits above the redrawn block and is not erased by later
        // draws.
        if (leave) m_write(last + "\n");
        std::erase(m_shared->bars, bar);
        bar->registered = false;
        draw_locked();
        // Removing the last bar retires the ticker. It is joined outside the lock for the same
        // reason as in the destructor.
        if (m_shared->bars.empty()) {
            ++m_shared->generation;
            finished = std::move(m_shared->ticker);
        }
    }
    m_shared->wake.notify_all();
    if (finished.joinable()) finished.join();
}

void ProgressCanvas::update(const std::function<void()>& change) {
    std::lock_guard lock(m_shared->mutex);
    // change runs under the mutex, so its writes to a bar's state do not race the ticker's reads.
    // A hidden canvas has no bars and never draws.
    change();
    if (!m_shared->bars.empty()) draw_locked();
}

void ProgressCanvas::suspend(const std::function<void()>& fn) {
    if (hidden()) {
        fn();
        return;
    }
    // Printing from inside fn (a log record, say) must not wait for itself.
    if (m_shared->suspended_by.load() == std::this_thread::get_id()) {
        fn();
        return;
    }
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->bars.empty()) {
        fn();
        return;
    }
    // The block is cleared before fn, so printed text starts where the block was, and the redraw
    // lands below it.
    clear_locked();
    m_shared->suspended_by = std::this_thread::get_id();
    try {
        fn();
    } catch (...) {
        m_shared->suspended_by = std::thread::id();
        draw_locked();
        throw;
    }
    m_shared->suspended_by = std::thread::id();
    draw_locked();
}

void ProgressCanvas::run_ticker(uint64_t generation) {
    std::unique_lock lock(m_shared->mutex);
    while (m_shared->generation == generation) {
        if (m_shared->bars.empty()) {
            m_shared->wake.wait(lock);
            continue;
        }
        // Sleeps until the earliest due bar. A notify can end the wait early; in that case no bar
        // is due, nothing ticks and nothing is drawn.
        auto next = m_shared->bars.front()->next_tick;
        for (const auto& bar : m_shared->bars) next = std::min(next, bar->next_tick);
        m_shared->wake.wait_until(lock, next);
        // A retired ticker exits without touching the bars.
        if (m_shared->generation != generation) break;
        auto now = std::chrono::steady_clock::now();
        bool ticked = false;
        for (const auto& bar : m_shared->bars) {
            if (now < bar->next_tick) continue;
            ++bar->state.tick;
            bar->next_tick += bar->interval;
            // A bar that fell more than one interval behind is resynced rather than ticked
            // repeatedly. With interval 80, next_tick 0 and now 300, next_tick becomes 80, which
            // is not later than 300, so it is set to 380.
            if (bar->next_tick <= now) bar->next_tick = now + bar->interval;
            ticked = true;
        }
        if (ticked) draw_locked();
    }
}

// ---------------------------------------------------------------------------

ProgressBar::ProgressBar(const ProgressOptions& options, ProgressCanvas& canvas)
    : m_canvas(&canvas), m_bar(std::make_shared<ProgressCanvas::Bar>()) {
    m_bar->tmpl = parse_template(options.template_text);
    m_bar->state.len = options.length;
    m_bar->state.msg = options.message;
    // The interval is at least 1 ms, so a zero tick never gives a zero interval.
    m_bar->interval = std::max(options.tick, std::chrono::milliseconds(1));
    // On a hidden canvas the bar is never registered, and stop skips the canvas.
    if (!canvas.hidden()) canvas.add(m_bar);
}

ProgressBar::ProgressBar(ProgressBar&& other) noexcept
    : m_canvas(other.m_canvas), m_bar(std::move(other.m_bar)) {}

ProgressBar::~ProgressBar() {
    // A running bar that is destroyed keeps its last frame, like abandon.
    if (m_bar) abandon();
}

ProgressBar ProgressBar::spinner(std::string message, std::chrono::milliseconds tick) {
    // Keeps the default template, k_spinner_template, and no length.
    ProgressOptions options;
    options.message = std::move(message);
    options.tick = tick;
    return ProgressBar(options);
}

ProgressBar ProgressBar::bar(uint64_t length, std::string template_text, std::string message) {
    ProgressOptions options;
    options.template_text = std::move(template_text);
    options.length = length;
    options.message = std::move(message);
    return ProgressBar(options);
}

void ProgressBar::set_message(std::string message) {
    // The message is moved in under the canvas lock, then the block is redrawn.
    m_canvas->update([&] { m_bar->state.msg = std::move(message); });
}

void ProgressBar::inc(uint64_t delta) {
    m_canvas->update([&] { m_bar->state.pos += delta; });
}

void ProgressBar::finish_and_clear() { stop(false); }

void ProgressBar::abandon() { stop(true); }

void ProgressBar::stop(bool leave) {
    // An empty m_bar (moved from) or a bar already stopped returns at once, so finish_and_clear
    // followed by the destructor is harmless.
    if (!m_bar || m_bar->done) return;
    m_bar->done = true;
    if (m_bar->registered) m_canvas->remove(m_bar, leave);
}

}  // namespace velk::ui
