#pragma once
// Which Windows reparse points are links. Many things are reparse points:
// symbolic links and junctions, WSL and container links, but also OneDrive's
// on-demand files and folders, deduplicated files and app execution aliases.
// A tag that names another place carries Windows' name-surrogate bit; every
// other kind is the file or folder it presents, and is read, copied and
// removed as one. Plain numbers, so the decision is the same, and tested, on
// every build.

#include <cstdint>

namespace velk::reparse {

// The values Windows documents for the attribute, the two link tags that
// have a target velk can read, and the bit of a tag that names another place.
constexpr uint32_t k_attribute_reparse_point = 0x400;
constexpr uint32_t k_tag_mount_point = 0xA0000003;  // junctions and volume mount points
constexpr uint32_t k_tag_symlink = 0xA000000C;
constexpr uint32_t k_tag_name_surrogate = 0x20000000;

// Whether an entry with these attributes and reparse tag is a link. The tag
// counts only when the attributes mark a reparse point (a find result leaves
// other data in that field). A reparse point whose tag could not be read (0)
// stays a link: not entering it is the safe reading for a removal.
constexpr bool is_link(uint32_t attributes, uint32_t tag) {
    if (!(attributes & k_attribute_reparse_point)) return false;
    return tag == 0 || (tag & k_tag_name_surrogate) != 0;
}

}  // namespace velk::reparse
