/*
 * Deletes a tree depth first with std::filesystem and never follows a link; a missing top path is
 * no error, and other errors are thrown as I/O errors.
 */
#include "services/vault_fs.hpp"

#include "base/error.hpp"

namespace velk::vault_fs {
namespace stdfs = std::filesystem;

void remove_tree(const stdfs::path& path) {
    std::error_code ec;
    // symlink_status reports a link as a link, so a link to a folder is removed at the end instead
    // of entered.
    auto status = stdfs::symlink_status(path, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return;
        throw_io(ec);
    }
    if (status.type() == stdfs::file_type::not_found) return;
    if (status.type() == stdfs::file_type::directory) {
        stdfs::directory_iterator it(path, ec);
        if (ec) throw_io(ec);
        for (; it != stdfs::directory_iterator(); it.increment(ec)) {
            if (ec) throw_io(ec);
            remove_tree(it->path());
        }
        // A failing increment ends the loop as the end iterator, so its error is caught here.
        if (ec) throw_io(ec);
    }
    // A link, a file or the now empty folder.
    stdfs::remove(path, ec);
    if (ec) throw_io(ec);
}

}  // namespace velk::vault_fs
