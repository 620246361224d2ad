#pragma once
// The console side of a restore, shared by `restore` and `rollback`: the
// plan and report tables, and the apply's lines, question and progress bar
// drawn through the ui layer.

#include <memory>
#include <optional>

#include "services/restore_plan.hpp"
#include "ui/progress.hpp"
#include "ui/prompt.hpp"

namespace velk::commands {

void render_restore_plan(const restore_service::RestorePlan& plan);
void render_restore_report(const restore_service::RestoreReport& report);

// Speaks for the apply on the standard streams, asking through `prompter`.
class ConsoleApplyOutput final : public restore_service::ApplyOutput {
public:
    explicit ConsoleApplyOutput(ui::Prompter& prompter) : m_prompter(prompter) {}
    void line(restore_service::Glyph glyph, const std::vector<restore_service::Span>& spans, bool to_stderr) override;
    bool confirm(const std::string& question, bool default_yes) override;
    void progress_start(std::uint64_t length) override;
    void progress_message(const std::string& message) override;
    void progress_advance() override;
    void progress_end() override;

private:
    ui::Prompter& m_prompter;
    std::optional<ui::ProgressBar> m_bar;
};

}  // namespace velk::commands
