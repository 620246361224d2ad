/*
 * Fills the archive table straight from the statically linked library, and makes each new tar
 * reader take entry names as UTF-8, throwing when the library refuses that option.
 */
#include "services/archive_api.hpp"

#include "base/error.hpp"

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

void prepare_tar_reader(archive* reader) {
    if (::archive_read_set_format_option(reader, "tar", "hdrcharset", "UTF-8") != ARCHIVE_OK) {
        throw Error("the archive library cannot read UTF-8 names");
    }
}

}  // namespace velk::archive_service
