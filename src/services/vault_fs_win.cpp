// Deleting a tree on Windows. Paths go to the system in the extended form
// ("\\?\C:\…"), which has no 260-character limit whatever the system's
// long-path setting: an entry deep in a plugin's node_modules is removed like
// any other instead of being taken for missing and leaving its folder "not
// empty". Only reparse points that name another place are links
// (base/reparse.hpp): a OneDrive or deduplicated folder is entered and
// emptied like a plain one.
// A failure below the top names the entry; the caller names the top.

#include "services/vault_fs.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/reparse_win.hpp"
#include "utils/fs.hpp"

namespace velk::vault_fs {
namespace stdfs = std::filesystem;
namespace {

constexpr std::wstring_view k_extended = L"\\\\?\\";
constexpr std::wstring_view k_extended_unc = L"\\\\?\\UNC\\";

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

[[noreturn]] void throw_error(DWORD error) {
    throw_io(std::error_code(static_cast<int>(error), std::system_category()));
}

// The full path in the extended form; one given in that form (or as a
// device path) is taken as it is.
std::wstring extended_path(const stdfs::path& path) {
    std::wstring text = path.wstring();
    for (auto& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (text.starts_with(k_extended) || text.starts_with(L"\\\\.\\")) return text;
    DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) throw_error(GetLastError());
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) throw_error(size == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
    full.resize(size);
    // The extended form takes names literally: no doubled separator inside.
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (full.starts_with(L"\\\\")) return std::wstring(k_extended_unc) + full.substr(2);
    return std::wstring(k_extended) + full;
}

// The path as the user writes it, for messages.
std::string shown(const std::wstring& path) {
    if (path.starts_with(k_extended_unc)) return fs::display(stdfs::path(L"\\\\" + path.substr(k_extended_unc.size())));
    if (path.starts_with(k_extended)) return fs::display(stdfs::path(path.substr(k_extended.size())));
    return fs::display(stdfs::path(path));
}

class Remover {
public:
    explicit Remover(std::wstring top) : m_top(std::move(top)) {}

    void remove_top() {
        DWORD attributes = GetFileAttributesW(m_top.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD error = GetLastError();
            if (is_missing(error)) return;
            fail(m_top, error);
        }
        remove(m_top, reparse::entry_at(m_top, attributes));
    }

private:
    [[noreturn]] void fail(const std::wstring& path, DWORD error) const {
        if (path == m_top) throw_error(error);
        try {
            throw_error(error);
        } catch (...) {
            rethrow_with_context(fmt::format("failed to remove {}", shown(path)));
        }
    }

    // A link is removed itself, never entered.
    void remove(const std::wstring& path, const reparse::Entry& entry) {
        const DWORD attributes = entry.attributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !reparse::is_link(entry)) remove_children(path);
        // Read-only entries refuse deletion until the flag is cleared.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
        if (ok) return;
        DWORD error = GetLastError();
        // Gone since the listing: another process removed it first.
        if (path != m_top && is_missing(error)) return;
        fail(path, error);
    }

    void remove_children(const std::wstring& path) {
        WIN32_FIND_DATAW found;
        std::wstring pattern = path + L"\\*";
        HANDLE handle = FindFirstFileW(pattern.c_str(), &found);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) fail(path, error);
            return;
        }
        try {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring child = path + L"\\" + name;
                remove(child, reparse::entry_of(child, found));
            } while (FindNextFileW(handle, &found));
            DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES) fail(path, error);
        } catch (...) {
            FindClose(handle);
            throw;
        }
        FindClose(handle);
    }

    std::wstring m_top;
};

}  // namespace

void remove_tree(const stdfs::path& path) {
    Remover(extended_path(path)).remove_top();
}

}  // namespace velk::vault_fs
