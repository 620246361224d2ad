#pragma once
// The two file operations whose calls differ between the systems: opening a
// file by a path that may hold any Unicode name, and forcing its data to disk.

#include <cstdio>
#include <filesystem>

namespace velk::fs::native {

// fopen with mode "rb" or "wb"; null with errno set on failure.
std::FILE* open(const std::filesystem::path& path, bool for_writing);

// Asks the system to write the file's data through to the disk.
void flush_to_disk(std::FILE* file);

}  // namespace velk::fs::native
