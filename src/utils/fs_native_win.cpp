#include "utils/fs_native.hpp"

#include <io.h>

namespace velk::fs::native {

std::FILE* open(const std::filesystem::path& path, bool for_writing) {
    return _wfopen(path.c_str(), for_writing ? L"wb" : L"rb");
}

void flush_to_disk(std::FILE* file) { _commit(_fileno(file)); }

}  // namespace velk::fs::native
