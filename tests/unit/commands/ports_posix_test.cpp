// ports and freeport against the fake netstat and taskkill, with the real
// process table of this machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/ports.hpp"
#include "base/platform.hpp"
#include "support/test_support.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "support/test_env.hpp"

namespace velk::commands {
namespace {

using test::FakeBin;
using test::read_text;
using test::TempDir;
using test::write_text;

// Finds this test process by its own id in the live process table and returns that name, or an
// empty string if it is absent. This gives the name that ports should print for the endpoint
// rewritten to this process's id.
std::string own_name() {
    platform::ProcessTable table;
    for (const auto& e : table.refresh()) {
        if (e.pid == platform::current_process_id()) return e.name;
    }
    return {};
}

// A recorded owner as a process id this machine cannot hold: Linux numbers
// no process past 4194304, while a busy machine soon hands out again every
// number below its own limit (32768 on many), the recorded ones among them.
std::string gone(std::uint32_t recorded) { return std::to_string(4194304 + recorded); }

// Sets up a bin directory with fake netstat and taskkill plus the system's cat and dirname. The
// fakes are pointed at the data directory through VELK_FAKE_DATA and at a log file through
// VELK_FAKE_LOG. Tests then check both the printed output and which commands were run.
struct PortsRun : ::testing::Test {
    FakeBin bin;
    TempDir data;
    TempDir logs;
    std::string pid = std::to_string(getpid());

    PortsRun() {
        bin.fake("netstat").fake("taskkill").system("cat").system("dirname");
        bin.env().set("VELK_FAKE_DATA", data.path().string());
        bin.env().set("VELK_FAKE_LOG", (logs.path() / "log").string());
        // The recording with one endpoint owned by this test, so that one
        // owner has a name from the real process table.
        std::string text = read_text(std::filesystem::path(VELK_FAKES_DIR) / "recordings" / "netstat-ano.txt");
        // The recording must contain this exact line: otherwise find returns npos and replace
        // throws out_of_range while the fixture is being built.
        std::string line = "  TCP    127.0.0.1:5432         0.0.0.0:0              LISTENING       6120";
        text.replace(text.find(line), line.size(), "  TCP    127.0.0.1:5432         0.0.0.0:0              LISTENING       " + pid);
        // Owners are matched only as the last column, by a leading space and a trailing "\r\n", so
        // port numbers in the address columns are never rewritten. Searching again from the
        // replaced spot cannot loop, because a replacement such as " 4195356\r\n" for owner 1052
        // never matches the pattern.
        for (std::uint32_t owner : {1052, 6748, 8836, 2468, 3972}) {
            const std::string from = " " + std::to_string(owner) + "\r\n";
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
                text.replace(at, from.size(), " " + gone(owner) + "\r\n");
            }
        }
        write_text(data.path() / "netstat-ano.txt", text);
    }
    // Returns "" when no fake was called, because the log file only appears once one writes to it.
    std::string log() { return std::filesystem::exists(logs.path() / "log") ? read_text(logs.path() / "log") : ""; }
};

// Right-pads s with spaces to width n and leaves longer strings as they are. For example,
// padded("4195356", 8) gives "4195356 ", which fills the 8-wide PID column.
std::string padded(std::string s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

// Owners that no longer exist are named "PID-<n>", an owner of 0 becomes "PID-0", UDP lines are
// listed too, and netstat is run exactly once.
TEST_F(PortsRun, TextListsEveryLine) {
    ui::TestStreams io;
    run_ports_command({}, {.json = false});
    std::string out = io.out();
    EXPECT_TRUE(out.starts_with("\n  ᛇ  BINDINGS — listening ports\n  " + ui::horizontal_rule() + "\n" +
                                "  PORT   PROTO      PID      PROCESS\n  " + std::string() ));
    EXPECT_NE(out.find("  135    TCP        " + padded(gone(1052), 8) + " PID-" + gone(1052) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  5432   TCP        " + padded(pid, 8) + " " + own_name() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  52350  TCP        0        PID-0\n"), std::string::npos);
    EXPECT_NE(out.find("  1900   UDP        " + padded(gone(3972), 8) + " PID-" + gone(3972) + "\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\n\n  →  free a binding with velk freeport <PORT|PID> --force\n\n")) << out;
    EXPECT_EQ(log(), "netstat -ano\n");
}

// The JSON array keeps the recording's order, with port 135 first, and uses the key order port,
// protocol, pid, process_name.
TEST_F(PortsRun, JsonKeepsOrderAndKeys) {
    ui::TestStreams io;
    run_ports_command({}, {.json = true});
    std::string out = io.out();
    EXPECT_TRUE(out.starts_with("[\n  {\n    \"port\": 135,\n    \"protocol\": \"TCP\",\n    \"pid\": " + gone(1052) +
                                ",\n    \"process_name\": \"PID-" + gone(1052) + "\"\n  },\n"))
        << out;
    EXPECT_NE(out.find("\"process_name\": \"" + own_name() + "\""), std::string::npos);
    EXPECT_TRUE(out.ends_with("  }\n]\n"));
}

// A recording with only headers and no endpoint lines gives the empty notice right after the rule.
TEST_F(PortsRun, NothingListed) {
    write_text(data.path() / "netstat-ano.txt", "\r\nActive Connections\r\n\r\n  Proto  Local Address\r\n");
    ui::TestStreams io;
    run_ports_command({}, {.json = false});
    EXPECT_TRUE(io.out().ends_with(ui::horizontal_rule() + "\n  ·  no realm holds an open binding\n\n"));
}

// If netstat cannot be started, the command fails with an exception even in JSON mode.
TEST_F(PortsRun, NetstatThatCannotStartFails) {
    bin.unstartable("netstat");
    ui::TestStreams io;
    EXPECT_THROW(run_ports_command({}, {.json = true}), std::exception);
}

// parse_target accepts a leading '+' and the whole 32-bit unsigned range, up to 4294967295. The
// failing cases are an empty string, a '-' sign, letters, a lone '+', and 4294967296, which is one
// past that range; each has its own message.
TEST(ParseTarget, Table) {
    EXPECT_EQ(parse_target("1024"), 1024u);
    EXPECT_EQ(parse_target("+8080"), 8080u);
    EXPECT_EQ(parse_target("4294967295"), 4294967295u);
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"", "cannot parse integer from empty string"}, Case{"-5", "invalid digit found in string"},
                          Case{"http", "invalid digit found in string"}, Case{"+", "invalid digit found in string"},
                          Case{"4294967296", "number too large to fit in target type"}}) {
        EXPECT_EQ(test::error_of([&] { parse_target(c.text); }), c.error) << c.text;
    }
}

