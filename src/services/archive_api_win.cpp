#include "services/archive_api.hpp"

namespace velk::archive_service {

// The Windows build links the library statically.
const ArchiveApi& archive_api() {
    static const ArchiveApi api = [] {
        ArchiveApi table{};
#define VELK_ARCHIVE_DIRECT(name) table.name = &::name;
        VELK_ARCHIVE_FUNCTIONS(VELK_ARCHIVE_DIRECT)
#undef VELK_ARCHIVE_DIRECT
        return table;
    }();
    return api;
}

}  // namespace velk::archive_service
