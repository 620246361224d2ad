// `velk update` against a loopback stand-in for GitHub's API and downloads,
// with a fake powershell that records how the worker was started.

#include "commands/update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "support/test_env.hpp"
#include "utils/checksum.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::chain_of;
using test::FakeBin;
using test::FakePlatform;
using test::TempDir;
using ::testing::ElementsAre;

// The explicit length of 13 keeps the embedded NUL byte and the bytes after it; built from the
// bare literal, the string would stop at the NUL, and the byte-for-byte comparisons of downloaded
// files would check less than they seem to.
const std::string k_new_exe("MZ\x90\0new velk", 13);

// Each test gets its own fake bin directory and environment, an empty TMPDIR, a separate folder
// for the worker's recorded arguments, and a loopback platform that serves both the release API
// and the downloads.
struct UpdateRun : ::testing::Test {
    FakeBin bin;
    TempDir temp;
    TempDir records;
    FakePlatform github;

    UpdateRun() {
        // The repository chosen here produces the request path that release() answers, and TMPDIR
        // sends the staged files into temp, where temp_files() looks for them.
        bin.env().set("VELK_RELEASE_REPO", "me/fork");
        bin.env().set("TMPDIR", temp.path().string());
        bin.env().set("WORKER_ARGS", (records / "argv").string());
        // mv is put on the fake PATH because the fake powershell script below calls it.
        bin.system("mv");
        // The fake writes one argument per line to a .tmp file and then renames it into place, so
        // the file the test polls for only appears once it is complete and is never read
        // half-written.
        bin.script("powershell", "printf '%s\\n' \"$@\" > \"$WORKER_ARGS.tmp\"; mv \"$WORKER_ARGS.tmp\" \"$WORKER_ARGS\"\n");
    }

