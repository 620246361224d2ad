#include "base/ctrl_c.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "base/error.hpp"

namespace velk::ctrl_c {
namespace {

// A signal handler may not lock a mutex, so it only writes a byte into a
// pipe; a thread of ours reads it and notifies.
int g_pipe[2] = {-1, -1};

extern "C" void on_interrupt(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void relay() {
    char byte = 0;
    for (;;) {
        const auto n = ::read(g_pipe[0], &byte, 1);
        if (n == 1) {
            process().notify();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

}  // namespace

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) throw_io(errno);
        if (::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK) != 0) throw_io(errno);
        std::thread(relay).detach();
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGINT, &action, nullptr) != 0) throw_io(errno);
    });
}

}  // namespace velk::ctrl_c
