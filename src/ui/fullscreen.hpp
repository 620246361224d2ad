#pragma once
// A full-screen view's hold on the terminal: raw mode (a view cannot work
// without it), the alternate screen and a hidden cursor, and the frames drawn
// by writing only the cells that changed.

#include <functional>
#include <memory>
#include <optional>

#include "ui/keys.hpp"
#include "ui/screen.hpp"
#include "ui/terminal.hpp"

namespace velk::ui {

class FullScreen {
public:
    // Raw mode first (its failure is the caller's error, with nothing
    // drawn), then the alternate screen with the cursor hidden.
    FullScreen();
    ~FullScreen();
    FullScreen(const FullScreen&) = delete;
    FullScreen& operator=(const FullScreen&) = delete;

    // Draws a frame of the terminal's current size; `draw` fills the buffer.
    void draw(const std::function<void(tui::Buffer&)>& draw);
    // A key event within `wait_ms`, none when none came. The readers drop
    // key releases and repeats already, so what comes is a press.
    std::optional<KeyEvent> read(int wait_ms);
    // Leaves the alternate screen, shows the cursor and turns raw mode off;
    // a failure is thrown. The destructor does it quietly otherwise.
    void restore();

private:
    std::unique_ptr<term::KeyReader> m_keys;
    tui::Buffer m_shown;
    bool m_active = false;
};

// Runs a view's loop on the terminal and restores the terminal on every way
// out: a failure of the loop is rethrown after the terminal was restored, and
// a failure of restoring replaces it.
void run_full_screen(const std::function<void(FullScreen&)>& loop);

}  // namespace velk::ui
