// What `velk doctor` prints for a list of findings: the table and its
// summary line, or the JSON document alone.
#include "commands/doctor.hpp"

#include <gtest/gtest.h>

#include "ui/output.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using doctor_service::Finding;

// Runs print_doctor_report while a TestStreams is in place and returns what reached standard
// output. The error stream must stay empty, so every part of the report, summary included, goes to
// standard output. The default StreamFacts is the case with no terminal and no colour, which the
// exact-text tests below rely on.
std::string printed(const std::vector<Finding>& findings, bool json, ui::StreamFacts facts = {}) {
    ui::TestStreams io(facts);
    print_doctor_report(findings, json);
    EXPECT_EQ(io.err(), "");
    return io.out();
}

// Opening block of every text report. It is built from ui::horizontal_rule() so the expectation
// follows whatever that rule returns.
const std::string k_heading = "\n  ᛟ  DOCTOR — Eir tends the realm\n  " + ui::horizontal_rule() + "\n";

// Severity::warning, info and error print as warn, info and wound, and a missing suggestion prints
// as an em dash. The summary counts warnings and errors together but not info: one warning plus
// one error gives "2 wound(s)".
TEST(DoctorReport, TableAndTheCountOfWounds) {
    const std::vector<Finding> findings = {
        {"broken-path", "PATH entry does not exist: C:\\Gone", "Remove it.", Severity::warning},
        {"duplicate-path", "PATH entry appears more than once: C:\\Go", "Keep one.", Severity::info},
        {"velk-not-executable", "Velk executable failed to run from C:\\v\\velk.exe", std::nullopt, Severity::error},
    };
    // Each column is padded to its widest entry, header included. The Message column is set by the
    // velk-not-executable text, and shorter rows get trailing spaces.
    EXPECT_EQ(printed(findings, false),
              k_heading +
                  "┌─────────────────────────────────────────────────────────────────────────────────────────────┐\n"
                  "│ Severity  Code                 Message                                           Suggestion │\n"
                  "╞═════════════════════════════════════════════════════════════════════════════════════════════╡\n"
                  "│ warn      broken-path          PATH entry does not exist: C:\\Gone                Remove it. │\n"
                  "│ info      duplicate-path       PATH entry appears more than once: C:\\Go          Keep one.  │\n"
                  "│ wound     velk-not-executable  Velk executable failed to run from C:\\v\\velk.exe  —          │\n"
                  "└─────────────────────────────────────────────────────────────────────────────────────────────┘\n"
                  "\n"
                  "  !  2 wound(s) need tending\n"
                  "\n");
}

// With only info findings the table still prints, but the summary becomes the sound-realm note
// instead of a wound count.
TEST(DoctorReport, OnlyInformationalNotes) {
    const std::vector<Finding> findings = {
        {"missing-sdk", ".NET SDK was not detected.", "Install it.", Severity::info},
    };
    // "Install it." is eleven characters against the ten of the Suggestion header, so here the
    // header gets the padding space. In the test above the header was the wider one and the cells
    // were padded instead.
    EXPECT_EQ(printed(findings, false), k_heading +
                                            "┌────────────────────────────────────────────────────────────────┐\n"
                                            "│ Severity  Code         Message                     Suggestion  │\n"
                                            "╞════════════════════════════════════════════════════════════════╡\n"
                                            "│ info      missing-sdk  .NET SDK was not detected.  Install it. │\n"
                                            "└────────────────────────────────────────────────────────────────┘\n"
                                            "\n"
                                            "  ·  only informational notes — realm is sound\n"
                                            "\n");
}

// An empty list prints no table at all: just the heading and the whole-realm line.
TEST(DoctorReport, NoFindings) {
    EXPECT_EQ(printed({}, false), k_heading + "  ✓  the realm is whole — no wounds found\n\n");
}

// The message carries a raw ESC control sequence. This test checks that data is escaped even while
// the report itself emits colour sequences.
TEST(DoctorReport, SeverityColoursAndEscapedData) {
    const std::vector<Finding> findings = {
        {"broken-path", "PATH entry does not exist: C:\\\x1b[2Jx", "Remove it.", Severity::warning},
        {"a", "b", "c", Severity::info},
        {"d", "e", "f", Severity::error},
    };
    // A terminal with colour on turns colour codes on, and 200 columns leave room for the table at
    // its natural width.
    const std::string out = printed(findings, false, {.terminal = true, .color = true, .columns = 200});
    EXPECT_NE(out.find("\\x1b[2Jx"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out;
    // Each severity label has its own colour: yellow for warn, blue for info and red for wound.
    EXPECT_NE(out.find(ui::paint_if(true, "warn", ui::fg(ui::Color::yellow))), std::string::npos) << out;
    EXPECT_NE(out.find(ui::paint_if(true, "info", ui::fg(ui::Color::blue))), std::string::npos) << out;
    EXPECT_NE(out.find(ui::paint_if(true, "wound", ui::fg(ui::Color::red))), std::string::npos) << out;
    // Only the count is painted, in bold bright yellow. The words after it are plain text.
    EXPECT_NE(out.find(ui::paint_if(true, "2", ui::bold(ui::Color::bright_yellow)) + " wound(s) need tending"),
              std::string::npos)
        << out;
}

// In JSON mode nothing but the document and one trailing newline is printed: no heading, table or
// summary.
TEST(DoctorReport, JsonIsTheDocumentAlone) {
    const std::vector<Finding> findings = {{"missing-sdk", ".NET SDK was not detected.", "Install it.", Severity::info}};
    // Keys come in the order severity, code, message, suggestion, with two-space indentation at
    // each level.
    EXPECT_EQ(printed(findings, true),
              "{\n  \"findings\": [\n    {\n      \"severity\": \"info\",\n      \"code\": \"missing-sdk\",\n"
              "      \"message\": \".NET SDK was not detected.\",\n      \"suggestion\": \"Install it.\"\n    }\n  ]\n}\n");
    // An empty list still yields the findings key, holding an empty array.
    EXPECT_EQ(printed({}, true), "{\n  \"findings\": []\n}\n");
}

}  // namespace
}  // namespace velk::commands
