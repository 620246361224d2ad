// `velk export`: the scripts in the velk directory and the one success line.
#include "commands/export.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "services/storage.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;

// Builds a context from a default VelkConfig and the given directory, runs the export and returns
// only standard output. A throw passes straight to the caller.
std::string run_export(const stdfs::path& dir, bool force) {
    ui::TestStreams io;
    run_export_command(CommandContext{VelkConfig{}, dir}, cli::ExportArgs{force});
    return io.out();
}

// The same single success line is printed whether the scripts were written, kept or overwritten.
TEST(ExportCommand, WritesScriptsAndPrintsTheLineEvenWhenNothingIsRewritten) {
    test::TempDir dir;
    // One cargo package gives install.ps1 a command to carry. Its install text is placed in the
    // script, single-quoted, after Invoke-VelkCommand.
    PackageSnapshot packages{{{"ripgrep", "ripgrep", "14.1.0", PackageManagerKind::cargo, "cargo install ripgrep"}}};
    storage::save_snapshot(dir.path(), MachineSnapshot{}, EnvironmentSnapshot{}, packages, {}, {});
    const std::string line = "\n  ✓  scripts carved into " + dir.path().string() + "\n\n";

    EXPECT_EQ(run_export(dir.path(), false), line);
    for (const char* name : {"restore.ps1", "install.ps1", "bootstrap.ps1"}) {
        EXPECT_TRUE(stdfs::exists(dir / name)) << name;
    }
    EXPECT_NE(test::read_text(dir / "install.ps1").find("Invoke-VelkCommand 'cargo install ripgrep'\n"),
              std::string::npos);

    test::write_text(dir / "install.ps1", "kept");
    EXPECT_EQ(run_export(dir.path(), false), line);
    EXPECT_EQ(test::read_text(dir / "install.ps1"), "kept");
    EXPECT_EQ(run_export(dir.path(), true), line);
    EXPECT_NE(test::read_text(dir / "install.ps1"), "kept");
}

TEST(ExportCommand, AFolderNameWithControlsIsShownEscaped) {
    test::TempDir home;
    // The folder name ends in an ESC sequence and a newline. Both are printed as hex escapes, so
    // the newline shows as \x0a.
    const stdfs::path dir = home / "velk\x1b[2J\n";
    storage::save_snapshot(dir, MachineSnapshot{}, EnvironmentSnapshot{}, PackageSnapshot{}, {}, {});
    EXPECT_EQ(run_export(dir, false), "\n  ✓  scripts carved into " + home.path().string() + "/velk\\x1b[2J\\x0a\n\n");
}

TEST(ExportCommand, WithoutASnapshotFailsWithMissingSnapshotAndPrintsNothing) {
    test::TempDir dir;
    ui::TestStreams io;
    EXPECT_THROW(run_export_command(CommandContext{VelkConfig{}, dir.path()}, cli::ExportArgs{false}),
                 MissingSnapshot);
    EXPECT_EQ(io.out(), "");
    EXPECT_TRUE(stdfs::is_empty(dir.path()));
}

}  // namespace
}  // namespace velk::commands
