/*
 * Records everything a restore apply sends to its output as plain text lines, and answers its
 * confirm questions from a queue that the test fills. The recorded lines, questions and progress
 * events are public, so tests can assert on them or clear them between calls. sections_only builds
 * options with just the given sections and prompts turned off.
 */
#pragma once
// What the restore apply said, kept as plain lines ("→ text", "✗ text" …,
// standard error lines marked "[err] "), and scripted answers to its
// questions.

#include <deque>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "services/restore_plan.hpp"

namespace velk::restore_test {

using namespace restore_service;

class RecordingOutput final : public ApplyOutput {
public:
    std::vector<std::string> lines;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::vector<std::string> progress;

    void line(Glyph glyph, const std::vector<Span>& spans, bool to_stderr) override {
        // Indexed by the Glyph value, so this table has to follow the enum's order; two values
        // share "·".
        static constexpr const char* glyphs[] = {"→", "✓", "·", "·", "!", "✗"};
        std::string text = std::string(to_stderr ? "[err] " : "") + glyphs[static_cast<int>(glyph)] + " ";
        for (const auto& span : spans) text += span.text;
        lines.push_back(text);
    }
    bool confirm(const std::string& question, bool) override {
        questions.push_back(question);
        // An empty queue throws, as a missing terminal would; the default answer is ignored.
        if (answers.empty()) throw Error("not a terminal");
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Progress calls become strings in the order they come: "start N", messages, "+1" and "end".
    void progress_start(std::uint64_t length) override { progress.push_back("start " + std::to_string(length)); }
    void progress_message(const std::string& message) override { progress.push_back(message); }
    void progress_advance() override { progress.push_back("+1"); }
    void progress_end() override { progress.push_back("end"); }
};

// non_interactive is set so that no test waits for a prompt.
inline RestoreOptions sections_only(std::vector<RestoreSection> sections) {
    RestoreOptions options;
    options.sections = std::move(sections);
    options.non_interactive = true;
    return options;
}

}  // namespace velk::restore_test
