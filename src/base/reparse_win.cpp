/*
 * Reads an entry's attributes and reparse tag from Windows, from a handle, a find result or a
 * path, and hands them to the platform-neutral is_link. Each reader first asks a process-wide
 * override function, set through detail::set_entry_override, and for a non-empty path returns the
 * entry it gives. Otherwise the tag is read only when the attributes mark a reparse point, and it
 * is 0 where it cannot be read.
 */
#include "base/reparse_win.hpp"

#include <utility>

#include "base/reparse.hpp"

namespace velk::reparse {
namespace {

// Ties the plain numbers of reparse.hpp to the Windows headers, so a mismatched constant fails the
// build.
static_assert(k_attribute_reparse_point == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(k_tag_symlink == IO_REPARSE_TAG_SYMLINK);
static_assert(k_tag_mount_point == IO_REPARSE_TAG_MOUNT_POINT);

// A function-local static built on first use; set_entry_override assigns to it without locking.
detail::EntryOverride& entry_override() {
    static detail::EntryOverride override;
    return override;
}

DWORD tag_of(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    // A failed query gives tag 0, which is_link counts as a link whenever the attributes mark a
    // reparse point.
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return 0;
    return info.ReparseTag;
}

std::optional<Entry> stand_in(const std::wstring& path) {
    const auto& override = entry_override();
    // An empty path is never overridden, so a caller that passes no path always gets the system's
    // reading.
    if (!override || path.empty()) return std::nullopt;
    return override(path);
}

}  // namespace

Entry entry_of(const std::wstring& path, HANDLE handle, DWORD attributes) {
    if (auto entry = stand_in(path)) return *entry;
    return {attributes, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? tag_of(handle) : 0};
}

Entry entry_of(const std::wstring& path, const WIN32_FIND_DATAW& found) {
    if (auto entry = stand_in(path)) return *entry;
    return {found.dwFileAttributes, (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0};
}

Entry entry_at(const std::wstring& path, DWORD attributes) {
    if (auto entry = stand_in(path)) return *entry;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {attributes, 0};
    // Opens the reparse point itself rather than what it names, with attribute access only and
    // full sharing; backup semantics lets a directory open too.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // If the open fails, the tag stays 0 and the reparse point still counts as a link.
    if (handle == INVALID_HANDLE_VALUE) return {attributes, 0};
    const DWORD tag = tag_of(handle);
    CloseHandle(handle);
    return {attributes, tag};
}

bool is_link(const Entry& entry) { return reparse::is_link(entry.attributes, entry.tag); }

void detail::set_entry_override(EntryOverride override) { entry_override() = std::move(override); }

}  // namespace velk::reparse
