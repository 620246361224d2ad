// The lock manifest hashes regular documents only: a FIFO or a link to a
// device in a vault copied from elsewhere fails at once, naming it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services/storage.hpp"
#include "support/bounded.hpp"
#include "support/test_support.hpp"
#include "utils/checksum.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;

TEST(StorageLock, HashesRegularDocumentsOnly) {
    test::TempDir dir;
    const stdfs::path vault = dir / "vault";
    stdfs::copy(stdfs::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures/vault", vault,
                stdfs::copy_options::recursive);
    const MachineSnapshot machine = storage::load_machine(vault);
    const stdfs::path packages = vault / "packages.json";

    // A link to a regular document is hashed through.
    const std::string content = test::read_text(packages);
    stdfs::rename(packages, dir / "packages.json");
    stdfs::create_symlink(dir / "packages.json", packages);
    EXPECT_EQ(storage::sha256_file(packages), checksum::sha256_hex(content));

    for (const char* kind : test::k_not_files) {
        SCOPED_TRACE(kind);
        test::put_not_a_file(packages, kind);
        const std::vector<std::string> refused{packages.string() + " is not a regular file"};
        test::expect_bounded_failure([&] { storage::write_lock(vault, machine); }, refused);
        test::expect_bounded_failure([&] { storage::load_packages(vault); }, refused);
    }
}

}  // namespace
}  // namespace velk
