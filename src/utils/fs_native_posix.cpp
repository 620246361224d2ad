#include "utils/fs_native.hpp"

#include <unistd.h>

namespace velk::fs::native {

std::FILE* open(const std::filesystem::path& path, bool for_writing) {
    return std::fopen(path.c_str(), for_writing ? "wb" : "rb");
}

void flush_to_disk(std::FILE* file) { ::fsync(fileno(file)); }

}  // namespace velk::fs::native
