/*
 * Writes and reads the files of one snapshot folder. save_snapshot writes the five JSON documents,
 * then write_lock hashes whichever of them are present and writes the manifest last, so the lock
 * reflects the bytes on disk. The loaders call require_file before parsing, so an absent document
 * surfaces as MissingSnapshot rather than a read error.
 */
#include "services/storage.hpp"

#include <array>
#include <cerrno>
#include <cstdio>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "model/record_json.hpp"
#include "utils/checksum.hpp"
#include "utils/fs.hpp"

namespace velk::storage {
namespace stdfs = std::filesystem;
namespace {

// Order of the entries in the lock; it matches the order save_snapshot writes them in.
constexpr std::array<std::string_view, 5> k_documents = {k_machine_file, k_env_file, k_packages_file, k_vscode_file,
                                                         k_git_config_file};

stdfs::path join(const stdfs::path& folder, std::string_view name) { return folder / stdfs::path(std::string(name)); }

template <class T>
T load(const stdfs::path& folder, std::string_view name) {
    require_file(folder, name);
    return record::read_json<T>(join(folder, name));
}

bool metadata_readable(const stdfs::path& path) {
    std::error_code ec;
    auto status = stdfs::status(path, ec);
    // A path whose status cannot be read counts as absent, as does a missing one or a dangling
    // link, since status follows links; any other type, even a folder, counts as present.
    return !ec && status.type() != stdfs::file_type::not_found;
}

}  // namespace

void ensure(const stdfs::path& folder) { fs::ensure_private_dir(folder); }

VelkLock save_snapshot(const stdfs::path& folder, const MachineSnapshot& machine, const EnvironmentSnapshot& env,
                       const PackageSnapshot& packages, const VsCodeExtensionsSnapshot& vscode,
                       const GitConfigSnapshot& git_config) {
    ensure(folder);
    record::write_json(join(folder, k_machine_file), machine);
    record::write_json(join(folder, k_env_file), env);
    record::write_json(join(folder, k_packages_file), packages);
    record::write_json(join(folder, k_vscode_file), vscode);
    record::write_json(join(folder, k_git_config_file), git_config);
    // The lock is computed from the files just written, not from the in-memory documents.
    return write_lock(folder, machine);
}

VelkLock write_lock(const stdfs::path& folder, const MachineSnapshot& machine) {
    VelkLock lock;
    for (auto name : k_documents) {
        auto path = join(folder, name);
        // Documents absent from the folder are left out of the manifest rather than failing it.
        if (!metadata_readable(path)) continue;
        lock.files.push_back({std::string(name), sha256_file(path)});
    }
    lock.generated_at = time::now();
    lock.snapshot_id = machine.snapshot_id;
    lock.schema_version = 1;
    record::write_json(join(folder, k_lock_file), lock);
    return lock;
}

std::string sha256_file(const stdfs::path& path) {
    fs::ReadFile file = fs::open_regular_file(path);
    checksum::Sha256 digest;
    std::array<char, 8192> buffer;
    size_t n;
    // Reads in 8 KiB chunks, so a document is never held whole; fread returning 0 ends the loop on
    // both end of file and error, which ferror then tells apart.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        digest.update(std::string_view(buffer.data(), n));
    }
    // When the failed read left errno at 0, EIO is reported instead.
    if (std::ferror(file.get())) throw_io(errno ? errno : EIO);
    return digest.hex();
}

MachineSnapshot load_machine(const stdfs::path& folder) { return load<MachineSnapshot>(folder, k_machine_file); }
EnvironmentSnapshot load_env(const stdfs::path& folder) { return load<EnvironmentSnapshot>(folder, k_env_file); }
PackageSnapshot load_packages(const stdfs::path& folder) { return load<PackageSnapshot>(folder, k_packages_file); }
VsCodeExtensionsSnapshot load_vscode(const stdfs::path& folder) {
    return load<VsCodeExtensionsSnapshot>(folder, k_vscode_file);
}
GitConfigSnapshot load_git_config(const stdfs::path& folder) {
    return load<GitConfigSnapshot>(folder, k_git_config_file);
}
VelkLock load_lock(const stdfs::path& folder) { return load<VelkLock>(folder, k_lock_file); }

void require_file(const stdfs::path& folder, std::string_view name) {
    // The exception carries only the bare file name, not the folder.
    if (!metadata_readable(join(folder, name))) throw MissingSnapshot(std::string(name));
}

}  // namespace velk::storage
