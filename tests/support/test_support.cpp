#include "support/test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/error.hpp"

extern char** environ;

namespace velk::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

    std::vector<std::string> env_strings;
    for (auto& [k, v] : options.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("spawn failed: " + argv[0]);
    }
    if (!options.input.empty()) {
        // A child may exit without reading its input; that must not kill the test.
        auto previous = signal(SIGPIPE, SIG_IGN);
        ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
        (void)ignored;
        signal(SIGPIPE, previous);
    }
    close(in_pipe[1]);
    if (options.on_started) options.on_started(pid);

    ProcessResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    // A process the child leaves running can hold the pipes open (Wine's
    // first program starts its services that way): once the child has gone,
    // its output ends after a quiet spell instead of at end of file.
    int status = 0;
    bool exited = false;
    while (open_count > 0) {
        const int ready = poll(fds, 2, exited ? 2000 : 200);
        if (ready < 0) break;
        if (ready == 0) {
            if (exited) break;
            exited = waitpid(pid, &status, WNOHANG) == pid;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    if (!exited) waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string velk_binary() { return VELK_BINARY; }

ProcessResult run_velk(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                       std::optional<std::filesystem::path> cwd) {
    std::vector<std::string> argv{velk_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {std::move(env), std::move(cwd), ""});
}

void install_history_fixture(const std::filesystem::path& velk_dir) {
    const auto fixture = std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/history3";
    std::filesystem::create_directories(velk_dir);
    std::filesystem::copy(fixture / "history", velk_dir / "history", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(fixture / "index.json", velk_dir / ".history");
}

std::map<std::string, std::string> base_env(const std::filesystem::path& home) {
    return {{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}, {"LANG", "C.UTF-8"}};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string read_text(const std::filesystem::path& path) {
    // Read straight into a string of the file's size: the crash tests read
    // megabytes after every kill, and a string stream copies them twice.
    std::ifstream f(path, std::ios::binary);
    std::string text;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(path, ec); !ec) text.reserve(size);
    char buffer[1 << 16];
    while (f.read(buffer, sizeof buffer), f.gcount() > 0) text.append(buffer, static_cast<std::size_t>(f.gcount()));
    return text;
}

std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& env, const std::string& name) {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
}

std::string joined(const std::string& program, const std::vector<std::string>& args) {
    std::string out = program;
    for (const auto& arg : args) out += " " + arg;
    return out;
}

}  // namespace velk::test
