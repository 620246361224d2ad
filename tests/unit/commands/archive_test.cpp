// `velk archive` in the test process: what a bundle or a path holds is shown
// with its control characters escaped.
#include "commands/archive.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;

class ArchiveRun : public ::testing::Test {
protected:
    std::string run(cli::ArchiveSubcommand command) {
        ui::TestStreams io;
        run_archive_command(ctx, {std::move(command)});
        EXPECT_EQ(io.out().find('\x1b'), std::string::npos) << io.out();
        return io.out();
    }

    test::TempDir home;
    CommandContext ctx{VelkConfig::defaults(), home / ".velk"};
};

TEST_F(ArchiveRun, AHostileBundleAndPathsAreShownEscaped) {
    const stdfs::path folder = home / "src\x1b[2J";
    stdfs::copy(stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault", folder);
    std::string machine = test::read_text(folder / "machine.json");
    machine.replace(machine.find("\"WORKSTATION-7\""), 15, "\"\\u001b]0;owned\\u0007WS\\t7\"");
    test::write_text(folder / "machine.json", machine);

    const stdfs::path bundle = home / "out\u009b.tar.gz";
    const std::string created = run(cli::ArchiveCreateArgs{folder, bundle});
    EXPECT_NE(created.find("  ✓  bundled " + home.path().string() + "/src\\x1b[2J → " + home.path().string() +
                           "/out\\u009b.tar.gz\n"),
              std::string::npos)
        << created;

    const std::string imported = run(cli::ArchiveImportArgs{bundle});
    EXPECT_NE(imported.find("    realm     \\x1b]0;owned\\x07WS\\x097\n"), std::string::npos) << imported;
    EXPECT_NE(imported.find("    captured  2025-03-01T09:30:00.250+00:00\n"), std::string::npos) << imported;
}

}  // namespace
}  // namespace velk::commands
