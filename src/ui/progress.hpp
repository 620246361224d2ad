#pragma once
// Spinners and progress bars. One template language serves both:
//   "{spinner:.yellow}", "{msg}", "{elapsed_precise}", "{bar:32.yellow/blue}",
//   "{pos}", "{len}"
// where ":" is followed by an optional width and "." by a style (see
// parse_style); after "/" comes the style of the unfilled part of a bar.
//
// Bars draw on a canvas: the real one is standard error, and only when it is
// a terminal; anywhere else nothing at all is written, so redirected output
// and JSON documents never receive an escape. All running bars of a canvas
// form one block at the bottom of the screen, redrawn by one ticker thread;
// a bar started while another runs (a spinner inside a spinner's work) takes
// the next line. Text printed through suspend() or println() lands above the
// block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style.hpp"

namespace velk::ui {

inline constexpr std::string_view k_spinner_template = "  {spinner:.yellow} {msg}";
inline constexpr std::chrono::milliseconds k_default_tick{80};

struct TemplatePart {
    std::string literal;  // text, when key is empty
    std::string key;
    std::optional<int> width;
    Style style;
    Style alt_style;
};

using ProgressTemplate = std::vector<TemplatePart>;

ProgressTemplate parse_template(std::string_view text);

struct ProgressState {
    uint64_t pos = 0;
    std::optional<uint64_t> len;
    std::string msg;
    std::chrono::steady_clock::duration elapsed{};
    uint64_t tick = 0;
};

std::string render_template(const ProgressTemplate& tmpl, const ProgressState& state, bool color);

// Where bars draw. The real canvas is standard error; tests make their own.
class ProgressCanvas {
public:
    using Writer = std::function<void(std::string_view)>;

    // A canvas that draws through `write`; the width and the colour decision
    // are asked at each draw. A canvas without a writer is hidden.
    ProgressCanvas(Writer write, std::function<int()> columns, std::function<bool()> color);
    ~ProgressCanvas();
    ProgressCanvas(const ProgressCanvas&) = delete;
    ProgressCanvas& operator=(const ProgressCanvas&) = delete;

    // Standard error: drawn when it is a terminal, hidden otherwise.
    static ProgressCanvas& standard_error();

    bool hidden() const { return !m_write; }

    // Takes the bars off the screen, runs `fn` (which prints), puts them back.
    // `fn` may print through suspend() again, but must not start or finish a
    // bar.
    void suspend(const std::function<void()>& fn);

private:
    friend class ProgressBar;
    struct Bar;

    void add(const std::shared_ptr<Bar>& bar);
    void remove(const std::shared_ptr<Bar>& bar, bool leave);
    void update(const std::function<void()>& change);
    void run_ticker(uint64_t generation);
    void clear_locked();
    void draw_locked();
    std::string line_of(const Bar& bar) const;

    Writer m_write;
    std::function<int()> m_columns;
    std::function<bool()> m_color;
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

struct ProgressOptions {
    std::string template_text{k_spinner_template};
    std::chrono::milliseconds tick = k_default_tick;
    std::optional<uint64_t> length;  // none for a spinner
    std::string message;
};

class ProgressBar {
public:
    explicit ProgressBar(const ProgressOptions& options, ProgressCanvas& canvas = ProgressCanvas::standard_error());
    // Still running when destroyed (an error left the scope): the last frame
    // stays on the screen, as abandon() leaves it.
    ~ProgressBar();
    ProgressBar(ProgressBar&&) noexcept;
    ProgressBar& operator=(ProgressBar&&) = delete;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    static ProgressBar spinner(std::string message, std::chrono::milliseconds tick = k_default_tick);
    static ProgressBar bar(uint64_t length, std::string template_text, std::string message = {});

    void set_message(std::string message);
    void inc(uint64_t delta = 1);

    // Stops the bar and removes its line.
    void finish_and_clear();
    // Stops the bar and leaves its last frame on the screen.
    void abandon();

private:
    // A moved-from or already stopped bar is left alone.
    void stop(bool leave);

    ProgressCanvas* m_canvas = nullptr;
    std::shared_ptr<ProgressCanvas::Bar> m_bar;
};

}  // namespace velk::ui
