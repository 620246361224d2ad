#pragma once
// The decisions inside the Windows side of fs_native, named so that its tests
// can check them (included by *_win.cpp only).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <string>

namespace velk::fs::native::detail {

// Whether a failed replace may succeed when tried again: another program
// holds the target (or a file inside a folder being moved) without delete
// sharing, as editors, scanners and backup tools do, or has locked a range.
// Access denied is also what a file still being closed gives.
bool retries_replace(DWORD error);

// The pauses between the attempts of a replace, in milliseconds: short at
// first, about two seconds in all.
inline constexpr std::array<DWORD, 12> k_replace_pauses = {10, 20, 40, 80, 160, 250, 250, 250, 250, 250, 250, 190};

// The errno the C library gives for a Win32 error (EINVAL for the rest).
int errno_of(DWORD error);

// A path GetFinalPathNameByHandleW gave ("\\?\C:\…" or "\\?\UNC\server\…")
// in its ordinary form when that fits in MAX_PATH; as given otherwise.
std::wstring ordinary_path(const std::wstring& final_path);

}  // namespace velk::fs::native::detail
