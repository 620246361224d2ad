/*
 * Tests the storage service against a fixture vault. Each loader reads one document from a folder,
 * and save_snapshot writes all five documents plus velk.lock into a folder and returns the lock it
 * wrote. The tests check that written bytes match the fixture and the lock's hashes match those
 * bytes. They also check that a second save replaces files whole, that missing documents are
 * reported by name, and how the lock manifest is parsed.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "model/record_json.hpp"
#include "services/storage.hpp"
#include "support/test_support.hpp"
#include "utils/checksum.hpp"
#include "utils/fs.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

const stdfs::path k_fixture = stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault";
// Order matters: the round-trip test indexes lock.files with this array, so it must match the
// order in which save_snapshot records the files.
const char* k_documents[] = {"machine.json", "env.json", "packages.json", "vscode_extensions.json", "git_config.json"};

// Runs the loader and returns the file name carried by a MissingSnapshot. Any other exception
// propagates, and a load that succeeds yields "(loaded)", so the comparison fails with a readable
// value.
std::string missing_file_of(const std::function<void()>& load) {
    try {
        load();
    } catch (const MissingSnapshot& e) {
        return e.file();
    }
    return "(loaded)";
}

TEST(Storage, FixtureVaultRoundTripsByteForByte) {
    for (const char* name : k_documents) {
        // The fixture itself is in the writer's pretty form.
        auto bytes = fs::read_file(k_fixture / name);
        // ordered_json keeps key order, so a two-space dump plus a trailing newline must reproduce
        // the fixture exactly; otherwise the byte comparison below would fail over formatting
        // alone.
        EXPECT_EQ(nlohmann::ordered_json::parse(bytes).dump(2) + "\n", bytes) << name;
    }
    auto machine = storage::load_machine(k_fixture);
    TempDir dir;
    // The folder is named after the snapshot id, so the lock's snapshot_id can be checked against
    // the folder name below.
    auto folder = dir.path() / "history" / machine.snapshot_id.to_string();
    auto lock = storage::save_snapshot(folder, machine, storage::load_env(k_fixture), storage::load_packages(k_fixture),
                                       storage::load_vscode(k_fixture), storage::load_git_config(k_fixture));
    ASSERT_EQ(lock.files.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto written = fs::read_file(folder / k_documents[i]);
        EXPECT_EQ(written, fs::read_file(k_fixture / k_documents[i])) << k_documents[i];
        EXPECT_EQ(lock.files[i].path, k_documents[i]);
        EXPECT_EQ(lock.files[i].sha256, checksum::sha256_hex(written));
    }
    EXPECT_EQ(lock.schema_version, 1u);
    EXPECT_EQ(lock.snapshot_id.to_string(), folder.filename().string());
    EXPECT_EQ(storage::load_lock(folder), lock);
    auto lock_text = fs::read_file(folder / "velk.lock");
    EXPECT_EQ(lock_text.back(), '\n');
    // Offset 4 is just past "{\n  ", so schema_version must be the first key and generated_at the
    // second.
    EXPECT_EQ(lock_text.find("\"schema_version\": 1,\n  \"generated_at\": \""), 4u);
}

TEST(Storage, SavingAgainReplacesEveryFileWhole) {
    TempDir dir;
    auto machine = storage::load_machine(k_fixture);
    auto packages = storage::load_packages(k_fixture);
    storage::save_snapshot(dir.path(), machine, storage::load_env(k_fixture), packages, storage::load_vscode(k_fixture),
                           storage::load_git_config(k_fixture));
    packages.packages.resize(1);
    // This save has one package and empty env, vscode and git config. Each file must be rewritten
    // from these values rather than merged with the first save.
    storage::save_snapshot(dir.path(), machine, {}, packages, {}, {});
    EXPECT_EQ(storage::load_packages(dir.path()), packages);
    EXPECT_EQ(fs::read_file(dir.path() / "env.json"),
              "{\n  \"user_variables\": [],\n  \"machine_variables\": [],\n  \"path_entries\": [],\n"
              "  \"powershell_profile\": null,\n  \"terminal_settings\": null\n}\n");
    // Saving must leave no temporary ".tmp" files behind in the folder.
    for (const auto& entry : stdfs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(Storage, MissingFilesNameThemselves) {
    TempDir dir;
    // An empty existing folder and a nonexistent one must both report the missing document by
    // name.
    for (const auto& folder : {dir.path(), dir.path() / "absent"}) {
        EXPECT_EQ(missing_file_of([&] { storage::load_machine(folder); }), "machine.json");
        EXPECT_EQ(missing_file_of([&] { storage::load_env(folder); }), "env.json");
        EXPECT_EQ(missing_file_of([&] { storage::load_packages(folder); }), "packages.json");
        EXPECT_EQ(missing_file_of([&] { storage::load_vscode(folder); }), "vscode_extensions.json");
        EXPECT_EQ(missing_file_of([&] { storage::load_git_config(folder); }), "git_config.json");
        EXPECT_EQ(missing_file_of([&] { storage::load_lock(folder); }), "velk.lock");
    }
    try {
        storage::load_env(dir.path());
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "snapshot file `env.json` does not exist; run `velk snapshot` first");
    }
    // A folder in place of a document passes the check and fails at the read.
    stdfs::create_directory(dir.path() / "packages.json");
    EXPECT_THROW(storage::load_packages(dir.path()), IoError);
}

TEST(Storage, ManifestReadingRules) {
    TempDir dir;
    const std::string head = R"({"schema_version": 1, "generated_at": "2025-03-01T09:30:00Z",
        "snapshot_id": "3f2b8c1e-9d4a-4e6b-8a7c-0b1d2e3f4a5b")";
    fs::write_file(dir.path() / "velk.lock", head + "}");
    try {
        storage::load_lock(dir.path());
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("missing field `files` at line 2", 0), 0u) << e.what();
    }
    fs::write_file(dir.path() / "velk.lock",
                   head + R"(, "files": [{"path": "machine.json", "sha256": "00"}], "extra": {"a": [1]}})");
    auto lock = storage::load_lock(dir.path());
    EXPECT_EQ(lock.files.size(), 1u);
    // 4294967296 is 2^32, one past the 32-bit unsigned maximum. The files field is also absent, so
    // either could raise the Error the test expects.
    fs::write_file(dir.path() / "velk.lock", R"({"schema_version": 4294967296, "generated_at": "x"})");
    EXPECT_THROW(storage::load_lock(dir.path()), Error);
}

}  // namespace
}  // namespace velk
