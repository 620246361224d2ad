#pragma once
#include <functional>
#include <string>

#include "cli/args.hpp"
#include "commands/context.hpp"

namespace velk::commands {

// What `velk snapshot` does about the platform after sealing the snapshot.
enum class UploadDecision { upload, push_ignored, tip, nothing };

// --push and --no-push exclude each other; the platform counts as connected
// when its URL and token key are both configured.
UploadDecision decide_upload(bool push, bool no_push, bool upload_on_snapshot, bool connected);

// Runs the upload and prints its outcome: the platform's snapshot id, or the
// failure with a retry hint. A failure is reported, never passed on.
void upload_and_report(const std::function<std::string()>& push);

// `velk snapshot`: captures the machine into the vault and its history,
// prints the counts read back from the vault, then uploads when asked to.
void run_snapshot_command(CommandContext ctx, cli::SnapshotArgs args);

}  // namespace velk::commands
