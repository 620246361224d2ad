// `velk watch` and `velk schedule` as the real binary runs them: Ctrl-C as a
// real SIGINT, and schtasks as the fake on an otherwise empty PATH.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/schedule_round.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

struct Machine {
    TempDir home;
    TempDir bin;
    TempDir vault;
    std::map<std::string, std::string> env;

    Machine() {
        env = base_env(home.path());
        env["PATH"] = bin.path().string();
    }
    std::vector<std::string> with_vault(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--velk-dir", vault.path().string()});
        return args;
    }
};

// Whether the process has a handler of its own for SIGINT.
bool catches_sigint(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    }
    return false;
}

TEST(WatchBinary, FollowEndsOnSigintWithStatusZero) {
    Machine m;
    RunOptions options{m.env, std::nullopt, ""};
    bool caught = false;
    options.on_started = [&](int pid) {
        // The handler comes after "initial state captured"; a SIGINT before it
        // would end the process the default way.
        for (int i = 0; i < 3000 && !caught; ++i) {
            caught = catches_sigint(pid);
            if (!caught) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGINT);
    };
    // An interval beyond what the clock holds: only Ctrl-C can end this.
    std::vector<std::string> argv{velk_binary()};
    for (const auto& arg : m.with_vault({"watch", "--follow", "--interval", "18446744073709551615"})) argv.push_back(arg);
    const auto r = run_process(argv, options);
    EXPECT_TRUE(caught);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  ·  sampling every 18446744073709551615s  (Ctrl-C to recall)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("  ✓  initial state captured\n\n  ✓  ravens recalled\n")) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(WatchBinary, OneShotJsonIsTheArrayAndTheRecordIsMade) {
    Machine m;
    const auto record = m.home / "ravens" / "drift.jsonl";
    const auto r = run_velk(m.with_vault({"watch", "--interval", "0", "--json", "--record", record.string()}), m.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(stdfs::exists(record));
    EXPECT_EQ(read_text(record), "");
    EXPECT_EQ(stdfs::status(record).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST(ScheduleBinary, TaskRunsTheBinaryWhereverItLies) {
    Machine m;
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "schtasks", m.bin / "schtasks");
    m.env["VELK_FAKE_LOG"] = (m.home / "log").string();
    m.env["VELK_FAKE_SCHTASKS_STATE"] = (m.home / "task").string();
    // A copy of the binary in a folder whose name has blanks.
    const auto folder = m.home / "Velk Tools";
    stdfs::create_directory(folder);
    const auto exe = folder / "velk";
    stdfs::copy_file(velk_binary(), exe);
    auto velk = [&](std::vector<std::string> args) {
        std::vector<std::string> argv{exe.string()};
        for (const auto& arg : m.with_vault(std::move(args))) argv.push_back(arg);
        return run_process(argv, {m.env, std::nullopt, ""});
    };

    const auto r = velk({"schedule", "enable", "--push"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "\n  ✓  Scheduled `velk snapshot --push` — daily at 09:00\n"
              "  ·  runs as the current user; disable with velk schedule disable\n\n");
    EXPECT_EQ(read_text(m.home / "log"), "schtasks [/Create] [/TN] [VelkSnapshot] [/TR] [\"" + exe.string() +
                                             "\" snapshot --push] [/SC] [DAILY] [/ST] [09:00] [/F]\n");
    expect_status_disable_round(velk);
}

}  // namespace
}  // namespace velk::test
