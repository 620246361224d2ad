#pragma once
// Stand-ins for the reparse points Wine cannot make: while one lives, an
// entry whose name is a key of the table is taken by velk's file code for a
// reparse point with those attributes and that tag, whatever is really there.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/reparse_win.hpp"

namespace velk::test {

class ReparseStandIns {
public:
    explicit ReparseStandIns(std::map<std::wstring, reparse::Entry> by_name) : m_by_name(std::move(by_name)) {
        reparse::detail::set_entry_override([this](const std::wstring& path) -> std::optional<reparse::Entry> {
            const auto slash = path.find_last_of(L"\\/");
            const auto it = m_by_name.find(slash == std::wstring::npos ? path : path.substr(slash + 1));
            if (it == m_by_name.end()) return std::nullopt;
            return it->second;
        });
    }
    ~ReparseStandIns() { reparse::detail::set_entry_override({}); }
    ReparseStandIns(const ReparseStandIns&) = delete;
    ReparseStandIns& operator=(const ReparseStandIns&) = delete;

private:
    std::map<std::wstring, reparse::Entry> m_by_name;
};

// Tags Windows gives: a OneDrive folder and file, and a WSL link.
inline constexpr DWORD k_cloud_folder_tag = 0x9000701A;
inline constexpr DWORD k_cloud_file_tag = 0x9000001A;
inline constexpr DWORD k_wsl_link_tag = 0xA000001D;

}  // namespace velk::test