// The cases put the line between process id and port at 1024/1025 and at 65535/65536. Only the
// port readings run netstat, which the log shows.
TEST_F(PortsRun, TargetsArePortsOrProcessIds) {
    struct Case {
        std::string target;
        std::string scried;
        std::string netstat_runs;
    };
    const Case cases[] = {
        {"1024", "scrying PID 1024", ""},
        {"1025", "scrying port 1025", "netstat -ano\n"},
        {"+65535", "scrying port 65535", "netstat -ano\n"},
        {"65536", "scrying PID 65536", ""},
    };
    for (const Case& c : cases) {
        // Clearing the log on every pass means each case sees only the commands it caused.
        std::filesystem::remove(logs.path() / "log");
        ui::TestStreams io;
        // Not forced: a process of that number may well run on this machine.
        run_freeport_command({}, {c.target, false});
        EXPECT_NE(io.out().find("  ᚱ  " + c.scried + "\n"), std::string::npos) << io.out();
        EXPECT_EQ(log(), c.netstat_runs) << c.target;
    }
}

// Without --force, the owner of port 5432 is described along with this process's id and name, and
// the log shows that taskkill was never called.
TEST_F(PortsRun, FreeportWithoutForceOnlyShows) {
    ui::TestStreams io;
    run_freeport_command({}, {"5432", false});
    EXPECT_EQ(io.out(), "\n  ⚒  FREEPORT — sever a binding, release the realm\n  Vedudoz is wielded with care.\n  " +
                            ui::horizontal_rule() + "\n  ᚱ  scrying port 5432\n\n  ⚠ Bound process detected\n    PID  " + pid +
                            "\n    name " + own_name() + "\n\n  → pass --force to release this binding\n\n");
    EXPECT_EQ(log(), "netstat -ano\n");
}

TEST_F(PortsRun, FreeportForceEndsTheFirstOwner) {
    ui::TestStreams io;
    // 135 is a process id: one the system gives out only while it starts,
    // and not to a process of this machine.
    run_freeport_command({}, {"135", true});
    // 135 is read as a process id, so this call runs neither netstat nor taskkill. That is why the
    // log at the end holds just one netstat run.
    EXPECT_NE(io.out().find("no process answers to PID 135"), std::string::npos);
    ui::TestStreams second;
    // With --force, taskkill /F is sent to this process's id, taken from the rewritten 5432 line.
    // The success message repeats the process id and the name.
    run_freeport_command({}, {"5432", true});  // IPv4 and IPv6 lines: the first owner
    EXPECT_NE(second.out().find("\n\n  ✓  Port freed by Vedudoz\n    PID  " + pid + "\n    name " + own_name() + "\n\n"),
              std::string::npos)
        << second.out();
    EXPECT_EQ(log(), "netstat -ano\ntaskkill /PID " + pid + " /F\n");
}

TEST_F(PortsRun, FailedTaskkillIsReportedAndSucceeds) {
    ui::TestStreams io;
    // Port 52350 resolves to owner 0, and the fake taskkill refuses it. The failure is printed as
    // "Durazer shattered" along with taskkill's message, and the command still returns normally.
    run_freeport_command({}, {"52350", true});  // only a TIME_WAIT line, owned by pid 0
    EXPECT_NE(io.out().find("\n\n  ✗  Durazer shattered — Failed to kill process 0: ERROR: The process with PID 0 could "
                            "not be terminated.\n"),
              std::string::npos)
        << io.out();
    EXPECT_NE(log().find("taskkill /PID 0 /F\n"), std::string::npos);

    ui::TestStreams unknown;
    // A port missing from the recording yields the "no realm holds port" notice.
    run_freeport_command({}, {"49999", false});
    EXPECT_NE(unknown.out().find("\n\n  ·  no realm holds port 49999\n\n"), std::string::npos);
}

}  // namespace
}  // namespace velk::commands
