// Folder archives.
//
// Creation walks the folder depth-first and writes tar entries with libarchive
// into memory chunks; a second thread deflates the chunks with zlib (whose
// gzip header we set byte for byte) and writes the file. Extraction runs the
// other way round: a thread inflates the file into chunks, libarchive parses
// tar from them, and this file writes every entry itself. libarchive's own
// disk writer is not used because its safety flags refuse entries that are to
// be stripped or skipped here, and it still creates links pointing outside.
//
// Extraction safety: entry names are reduced to plain relative components
// (root, drive and UNC prefixes and "." dropped, "\" taken as a separator on
// every system, names with ".." or ":" components skipped). Parent folders are
// checked once and cached; a parent that is a link is resolved component by
// component, and one that leads outside fails the unpacking. Link entries are
// created only when their target resolves inside, and are checked again at
// the end, since later entries can change what a target resolves to. A link
// entry that is not created still counts as a link: an entry below it fails
// the unpacking too, instead of landing in a folder made in its place.

#include "services/archive_service.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "services/archive_api.hpp"
#include "services/archive_fs.hpp"
#include "utils/fs.hpp"

namespace velk::archive_service {
namespace stdfs = std::filesystem;
namespace {

const ArchiveApi& lib() { return archive_api(); }

constexpr size_t k_chunk_size = 256 * 1024;
constexpr size_t k_pipe_depth = 16;
constexpr int k_max_link_hops = 40;

// Thrown into a producer whose consumer has stopped on its own error.
struct PipeStopped {};

// A bounded queue of byte chunks between two threads. Either side may fail;
// the other side then sees the failure at its next push or pop.
class ChunkPipe {
public:
    std::vector<char> empty_chunk() {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty()) return {};
        std::vector<char> chunk = std::move(m_spare.back());
        m_spare.pop_back();
        chunk.clear();
        return chunk;
    }

    void push(std::vector<char>&& chunk) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_full.size() < k_pipe_depth || m_failed; });
        if (m_failed) throw PipeStopped{};
        m_full.push_back(std::move(chunk));
        m_cv.notify_all();
    }

    // The next chunk; false once the producer has closed the pipe.
    bool pop(std::vector<char>& out) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_full.empty() || m_closed || m_failed; });
        if (m_failed) {
            if (m_error) std::rethrow_exception(m_error);
            throw PipeStopped{};
        }
        if (m_full.empty()) return false;
        if (!out.empty() || out.capacity() > 0) m_spare.push_back(std::move(out));
        out = std::move(m_full.front());
        m_full.pop_front();
        m_cv.notify_all();
        return true;
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_cv.notify_all();
    }

    void fail(std::exception_ptr error) {
        std::lock_guard lock(m_mutex);
        if (!m_failed) m_error = std::move(error);
        m_failed = true;
        m_cv.notify_all();
    }

    std::exception_ptr error() {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<char>> m_full;
    std::vector<std::vector<char>> m_spare;
    bool m_closed = false;
    bool m_failed = false;
    std::exception_ptr m_error;
};

// Runs `body` on a thread that reports its failure through the pipe.
class Worker {
public:
    template <class F>
    Worker(ChunkPipe& pipe, F body)
        : m_pipe(pipe), m_thread([this, body = std::move(body)]() mutable {
              try {
                  body();
              } catch (const PipeStopped&) {
              } catch (...) {
                  m_pipe.fail(std::current_exception());
              }
          }) {}

    ~Worker() {
        if (m_thread.joinable()) {
            m_pipe.fail(nullptr);
            m_thread.join();
        }
    }

    void join() { m_thread.join(); }

private:
    ChunkPipe& m_pipe;
    std::thread m_thread;
};

// ---------------------------------------------------------------- gzip

[[noreturn]] void throw_zlib(const z_stream& stream, const char* fallback) {
    throw Error(stream.msg ? stream.msg : fallback);
}

// Deflates the pipe's chunks into the file: the header carries no name, no
// comment, time 0 and operating system 255, at level 6.
void deflate_into(ChunkPipe& pipe, archive_fs::File& file) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw_zlib(stream, "cannot start gzip stream");
    }
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    gz_header header{};
    header.os = 255;
    if (deflateSetHeader(&stream, &header) != Z_OK) throw_zlib(stream, "cannot set gzip header");

    std::vector<char> out(k_chunk_size);
    auto run = [&](int flush) {
        int rc;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) throw_zlib(stream, "gzip stream error");
            size_t produced = out.size() - stream.avail_out;
            if (produced > 0) file.write(out.data(), produced);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    std::vector<char> chunk;
    while (pipe.pop(chunk)) {
        stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_in = static_cast<uInt>(chunk.size());
        run(Z_NO_FLUSH);
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    run(Z_FINISH);
}

