#include "services/archive_api.hpp"

#include "base/library_loader_posix.hpp"

namespace velk::archive_service {

const ArchiveApi& archive_api() {
    static const ArchiveApi api = [] {
        void* library = platform::open_library({"libarchive.so.13", "libarchive.so"});
        ArchiveApi table{};
#define VELK_ARCHIVE_LOAD(name) \
    table.name = reinterpret_cast<decltype(table.name)>(platform::library_symbol(library, #name));
        VELK_ARCHIVE_FUNCTIONS(VELK_ARCHIVE_LOAD)
#undef VELK_ARCHIVE_LOAD
        return table;
    }();
    return api;
}

// The names are bytes here, as the file system takes them.
void prepare_tar_reader(archive*) {}

}  // namespace velk::archive_service
