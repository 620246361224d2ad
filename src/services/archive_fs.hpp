#pragma once
// The file operations of folder archives that the standard library cannot do:
// file identity (to stop at link cycles and skip the archive being written),
// opening without blocking on a FIFO, creating a file that replaces whatever
// stood at its path without writing through it, and setting times.
// archive_fs_posix.cpp and archive_fs_win.cpp implement it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velk::archive_fs {

enum class Kind { missing, directory, regular, symlink, other };

struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

struct Info {
    Kind kind = Kind::missing;
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since the Unix epoch
    uint32_t mode = 0;  // permission bits
    uint32_t uid = 0;
    uint32_t gid = 0;
    FileId id;
};

// Metadata of the path, following links when `follow`; a missing path gives
// Kind::missing, any other failure throws. On Windows the links are the
// reparse points that name another place (symbolic links, junctions, WSL and
// container links); any other (a OneDrive or deduplicated file, say) is the
// file or folder it presents.
Info stat(const std::filesystem::path& path, bool follow);

// What the symbolic link at the path (on Windows also a junction) holds; none
// when the path is no link or the link cannot be read.
std::optional<std::filesystem::path> read_link(const std::filesystem::path& path);

// Creates a symbolic link holding `target`; `directory` marks a link to a
// folder, which Windows makes differently.
void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, bool directory);

// Sets the modification time of the path itself (a link is not followed).
void set_mtime(const std::filesystem::path& path, int64_t mtime);

class File {
public:
    // Opens for reading, following links; never blocks, even on a FIFO.
    static File open_read(const std::filesystem::path& path);
    // Creates or truncates the file for writing.
    static File create_truncate(const std::filesystem::path& path);
    // Creates a new file for writing. A file, link or empty folder already at
    // the path is removed first: the new file never writes through a link or
    // into another name of a hard-linked file.
    static File create_new(const std::filesystem::path& path);

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    Info info() const;
    // Up to `size` bytes; 0 at the end of the file.
    size_t read(char* buffer, size_t size);
    void write(const char* data, size_t size);
    void write_at(uint64_t offset, const char* data, size_t size);
    void truncate(uint64_t size);
    void set_mtime(int64_t mtime);
    // Closes the file, reporting a failed final write.
    void close();

private:
    explicit File(intptr_t handle) : m_handle(handle) {}
    intptr_t m_handle = -1;
};

}  // namespace velk::archive_fs