// Inflates the file into the pipe. Concatenated gzip members are read as one
// stream; anything else after the last member is ignored, as tar has ended.
void inflate_from(archive_fs::File& file, ChunkPipe& pipe) {
    std::vector<char> in(k_chunk_size);
    size_t have = 0;
    while (have < 2) {
        size_t n = file.read(in.data() + have, in.size() - have);
        if (n == 0) break;
        have += n;
    }
    if (have < 2 || static_cast<unsigned char>(in[0]) != 0x1f || static_cast<unsigned char>(in[1]) != 0x8b) {
        throw Error("invalid gzip header");
    }

    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw_zlib(stream, "cannot start gzip stream");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(have);

    std::vector<char> out = pipe.empty_chunk();
    out.resize(k_chunk_size);
    size_t filled = 0;
    bool input_done = false;
    auto refill = [&] {
        if (stream.avail_in > 0 || input_done) return;
        size_t n = file.read(in.data(), in.size());
        input_done = n == 0;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(n);
    };
    while (true) {
        refill();
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
        stream.avail_out = static_cast<uInt>(out.size() - filled);
        int rc = inflate(&stream, Z_NO_FLUSH);
        filled = out.size() - stream.avail_out;
        if (filled == out.size()) {
            pipe.push(std::move(out));
            out = pipe.empty_chunk();
            out.resize(k_chunk_size);
            filled = 0;
        }
        if (rc == Z_STREAM_END) {
            refill();
            if (stream.avail_in == 0 || stream.next_in[0] != 0x1f) break;
            if (inflateReset(&stream) != Z_OK) throw_zlib(stream, "gzip stream error");
            continue;
        }
        if (rc == Z_BUF_ERROR && stream.avail_in == 0 && input_done) throw Error("unexpected end of file");
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw_zlib(stream, "corrupt deflate stream");
    }
    if (filled > 0) {
        out.resize(filled);
        pipe.push(std::move(out));
    }
    pipe.close();
}

// ---------------------------------------------------------------- creation

struct ArchiveWriteDeleter {
    void operator()(archive* a) const { lib().archive_write_free(a); }
};
struct ArchiveReadDeleter {
    void operator()(archive* a) const { lib().archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { lib().archive_entry_free(e); }
};

[[noreturn]] void throw_archive(archive* a, const char* fallback) {
    const char* message = lib().archive_error_string(a);
    throw Error(message ? message : fallback);
}

class TarWriter {
public:
    explicit TarWriter(archive_fs::File& file)
        : m_file(file), m_archive(lib().archive_write_new()), m_entry(lib().archive_entry_new()),
          m_worker(m_pipe, [this] { deflate_into(m_pipe, m_file); }) {
        if (!m_archive || !m_entry) throw std::bad_alloc();
        m_chunk.reserve(k_chunk_size);
        check(lib().archive_write_set_format_gnutar(m_archive.get()));
        check(lib().archive_write_open(m_archive.get(), this, nullptr, &TarWriter::on_write, nullptr));
    }

    void add_header(const std::string& name, const archive_fs::Info& info, bool directory) {
        archive_entry* e = m_entry.get();
        lib().archive_entry_clear(e);
        lib().archive_entry_copy_pathname(e, name.c_str());
        lib().archive_entry_set_filetype(e, directory ? AE_IFDIR : AE_IFREG);
        lib().archive_entry_set_perm(e, info.mode & 07777);
        lib().archive_entry_set_uid(e, info.uid);
        lib().archive_entry_set_gid(e, info.gid);
        lib().archive_entry_set_size(e, directory ? 0 : static_cast<la_int64_t>(info.size));
        lib().archive_entry_set_mtime(e, info.mtime, 0);
        check(lib().archive_write_header(m_archive.get(), e));
    }

    void add_data(const char* data, size_t size) {
        if (lib().archive_write_data(m_archive.get(), data, size) < 0) fail();
    }

