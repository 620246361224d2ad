#pragma once
// A program on a real terminal: a tmux server of its own (its socket in a
// temporary folder) runs a shell script in one pane; tests type at it with
// send-keys and read the screen with capture-pane. The script records
// "stty -a" before and after the program, so a test can see the terminal was
// given back as it was found.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace velk::test {

// What the terminal tests run with: a plain PATH, UTF-8 and an xterm.
inline std::map<std::string, std::string> terminal_env(const std::filesystem::path& home) {
    return {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"},
            {"TERM", "xterm-256color"}};
}

class TmuxPane {
public:
    // Generous: many of these run at once on a busy machine; a wait returns
    // as soon as the screen shows what is awaited.
    static constexpr std::chrono::milliseconds k_wait{30000};

    ~TmuxPane() { tmux({"kill-server"}); }

    // Runs `command` (a shell command line) in a fresh pane of the given size.
    // Its exit status goes to the file "status".
    void run(const std::string& command, int columns = 100, int rows = 30) {
        write_text(m_dir / "run.sh", "cd " + shell_quote(m_dir.path().string()) + "\n" + "stty -a > before\n" +
                                         command + "\n" + "echo $? > status\n" + "stty -a > after\n" +
                                         "exec sleep 600\n");
        auto r = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "t",
                       "sh " + shell_quote((m_dir / "run.sh").string())});
        if (r.status != 0) throw std::runtime_error("tmux: " + r.err);
    }

    std::string screen() { return tmux({"capture-pane", "-p", "-t", "t"}).out; }

    // Waits until the screen shows `text` (as tmux gives it: no blanks at the
    // ends of lines).
    bool shows(const std::string& text, std::chrono::milliseconds limit = k_wait) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"send-keys", "-t", "t"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }
    void type(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", text}); }

    // Waits for the program to end; its exit status, or -1 when it did not.
    int wait_status(std::chrono::milliseconds limit = k_wait) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(m_dir / "after") && std::filesystem::file_size(m_dir / "after") > 0) {
                return std::stoi(read_text(m_dir / "status"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    bool terminal_restored() { return read_text(m_dir / "before") == read_text(m_dir / "after"); }
    const TempDir& dir() const { return m_dir; }

private:
    ProcessResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-S", (m_dir / "tmux.sock").string(), "-f", "/dev/null", "-u"});
        return run_process(args, {terminal_env(m_dir.path()), std::nullopt, ""});
    }

    TempDir m_dir;
};

}  // namespace velk::test