    // Answers the latest-release request with the given tag; the asset list defaults to empty,
    // which is enough for check-only runs.
    void release(const std::string& tag, const nlohmann::json& assets = nlohmann::json::array()) {
        github.reply("GET", "/repos/me/fork/releases/latest",
                     {{200, nlohmann::json{{"tag_name", tag}, {"assets", assets}}.dump()}});
    }
    nlohmann::json asset(const std::string& name, const std::string& path) const {
        // The download URL points back at the loopback platform, so a download hits whatever reply
        // the test registered under that path.
        return {{"name", name}, {"browser_download_url", github.url() + path}};
    }
    // The flag is the check-only switch: the check tests pass true and expect nothing staged,
    // while the download tests pass false.
    std::string run(bool check) {
        ui::TestStreams io;
        update_flow({check}, github.url());
        return io.out();
    }
    static std::string heading() {
        std::string rule;
        // Each rule character is three bytes in UTF-8, so 54 of them make 162 bytes.
        for (int i = 0; i < 54; ++i) rule += "─";
        return "\n  ᛗ  UPDATE — renew Vedudoz\n  " + rule + "\n";
    }
    std::vector<stdfs::path> temp_files() const {
        std::vector<stdfs::path> files;
        for (const auto& entry : stdfs::directory_iterator(temp.path())) files.push_back(entry.path());
        // directory_iterator yields entries in no guaranteed order, so the list is sorted to make
        // two runs comparable.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The running version is 0.13.1. Only a greater tag is offered: v0.12.9 and v0.13.1-rc1 count as
// current. A tag that differs from the plain version text adds the "latest release tag" note. A
// lower-case v is dropped from the offered version, but V0.14.0 is shown as written.
TEST_F(UpdateRun, CheckOnlyOutcomes) {
    struct Case {
        std::string tag;
        std::string lines;
    };
    for (const Case& c : std::vector<Case>{
             {"v0.13.1", "  ✓  Vedudoz is whole — Velk runs 0.13.1\n    ·  latest release tag: v0.13.1\n"},
             {"0.13.1", "  ✓  Vedudoz is whole — Velk runs 0.13.1\n"},
             {"v0.13.1-rc1", "  ✓  Vedudoz is whole — Velk runs 0.13.1\n    ·  latest release tag: v0.13.1-rc1\n"},
             {"v0.12.9", "  ✓  Vedudoz is whole — Velk runs 0.13.1\n    ·  latest release tag: v0.12.9\n"},
             {"v0.14.0-beta.1",
              "  !  new rune available: 0.13.1 → 0.14.0-beta.1\n    →  run velk update to renew the hammer\n"},
             {"V0.14.0", "  !  new rune available: 0.13.1 → V0.14.0\n    →  run velk update to renew the hammer\n"},
         }) {
        release(c.tag);
        // Streaming the tag names the failing case.
        EXPECT_EQ(run(true), heading() + c.lines + "\n") << c.tag;
    }
    const auto requests = github.requests();
    // That is one request per case: checking never downloads anything, and no request carries an
    // authorization header.
    EXPECT_EQ(requests.size(), 6u);
    for (const auto& r : requests) EXPECT_EQ(r.headers.count("authorization"), 0u);
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(UpdateRun, StagesTheCheckedDownloadAndStartsTheWorker) {
    release("v1.0.0", {asset("velk.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")});
    // The exe asset answers with a 302 to another path, so the update has to follow redirects to
    // reach the bytes.
    github.reply("GET", "/dl/exe", {{302, "", {{"Location", github.url() + "/cdn/velk.exe"}}}});
    github.reply("GET", "/cdn/velk.exe", {{200, k_new_exe}});
    // The checksum file has the "hash  filename" form, so only its leading field can be compared
    // with the digest.
    github.reply("GET", "/dl/sum", {{200, checksum::sha256_hex(k_new_exe) + "  velk.exe\n"}});

    EXPECT_EQ(run(false), heading() +
                              "  ✓  rune staged: 0.13.1 → 1.0.0\n"
                              "    →  restart your terminal to wield the renewed hammer\n\n");

    const auto argv_file = records / "argv";
    // The worker is started and not waited on, so the test polls for up to 500 × 10 ms = 5 s until
    // the fake powershell has written its record.
    for (int i = 0; i < 500 && !stdfs::exists(argv_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(stdfs::exists(argv_file));
    const auto files = temp_files();
    ASSERT_EQ(files.size(), 2u);
    // The trailing hyphen in the prefix tells the two apart: "velk-updater-" does not start with
    // "velk-update-".
    const stdfs::path exe = files[0].filename().string().starts_with("velk-update-") ? files[0] : files[1];
    const stdfs::path script = exe == files[0] ? files[1] : files[0];
    // 36 characters of lowercase hex and hyphens is the length of a canonical UUID string.
    EXPECT_THAT(exe.filename().string(), ::testing::MatchesRegex("velk-update-[0-9a-f-]{36}\\.exe"));
    EXPECT_THAT(script.filename().string(), ::testing::MatchesRegex("velk-updater-[0-9a-f-]{36}\\.ps1"));
    EXPECT_EQ(test::read_text(exe), k_new_exe);
    EXPECT_EQ(test::read_text(script), std::string(update_service::k_worker_script));

    // The target is the running test binary itself, and the backup is that path with its extension
    // replaced by old.exe.
    const auto self = stdfs::read_symlink("/proc/self/exe");
    auto backup = self;
    backup.replace_extension("old.exe");
    // CurrentPid is this process's id; the worker script waits for that process to exit before it
    // swaps any files.
    EXPECT_EQ(test::read_text(argv_file),
              "-NoProfile\n-ExecutionPolicy\nBypass\n-File\n" + script.string() + "\n-CurrentPid\n" +
                  std::to_string(::getpid()) + "\n-SourcePath\n" + exe.string() + "\n-TargetPath\n" + self.string() +
                  "\n-BackupPath\n" + backup.string() + "\n");
    // The fake worker never moves the staged files, so the test removes them itself.
    stdfs::remove(exe);
    stdfs::remove(script);
}

TEST_F(UpdateRun, NothingIsWrittenUnlessTheDownloadChecksOut) {
    struct Case {
        nlohmann::json assets;
        std::string sum;
        int exe_status;
        std::string message;
    };
    const std::string good = checksum::sha256_hex(k_new_exe);
    std::string upper = good;
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Cases: asset names are matched case-sensitively, a missing checksum asset, a wrong
    // 64-character hash, an empty checksum file, a 404 download, and a plain-http URL that is
    // refused before any request is made.
    for (const Case& c : std::vector<Case>{
             {{asset("VELK.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")}, good, 200,
              "latest release does not contain velk.exe asset"},
             {{asset("velk.exe", "/dl/exe")}, good, 200, "latest release does not contain velk.exe.sha256 asset"},
             {{asset("velk.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")}, std::string(64, '0'), 200,
              "downloaded velk.exe does not match velk.exe.sha256"},
             {{asset("velk.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")}, "", 200,
              "downloaded velk.exe does not match velk.exe.sha256"},
             {{asset("velk.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")}, good, 404,
              "velk.exe download failed with 404 Not Found"},
             {{{{"name", "velk.exe"}, {"browser_download_url", "http://192.0.2.1/velk.exe"}},
               asset("velk.exe.sha256", "/dl/sum")},
              good, 200, "refusing to download from http://192.0.2.1/velk.exe: only https is allowed"},
         }) {
        release("v2.0.0", c.assets);
        // Both replies are registered again on each pass because the status and the checksum body
        // change from case to case.
        github.reply("GET", "/dl/exe", {{c.exe_status, k_new_exe}});
        github.reply("GET", "/dl/sum", {{200, c.sum}});
        // ElementsAre requires the error chain to hold exactly this one message, with no wrapping
        // context.
        EXPECT_THAT(chain_of([&] { run(false); }), ElementsAre(c.message));
        // In every failure case the check happens before anything is staged in TMPDIR.
        EXPECT_TRUE(temp_files().empty()) << c.message;
    }
    // An upper-case checksum is the same checksum.
    release("v2.0.0", {asset("velk.exe", "/dl/exe"), asset("velk.exe.sha256", "/dl/sum")});
    github.reply("GET", "/dl/exe", {{200, k_new_exe}});
    github.reply("GET", "/dl/sum", {{200, upper}});
    run(false);
    // Two files means the executable and the worker script were both staged.
    EXPECT_EQ(temp_files().size(), 2u);
}

// The script bytes are pinned here. The POSIX run compares the staged script file with this same
// constant. The script polls every 250 ms until the old process is gone, clears any stale backup,
// moves the target aside and moves the source in. If that move fails it restores the backup and
// rethrows. Finally it deletes the backup and the script itself.
TEST(UpdateWorker, TheScriptBytes) {
    EXPECT_EQ(update_service::k_worker_script,
              "param([int]$CurrentPid, [string]$SourcePath, [string]$TargetPath, [string]$BackupPath)\n"
              "$ErrorActionPreference = 'Stop'\n"
              "while (Get-Process -Id $CurrentPid -ErrorAction SilentlyContinue) { Start-Sleep -Milliseconds 250 }\n"
              "if (Test-Path -LiteralPath $BackupPath) { Remove-Item -LiteralPath $BackupPath -Force }\n"
              "if (Test-Path -LiteralPath $TargetPath) { Move-Item -LiteralPath $TargetPath -Destination $BackupPath "
              "-Force }\n"
              "try { Move-Item -LiteralPath $SourcePath -Destination $TargetPath -Force } catch { if (Test-Path "
              "-LiteralPath $BackupPath) { Move-Item -LiteralPath $BackupPath -Destination $TargetPath -Force }; "
              "throw }\n"
              "if (Test-Path -LiteralPath $BackupPath) { Remove-Item -LiteralPath $BackupPath -Force }\n"
              "Remove-Item -LiteralPath $MyInvocation.MyCommand.Path -Force\n");
}

}  // namespace
}  // namespace velk::commands
