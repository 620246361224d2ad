// The Linux stand-in of the runner: posix_spawn with close-on-exec pipes, so
// a child started at the same moment on another thread never inherits the
// write end of a sibling's pipe and keeps it open past the sibling's exit.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process_spawn.hpp"

extern char** environ;

namespace velk::process::detail {
namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// A pipe whose ends are close-on-exec from the start and never take the
// numbers 0 to 2: dup2 onto the same number would keep the flag set.
void make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_io(errno);
    Fd ends[2] = {Fd(fds[0]), Fd(fds[1])};
    for (auto& end : ends) {
        if (end.get() <= 2) {
            int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
            if (moved < 0) throw_io(errno);
            end.reset(moved);
        }
    }
    read_end = std::move(ends[0]);
    write_end = std::move(ends[1]);
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Reads both pipes until each reaches its end, whichever has data first.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    char buffer[65536];
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw_io(errno);
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                fds[i].fd = -1;
                --open;
            } else if (errno != EINTR && errno != EAGAIN) {
                throw_io(errno);
            }
        }
    }
}

int32_t wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw_io(errno);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Launch browser_launch(const std::string& url) {
    Launch launch;
    launch.program = platform::find_executable("xdg-open").value_or(std::filesystem::path("xdg-open"));
    launch.search = !launch.program.is_absolute();
    launch.args = {url};
    return launch;
}

std::filesystem::path command_interpreter() {
    return platform::find_executable("cmd.exe").value_or(std::filesystem::path("cmd.exe"));
}

RawOutput spawn_and_collect(const Launch& launch) {
    Fd out_read, out_write, err_read, err_write;
    make_pipe(out_read, out_write);
    make_pipe(err_read, err_write);

    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
    if (launch.closed_input) {
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }

    std::vector<std::string> words;
    words.push_back(launch.program.string());
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    if (launch.verbatim_tail) words.push_back(*launch.verbatim_tail);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = launch.search
                 ? ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ)
                 : ::posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (rc != 0) throw_io(rc);
    out_write.reset();
    err_write.reset();

    RawOutput raw;
    try {
        drain(out_read, err_read, raw.out, raw.err);
    } catch (...) {
        // Closing our ends lets a child blocked on a full pipe finish.
        out_read.reset();
        err_read.reset();
        wait_for(pid);
        throw;
    }
    raw.code = wait_for(pid);
    return raw;
}

}  // namespace velk::process::detail