    void finish_entry() { check(lib().archive_write_finish_entry(m_archive.get())); }

    // Writes the end-of-archive blocks and the gzip trailer.
    void finish() {
        check(lib().archive_write_close(m_archive.get()));
        if (!m_chunk.empty()) m_pipe.push(std::move(m_chunk));
        m_pipe.close();
        m_worker.join();
        if (auto error = m_pipe.error()) std::rethrow_exception(error);
    }

private:
    static la_ssize_t on_write(archive* a, void* self_ptr, const void* data, size_t size) {
        auto* self = static_cast<TarWriter*>(self_ptr);
        try {
            const char* bytes = static_cast<const char*>(data);
            size_t left = size;
            while (left > 0) {
                size_t take = std::min(left, k_chunk_size - self->m_chunk.size());
                self->m_chunk.insert(self->m_chunk.end(), bytes, bytes + take);
                bytes += take;
                left -= take;
                if (self->m_chunk.size() == k_chunk_size) {
                    self->m_pipe.push(std::move(self->m_chunk));
                    self->m_chunk = self->m_pipe.empty_chunk();
                    self->m_chunk.reserve(k_chunk_size);
                }
            }
            return static_cast<la_ssize_t>(size);
        } catch (...) {
            lib().archive_set_error(a, EIO, "gzip writer stopped");
            return -1;
        }
    }

    void check(int rc) {
        if (rc < ARCHIVE_WARN) fail();
    }

    [[noreturn]] void fail() {
        // A failure of the deflating thread (a full disk) is the real cause.
        if (auto error = m_pipe.error()) std::rethrow_exception(error);
        throw_archive(m_archive.get(), "tar writer failed");
    }

    archive_fs::File& m_file;
    ChunkPipe m_pipe;
    std::vector<char> m_chunk;
    std::unique_ptr<archive, ArchiveWriteDeleter> m_archive;
    std::unique_ptr<archive_entry, EntryDeleter> m_entry;
    Worker m_worker;
};

struct Walk {
    TarWriter& tar;
    archive_fs::FileId archive_id;
    std::vector<archive_fs::FileId> ancestors;
    std::vector<char> buffer = std::vector<char>(k_chunk_size);
};

void add_file(Walk& walk, const stdfs::path& path, const std::string& name) {
    archive_fs::File file = archive_fs::File::open_read(path);
    archive_fs::Info info = file.info();
    // Something other than a file may have taken the name since the listing.
    if (info.kind != archive_fs::Kind::regular || info.id == walk.archive_id) return;
    walk.tar.add_header(name, info, false);
    uint64_t left = info.size;
    while (left > 0) {
        size_t n = file.read(walk.buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, walk.buffer.size())));
        if (n == 0) break;  // the file shrank: the tar writer pads the entry
        walk.tar.add_data(walk.buffer.data(), n);
        left -= n;
    }
    walk.tar.finish_entry();
}

void add_folder(Walk& walk, const stdfs::path& dir, const std::string& prefix) {
    for (const stdfs::directory_entry& child : stdfs::directory_iterator(dir)) {
        const stdfs::path& path = child.path();
        std::string name = prefix + platform::to_utf8(path.filename());
        archive_fs::Info info = archive_fs::stat(path, true);
        switch (info.kind) {
            case archive_fs::Kind::missing:
                throw_io(ENOENT);  // a dangling link
            case archive_fs::Kind::directory: {
                walk.tar.add_header(name, info, true);
                walk.tar.finish_entry();
                bool cycle = std::find(walk.ancestors.begin(), walk.ancestors.end(), info.id) != walk.ancestors.end();
                if (cycle) break;
                walk.ancestors.push_back(info.id);
                add_folder(walk, path, name + "/");
                walk.ancestors.pop_back();
                break;
            }
            case archive_fs::Kind::regular:
                if (info.id != walk.archive_id) add_file(walk, path, name);
                break;
            case archive_fs::Kind::symlink:
            case archive_fs::Kind::other:
                break;  // FIFOs, sockets and devices are never opened
        }
    }
}

