/*
 * Holds the terminal for a full-screen view: the constructor takes raw mode and enters the view,
 * draw writes only what changed since the last frame, and restore undoes both.
 */
#include "ui/fullscreen.hpp"

#include <exception>

#include "base/error.hpp"

namespace velk::ui {
namespace {

constexpr std::string_view k_enter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";

}  // namespace

FullScreen::FullScreen() {
    with_context("switching the terminal to raw mode", [&] { m_keys = std::make_unique<term::KeyReader>(true); });
    term::write(Target::out, k_enter);
    m_active = true;
}

FullScreen::~FullScreen() {
    try {
        restore();
    } catch (...) {  // the backstop: nothing more can be done for the terminal
    }
}

void FullScreen::draw(const std::function<void(tui::Buffer&)>& draw) {
    // When the size cannot be read, a default Size is used.
    term::Size size = term::size(Target::out).value_or(term::Size{});
    tui::Buffer next({0, 0, size.columns, size.rows});
    draw(next);
    // m_shown is the last frame written, so only changed cells go out; it starts
    // default-constructed.
    std::string out = tui::diff(m_shown, next);
    if (!out.empty()) term::write(Target::out, out);
    m_shown = std::move(next);
}

std::optional<KeyEvent> FullScreen::read(int wait_ms) {
    if (auto k = m_keys->read(wait_ms)) return KeyEvent{*k, KeyKind::press};
    return std::nullopt;
}

void FullScreen::restore() {
    // m_active makes the leave sequence go out once, while raw mode is restored on every call.
    if (m_active) {
        m_active = false;
        term::write(Target::out, term::k_leave_view);
    }
    m_keys->restore();
}

void run_full_screen(const std::function<void(FullScreen&)>& loop) {
    FullScreen screen;
    std::exception_ptr failure;
    try {
        loop(screen);
    } catch (...) {
        failure = std::current_exception();
    }
    screen.restore();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velk::ui
