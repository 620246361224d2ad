// What `velk net` prints for a set of results: the proxy block, the table and
// the count of failures, or the JSON document alone.
#include "commands/net.hpp"

#include <gtest/gtest.h>

#include "ui/output.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using net_service::Connectivity;

// Same capture as the doctor tests: the error stream must stay empty, and standard output is
// returned.
std::string printed(const Connectivity& result, bool json, ui::StreamFacts facts = {}) {
    ui::TestStreams io(facts);
    print_net_report(result, json);
    EXPECT_EQ(io.err(), "");
    return io.out();
}

const std::string k_heading = "\n  📡  NET — Zezud watches the network\n  " + ui::horizontal_rule() + "\n";

// Four checks, listed by target, DNS, HTTP, latency and severity. They cover full success, an HTTP
// failure marked as a warning, a check with no target or latency, and an error with DNS working.
Connectivity mixed() {
    Connectivity result;
    result.checks = {{"github.com", true, true, 42, Severity::info},
                     {"slow.test", true, false, 612, Severity::warning},
                     {"", false, false, std::nullopt, Severity::error},
                     {"gone.test", true, false, std::nullopt, Severity::error}};
    return result;
}

// Status follows severity: info is OK, warning is WARN and error is ERR. A missing latency prints
// as an em dash. The failure count is 2 because only the error rows count; the warning row is left
// out even though its HTTP check failed.
TEST(NetReport, TableAndTheCountOfFailures) {
    EXPECT_EQ(printed(mixed(), false), k_heading +
                                           "┌────────────────────────────────────────┐\n"
                                           "│ Target      DNS  HTTP  Latency  Status │\n"
                                           "╞════════════════════════════════════════╡\n"
                                           "│ github.com  ✓    ✓     42 ms    OK     │\n"
                                           "│ slow.test   ✓    ✗     612 ms   WARN   │\n"
                                           "│             ✗    ✗     —        ERR    │\n"
                                           "│ gone.test   ✓    ✗     —        ERR    │\n"
                                           "└────────────────────────────────────────┘\n"
                                           "\n"
                                           "  !  2 connection(s) failed\n"
                                           "\n");
}

TEST(NetReport, ProxyBlockAndAllSuccessful) {
    Connectivity result;
    result.checks = {{"a.test", true, true, 3, Severity::info}};
    // Proxy values in the order HTTP, HTTPS, NO_PROXY. Only the ones that are set are printed,
    // with their names padded to one width before the equals sign. Values appear as given,
    // including the *** already in the data, and a rule closes the block.
    result.proxy = {"http://u:***@p:8080", std::nullopt, "localhost,.corp"};
    EXPECT_EQ(printed(result, false), k_heading +
                                          "  Proxy Configuration Detected:\n"
                                          "    HTTP_PROXY  = http://u:***@p:8080\n"
                                          "    NO_PROXY    = localhost,.corp\n"
                                          "  " + ui::horizontal_rule() + "\n"
                                          "┌────────────────────────────────────┐\n"
                                          "│ Target  DNS  HTTP  Latency  Status │\n"
                                          "╞════════════════════════════════════╡\n"
                                          "│ a.test  ✓    ✓     3 ms     OK     │\n"
                                          "└────────────────────────────────────┘\n"
                                          "\n"
                                          "  ✓  all connections successful\n"
                                          "\n");
}

// Both the check target and a proxy value carry control bytes. Neither raw byte may reach the
// output, even with colour enabled.
TEST(NetReport, ColoursAndEscapedData) {
    Connectivity result = mixed();
    result.checks[0].target = "evil\x1b[2J.test";
    result.proxy.https_proxy = "http://p\x07:1";
    const std::string out = printed(result, false, {.terminal = true, .color = true, .columns = 200});
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("evil\\x1b[2J.test"), std::string::npos) << out;
    // The heading icon is bold bright cyan and the proxy title is cyan.
    EXPECT_NE(out.find(ui::paint_if(true, "📡", ui::bold(ui::Color::bright_cyan))), std::string::npos) << out;
    EXPECT_NE(out.find(ui::paint_if(true, "Proxy Configuration Detected:", ui::fg(ui::Color::cyan))), std::string::npos);
    // Status words and DNS and HTTP marks are coloured by outcome: green for success, yellow for
    // warning and red for failure.
    for (const auto& [text, style] : std::vector<std::pair<std::string, ui::Style>>{
             {"OK", ui::fg(ui::Color::green)},
             {"WARN", ui::fg(ui::Color::yellow)},
             {"ERR", ui::fg(ui::Color::red)},
             {"✓", ui::fg(ui::Color::green)},
             {"✗", ui::fg(ui::Color::red)}}) {
        EXPECT_NE(out.find(ui::paint_if(true, text, style)), std::string::npos) << text;
    }
    // The failure summary paints its marker bold red and its count bold bright red, with plain
    // text after the count.
    EXPECT_NE(out.find(ui::paint_if(true, "!", ui::bold(ui::Color::red)) + "  " +
                       ui::paint_if(true, "2", ui::bold(ui::Color::bright_red)) + " connection(s) failed"),
              std::string::npos)
        << out;
}

// JSON mode prints exactly connectivity_json plus a newline, so the report adds nothing of its
// own. The document opens with the checks key.
TEST(NetReport, JsonIsTheDocumentAlone) {
    Connectivity result;
    result.checks = {{"a.test", true, false, 9, Severity::warning}};
    result.proxy.no_proxy = "*";
    EXPECT_EQ(printed(result, true), net_service::connectivity_json(result) + "\n");
    EXPECT_EQ(printed(result, true).substr(0, 14), "{\n  \"checks\": ");
}

}  // namespace
}  // namespace velk::commands
