// One pass of the process dashboard as the view runs it, without a terminal:
// read the process table, sort, draw a 160x50 frame into a buffer. Prints the
// wall time of each of RUNS passes in microseconds, one a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "commands/ps.hpp"
#include "base/platform.hpp"

int main(int argc, char** argv) {
    using namespace velk;
    int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    platform::ProcessTable table;
    commands::ProcessDashboard dash;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        commands::refresh_dashboard(dash, process_service::list_processes(table));
        ui::tui::Buffer buf({0, 0, 160, 50});
        dash.visible_rows = commands::draw_ps(buf, dash);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%lld\n", static_cast<long long>(us.count()));
    }
}