// Whether the path, links followed, is of that kind; unreadable counts as not.
bool is_kind(const stdfs::path& path, archive_fs::Kind kind) {
    try {
        return archive_fs::stat(path, true).kind == kind;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- extraction

struct EntryName {
    std::vector<std::string> components;
    bool rooted = false;  // a root, drive or UNC prefix was dropped
};

bool is_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' && text::is_ascii_letter(text[0]);
}

std::vector<std::string_view> split_components(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > start) parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The entry's place below the destination as plain components; none when the
// entry is to be skipped. Both separators and every Windows prefix form count
// on every system, so an archive unpacks to the same tree everywhere.
std::optional<EntryName> entry_name(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string_view rest = name;
    EntryName out;
    if (rest.substr(0, 2) == "//") {
        // \\?\C:\…, \\?\UNC\server\share\…, \\.\device\…, \\server\share\…
        out.rooted = true;
        auto parts = split_components(rest);
        bool verbatim_unc = parts.size() > 1 && (parts[0] == "?" || parts[0] == ".") && parts[1] == "UNC";
        size_t drop = verbatim_unc ? 4 : 2;
        size_t skipped = 0, at = 0;
        while (at < rest.size() && skipped < drop) {
            while (at < rest.size() && rest[at] == '/') ++at;
            while (at < rest.size() && rest[at] != '/') ++at;
            ++skipped;
        }
        rest.remove_prefix(at);
    } else if (is_drive(rest)) {
        out.rooted = true;
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest[0] == '/') out.rooted = true;
    for (std::string_view part : split_components(rest)) {
        if (part == ".") continue;
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        out.components.emplace_back(part);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

// Where the path really leads: every existing link on the way is followed,
// missing components are taken as written. Too many links lead nowhere.
std::optional<stdfs::path> resolve(const stdfs::path& path) {
    std::vector<stdfs::path> todo;
    for (const stdfs::path& part : path.relative_path()) todo.push_back(part);
    std::reverse(todo.begin(), todo.end());
    stdfs::path at = path.root_path();
    int hops = 0;
    while (!todo.empty()) {
        stdfs::path part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        stdfs::path next = at / part;
        // The platform layer sees junctions too, which the standard library takes for folders.
        archive_fs::Kind kind;
        try {
            kind = archive_fs::stat(next, false).kind;
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (kind != archive_fs::Kind::symlink) {
            at = std::move(next);
            continue;
        }
        if (++hops > k_max_link_hops) return std::nullopt;
        std::optional<stdfs::path> link = archive_fs::read_link(next);
        if (!link) return std::nullopt;
        const stdfs::path& target = *link;
        const stdfs::path relative = target.relative_path();
        std::vector<stdfs::path> parts(relative.begin(), relative.end());
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
        if (target.has_root_path()) at = target.root_path();
    }
    return at;
}

std::string text_of(const char* utf8, const char* raw) {
    if (utf8) return utf8;
    return raw ? raw : "";
}

class Extractor {
public:
    Extractor(stdfs::path root, std::optional<std::string> only_below)
        : m_root(std::move(root)), m_only_below(std::move(only_below)) {}

    void entry(archive* a, archive_entry* e) {
        auto name = entry_name(text_of(lib().archive_entry_pathname_utf8(e), lib().archive_entry_pathname(e)));
        if (!name || !kept(*name) || name->components.empty()) return;  // skipped, or the destination itself
        const auto& parts = name->components;
        const char* hardlink = lib().archive_entry_hardlink(e);
        if (hardlink) {
            hard_link(parts, text_of(lib().archive_entry_hardlink_utf8(e), hardlink));
            return;
        }
        switch (lib().archive_entry_filetype(e)) {
            case AE_IFDIR: directory(parts, lib().archive_entry_mtime(e)); break;
            case AE_IFLNK:
                symlink(parts, text_of(lib().archive_entry_symlink_utf8(e), lib().archive_entry_symlink(e)),
                        lib().archive_entry_mtime(e));
                break;
            case AE_IFREG: file(a, e, parts); break;
            default: break;  // devices, FIFOs and sockets are never created
        }
    }

    // Re-checks the links made, then restores folder times (children changed them).
    void finish() {
        for (const stdfs::path& link : m_links) {
            if (archive_fs::stat(link, false).kind != archive_fs::Kind::symlink) continue;
            auto target = resolve(link);
            if (!target || !inside(*target)) stdfs::remove(link);
        }
        for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it) {
            if (!m_links.empty()) {
                auto parent = resolve(it->first.parent_path());
                if (!parent || !inside(*parent)) continue;
            }
            if (archive_fs::stat(it->first, false).kind != archive_fs::Kind::directory) continue;
            archive_fs::set_mtime(it->first, it->second);
        }
    }

private:
    // Whether the entry is unpacked at all; below `only_below`, its name
    // loses that first folder.
    bool kept(EntryName& name) const {
        if (!m_only_below) return true;
        auto& parts = name.components;
        if (parts.empty() || parts.front() != *m_only_below) return false;
        parts.erase(parts.begin());
        return true;
    }

    stdfs::path path_of(const std::vector<std::string>& parts, size_t count) const {
        return m_root / platform::from_utf8(join(parts, count));
    }

    bool inside(const stdfs::path& path) const {
        auto [root_end, path_end] = std::mismatch(m_root.begin(), m_root.end(), path.begin(), path.end());
        return root_end == m_root.end();
    }

    // Whether one of the first `count` components of the name is a link entry
    // that was skipped for leading outside.
    bool through_skipped_link(const std::vector<std::string>& parts, size_t count) const {
        if (m_skipped_links.empty()) return false;
        for (size_t i = 1; i <= count; ++i) {
            if (m_skipped_links.count(join(parts, i))) return true;
        }
        return false;
    }

    // Makes every parent folder of the entry exist, failing when one is a link
    // that leads outside the destination, or was one in the archive.
    void parents(const std::vector<std::string>& parts) {
        size_t count = parts.size() - 1;
        if (count == 0 || m_checked.count(join(parts, count))) return;
        for (size_t i = 1; i <= count; ++i) {
            std::string rel = join(parts, i);
            if (m_skipped_links.count(rel)) throw Error(fmt::format("{} leads outside the destination", rel));
            if (m_checked.count(rel)) continue;
            stdfs::path path = path_of(parts, i);
            archive_fs::Info info = archive_fs::stat(path, false);
            if (info.kind == archive_fs::Kind::missing) {
                stdfs::create_directory(path);
            } else if (info.kind == archive_fs::Kind::symlink) {
                auto target = resolve(path);
                if (!target || !inside(*target)) {
                    throw Error(fmt::format("{} leads outside the destination", join(parts, i)));
                }
                if (archive_fs::stat(path, true).kind != archive_fs::Kind::directory) throw_io(ENOTDIR);
            } else if (info.kind != archive_fs::Kind::directory) {
                throw_io(ENOTDIR);
            }
            m_checked.insert(std::move(rel));
        }
    }

    // Clears the way for a new entry at the path: a link is removed, never followed.
    void remove_existing(const stdfs::path& path) {
        archive_fs::Info info = archive_fs::stat(path, false);
        if (info.kind == archive_fs::Kind::missing) return;
        stdfs::remove(path);  // a folder only when empty
        m_checked.clear();
    }

    // A new entry at the name replaces a link skipped there before.
    void placed(const std::vector<std::string>& parts) {
        if (!m_skipped_links.empty()) m_skipped_links.erase(join(parts, parts.size()));
    }

    void directory(const std::vector<std::string>& parts, int64_t mtime) {
        parents(parts);
        placed(parts);
        stdfs::path path = path_of(parts, parts.size());
        archive_fs::Info info = archive_fs::stat(path, false);
        if (info.kind != archive_fs::Kind::directory) {
            remove_existing(path);
            stdfs::create_directory(path);
        }
        m_checked.insert(join(parts, parts.size()));
        m_dirs.emplace_back(std::move(path), mtime);
    }

    // A file lands whole: it is written under a temporary name beside its
    // place and renamed over it, so a process killed while unpacking over an
    // existing folder leaves every file with its old bytes or its new ones.
    void file(archive* a, archive_entry* e, const std::vector<std::string>& parts) {
        parents(parts);
        placed(parts);
        const stdfs::path path = path_of(parts, parts.size());
        const stdfs::path part = path.parent_path() / (".tmp-velk-" + std::to_string(std::random_device()()));
        try {
            archive_fs::File out = archive_fs::File::create_new(part);
            const void* block;
            size_t size;
            la_int64_t offset;
            uint64_t end = 0;
            int rc;
            while ((rc = lib().archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
                out.write_at(static_cast<uint64_t>(offset), static_cast<const char*>(block), size);
                end = static_cast<uint64_t>(offset) + size;
            }
            if (rc != ARCHIVE_EOF) throw_archive(a, "corrupt tar archive");
            la_int64_t declared = lib().archive_entry_size(e);
            if (declared > 0 && static_cast<uint64_t>(declared) > end) out.truncate(static_cast<uint64_t>(declared));
            if (lib().archive_entry_mtime_is_set(e)) out.set_mtime(lib().archive_entry_mtime(e));
            out.close();
            // A link at the place is replaced, never followed; a folder only when empty.
            std::error_code ec;
            if (archive_fs::stat(path, false).kind == archive_fs::Kind::directory) stdfs::remove(path, ec);
            if (!ec) stdfs::rename(part, path, ec);
            if (ec) throw_io(ec);
        } catch (...) {
            std::error_code ignored;
            stdfs::remove(part, ignored);
            throw;
        }
    }

    // A link that would lead outside is not made. Its name is remembered: an
    // entry below it was meant to land where the link leads, so it fails the
    // unpacking rather than landing in a folder made in the link's place.
    void skip_link(const std::vector<std::string>& parts) {
        m_skipped_links.insert(join(parts, parts.size()));
        m_checked.clear();
    }

    void symlink(const std::vector<std::string>& parts, std::string target, int64_t mtime) {
        std::string check = target;
        std::replace(check.begin(), check.end(), '\\', '/');
        if (check.empty() || check.find(':') != std::string::npos) return skip_link(parts);
        stdfs::path from = check[0] == '/' ? platform::from_utf8(check)
                                           : path_of(parts, parts.size() - 1) / platform::from_utf8(check);
        auto resolved = resolve(from);
        if (!resolved || !inside(*resolved)) return skip_link(parts);
        parents(parts);
        placed(parts);
        stdfs::path path = path_of(parts, parts.size());
        remove_existing(path);
        std::error_code ec;
        archive_fs::make_symlink(platform::from_utf8(target), path, stdfs::is_directory(*resolved, ec));
        m_checked.clear();
        m_links.push_back(path);
        archive_fs::set_mtime(path, mtime);
    }

    void hard_link(const std::vector<std::string>& parts, const std::string& target_name) {
        auto target = entry_name(target_name);
        if (!target || target->rooted || !kept(*target) || target->components.empty()) return;
        const auto& tparts = target->components;
        if (through_skipped_link(tparts, tparts.size())) return;
        stdfs::path target_path = path_of(tparts, tparts.size());
        auto parent = resolve(target_path.parent_path());
        if (!parent || !inside(*parent)) return;
        if (archive_fs::stat(target_path, false).kind == archive_fs::Kind::directory) return;
        parents(parts);
        stdfs::path path = path_of(parts, parts.size());
        if (path == target_path) return;
        placed(parts);
        remove_existing(path);
        stdfs::create_hard_link(target_path, path);
        // A hard link to a symbolic link is that link again, and its text may
        // lead elsewhere from the new place.
        if (archive_fs::stat(path, false).kind == archive_fs::Kind::symlink) {
            auto resolved = resolve(path);
            if (!resolved || !inside(*resolved)) {
                stdfs::remove(path);
                return;
            }
            m_links.push_back(path);
        }
    }

    stdfs::path m_root;
    std::optional<std::string> m_only_below;
    std::unordered_set<std::string> m_checked;        // relative folders known to lead inside
    std::unordered_set<std::string> m_skipped_links;  // link entries not made
    std::vector<std::pair<stdfs::path, int64_t>> m_dirs;
    std::vector<stdfs::path> m_links;
};

// Feeds libarchive the inflated chunks.
struct TarSource {
    ChunkPipe& pipe;
    std::vector<char> chunk;
    std::exception_ptr error;

    static la_ssize_t on_read(archive* a, void* self_ptr, const void** buffer) {
        auto* self = static_cast<TarSource*>(self_ptr);
        try {
            if (!self->pipe.pop(self->chunk)) return 0;
            *buffer = self->chunk.data();
            return static_cast<la_ssize_t>(self->chunk.size());
        } catch (const PipeStopped&) {
            lib().archive_set_error(a, EIO, "gzip reader stopped");
        } catch (const std::exception& e) {
            self->error = std::current_exception();
            lib().archive_set_error(a, EIO, "%s", e.what());
        }
        return -1;
    }
};

// Reads the archive's entries in order, handing each to `on_entry`; data an
// entry's handler does not read is skipped.
template <class OnEntry>
void read_entries(archive_fs::File& file, OnEntry&& on_entry) {
    ChunkPipe pipe;
    Worker worker(pipe, [&] { inflate_from(file, pipe); });
    TarSource source{pipe, {}, nullptr};
    std::unique_ptr<archive, ArchiveReadDeleter> reader(lib().archive_read_new());
    if (!reader) throw std::bad_alloc();
    archive* a = reader.get();
    auto fail = [&]() {
        if (source.error) std::rethrow_exception(source.error);
        throw_archive(a, "corrupt tar archive");
    };
    if (lib().archive_read_support_format_tar(a) != ARCHIVE_OK) fail();
    prepare_tar_reader(a);
    if (lib().archive_read_open(a, &source, nullptr, &TarSource::on_read, nullptr) != ARCHIVE_OK) fail();

    archive_entry* entry;
    while (true) {
        int rc = lib().archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) fail();
        on_entry(a, entry);
    }
}

EntryKind kind_of(archive_entry* e) {
    if (lib().archive_entry_hardlink(e)) return EntryKind::hard_link;
    switch (lib().archive_entry_filetype(e)) {
        case AE_IFDIR: return EntryKind::directory;
        case AE_IFLNK: return EntryKind::symlink;
        case AE_IFREG: return EntryKind::regular;
        default: return EntryKind::other;
    }
}

// The kind is asked of the opened file, so nothing can take the name between
// the look and the open; the path is looked at only to explain a failed open.
archive_fs::File open_archive(const stdfs::path& archive_path) {
    const auto not_a_file = [&] { return Error(fmt::format("not a file: {}", fs::display(archive_path))); };
    std::optional<archive_fs::File> file;
    archive_fs::Kind kind = archive_fs::Kind::missing;
    try {
        file.emplace(archive_fs::File::open_read(archive_path));
        kind = file->info().kind;
    } catch (...) {
        if (!is_kind(archive_path, archive_fs::Kind::regular)) throw not_a_file();
        rethrow_with_context(fmt::format("opening archive {}", fs::display(archive_path)));
    }
    if (kind != archive_fs::Kind::regular) throw not_a_file();
    return std::move(*file);
}

}  // namespace

void create_archive(const stdfs::path& source, const stdfs::path& archive_path, std::string_view top) {
    if (!is_kind(source, archive_fs::Kind::directory)) {
        throw Error(fmt::format("not a directory: {}", fs::display(source)));
    }
    if (archive_path.has_parent_path()) {
        std::error_code ignored;
        stdfs::create_directories(archive_path.parent_path(), ignored);
    }
    archive_fs::File file = with_context(fmt::format("creating archive {}", fs::display(archive_path)),
                                         [&] { return archive_fs::File::create_truncate(archive_path); });
    std::optional<TarWriter> tar;
    with_context(fmt::format("appending {} to archive", fs::display(source)), [&] {
        tar.emplace(file);
        archive_fs::Info root = archive_fs::stat(source, true);
        Walk walk{*tar, file.info().id, {root.id}};
        const std::string prefix = top.empty() ? std::string() : std::string(top) + "/";
        tar->add_header(top.empty() ? "./" : prefix, root, true);
        tar->finish_entry();
        add_folder(walk, source, prefix);
    });
    with_context("finishing tar archive", [&] {
        tar->finish();
        file.close();
    });
}

std::vector<ArchiveEntry> list_archive(const stdfs::path& archive_path) {
    archive_fs::File file = open_archive(archive_path);
    std::vector<ArchiveEntry> entries;
    with_context(fmt::format("reading archive {}", fs::display(archive_path)), [&] {
        read_entries(file, [&](archive*, archive_entry* e) {
            auto name = entry_name(text_of(lib().archive_entry_pathname_utf8(e), lib().archive_entry_pathname(e)));
            if (name) entries.push_back(ArchiveEntry{std::move(name->components), kind_of(e)});
        });
    });
    return entries;
}

void extract_archive(const stdfs::path& archive_path, const stdfs::path& destination, const ExtractOptions& options) {
    archive_fs::File file = open_archive(archive_path);
    fs::ensure_dir(destination);
    with_context(fmt::format("extracting to {}", fs::display(destination)), [&] {
        Extractor extractor(stdfs::canonical(destination), options.only_below);
        read_entries(file, [&](archive* a, archive_entry* e) { extractor.entry(a, e); });
        extractor.finish();
    });
}

}  // namespace velk::archive_service
