/*
 * Checks parse_netstat, which turns netstat -ano text into port bindings of protocol, process
 * name, PID and local port, in the order the lines appear, duplicates included. Names come from a
 * PID-to-name map, and a PID missing from it shows as "PID-" followed by the number. Recorded
 * outputs in English and German are read through recording, and a table of single lines fixes
 * which lines are taken.
 */
#include "integrations/port_bindings.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "base/utf8.hpp"

namespace velk::ports {
namespace {

// Reads a recording from the recordings folder under VELK_FAKES_DIR and decodes it lossily as
// UTF-8 before parsing.
std::string recording(const std::string& name) {
    return utf8::decode_lossy(test::read_text(std::filesystem::path(VELK_FAKES_DIR) / "recordings" / name));
}

TEST(ParseNetstat, EveryTcpAndUdpLineInOrder) {
    std::unordered_map<std::uint32_t, std::string> names{{1052, "svchost.exe"}, {4, "System"}, {6120, "postgres.exe"}};
    const std::vector<PortBinding> expected{
        {"TCP", "svchost.exe", 1052, 135},  {"TCP", "System", 4, 445},           {"TCP", "PID-6748", 6748, 5040},
        {"TCP", "postgres.exe", 6120, 5432}, {"TCP", "PID-8836", 8836, 52344},   {"TCP", "PID-0", 0, 52350},
        {"TCP", "PID-8836", 8836, 52361},   {"TCP", "svchost.exe", 1052, 135},  {"TCP", "postgres.exe", 6120, 5432},
        {"TCP", "System", 4, 52370},        {"UDP", "PID-2468", 2468, 5353},    {"UDP", "PID-2468", 2468, 5353},
        {"UDP", "PID-3972", 3972, 1900},
    };
    EXPECT_EQ(parse_netstat(recording("netstat-ano.txt"), names), expected);
}

TEST(ParseNetstat, LocalisedOutput) {
    const std::vector<PortBinding> expected{{"TCP", "PID-1052", 1052, 135},
                                            {"TCP", "PID-9312", 9312, 49822},
                                            {"TCP", "PID-0", 0, 49830},
                                            {"TCP", "PID-1052", 1052, 135},
                                            {"UDP", "PID-1876", 1876, 5355}};
    // An empty map names every process by its PID, and the German recording still yields the same
    // kind of rows.
    EXPECT_EQ(parse_netstat(recording("netstat-ano-de.txt"), {}), expected);
}

TEST(ParseNetstat, LinesThatDoNotFitAreSkipped) {
    struct Case {
        std::string line;
        bool taken;
    };
    const Case cases[] = {
        {"  tcp    0.0.0.0:80   0.0.0.0:0   LISTENING   7", true},  // case of the protocol ignored
        {"  TCP    0.0.0.0:80   0.0.0.0:0   7", false},             // TCP needs five fields
        {"  UDP    0.0.0.0:53   *:*   7", true},
        {"  UDP    0.0.0.0:53   7", false},
        {"  TCP    0.0.0.0:65536   0.0.0.0:0   LISTENING   7", false},  // not a 16-bit port
        {"  TCP    0.0.0.0:-1   0.0.0.0:0   LISTENING   7", false},
        {"  TCP    0.0.0.0:80   0.0.0.0:0   LISTENING   4294967296", false},
        {"  TCP    0.0.0.0:80   0.0.0.0:0   LISTENING   x7", false},
        {"  TCP    8080   0.0.0.0:0   LISTENING   7", true},  // no ":": the whole field
        {"  ICMP   0.0.0.0:80   0.0.0.0:0   LISTENING   7", false},
        {"  Proto  Local Address  Foreign Address  State  PID", false},
    };
    // Each line is parsed on its own and yields one binding or none. TCP rows need five fields and
    // UDP rows four; the port must fit 16 bits, and the PID must be digits only and fit 32 bits
    // unsigned.
    for (const Case& c : cases) EXPECT_EQ(parse_netstat(c.line, {}).size(), c.taken ? 1u : 0u) << c.line;
}

}  // namespace
}  // namespace velk::ports
