#pragma once
// What the Windows file code reads of an entry to tell a link from the file
// or folder it presents: its attributes and, for a reparse point, its tag.
// Every such read goes through here, so that the decision of reparse.hpp
// is made on what the system says (included by *_win.cpp only).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velk::reparse {

struct Entry {
    DWORD attributes = 0;
    DWORD tag = 0;  // read only for a reparse point; 0 when it cannot be read
};

// An entry opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) from `path`
// (empty when not known), whose attributes the caller has read from the
// handle.
Entry entry_of(const std::wstring& path, HANDLE handle, DWORD attributes);

// An entry as a directory listing found it at `path`: the listing carries
// the tag in its reserved field.
Entry entry_of(const std::wstring& path, const WIN32_FIND_DATAW& found);

// An entry by its path, with the attributes the caller has read.
Entry entry_at(const std::wstring& path, DWORD attributes);

// Whether the entry is a link (reparse.hpp).
bool is_link(const Entry& entry);

namespace detail {

// Wine makes no reparse points but a host's links, whose tag it cannot tell:
// the tests stand in for the rest with this. A path for which it returns an
// entry is taken to be that entry; an empty function leaves the system's word.
using EntryOverride = std::function<std::optional<Entry>(const std::wstring& path)>;
void set_entry_override(EntryOverride override);

}  // namespace detail
}  // namespace velk::reparse
