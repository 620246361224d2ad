/*
 * Keeps one scratch folder per process, made under the system's temporary folder on first use and
 * removed by its static's destructor at exit. fresh() empties it before each input and put()
 * writes the input's bytes into it. split() cuts the input into a selector byte and a view of the
 * bytes after it.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velk::fuzz {
namespace stdfs = std::filesystem;

namespace {

struct Scratch {
    stdfs::path path;
    Scratch() {
        std::string pattern = (stdfs::temp_directory_path() / "velk-fuzz-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer rather
        // than a path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of a destructor run at
        // exit.
        stdfs::remove_all(path, ec);
    }
};

}  // namespace

const stdfs::path& scratch() {
    // A function-local static, made on the first call; every later call returns the same folder.
    static Scratch folder;
    return folder.path;
}

const stdfs::path& fresh() {
    const auto& root = scratch();
    std::error_code ec;
    // Failures go into ec instead of throwing, so entries that cannot be removed are left for the
    // step below.
    for (const auto& entry : stdfs::directory_iterator(root, ec)) stdfs::remove_all(entry.path(), ec);
    // A reader may have left a folder it could not empty (no write bit).
    if (!stdfs::is_empty(root, ec)) {
        // Giving the owner all permissions on every entry lets remove_all go in and delete; the
        // root is then removed and made again empty.
        for (const auto& entry : stdfs::recursive_directory_iterator(root, ec)) {
            stdfs::permissions(entry.path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
        }
        stdfs::remove_all(root, ec);
        stdfs::create_directories(root, ec);
    }
    return root;
}

stdfs::path put(const stdfs::path& relative, std::string_view bytes) {
    const stdfs::path path = scratch() / relative;
    // The throwing overload: a folder that cannot be made ends the run.
    stdfs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

Input split(const std::uint8_t* data, std::size_t size) {
    // Input {5, 'a', 'b'} gives selector 5 and rest "ab"; rest views data without copying, so it
    // lasts only as long as the input does.
    if (size == 0) return {};
    return {data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

}  // namespace velk::fuzz
