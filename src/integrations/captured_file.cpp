/*
 * Reads a file as text, accepting it only when it can be read and its bytes are valid UTF-8.
 * snapshot_of then records the path as UTF-8 text, together with the content and its SHA-256 hex
 * digest.
 */
#include "integrations/captured_file.hpp"

#include "base/platform.hpp"
#include "base/utf8.hpp"
#include "utils/checksum.hpp"
#include "utils/fs.hpp"

namespace velk::captured_file {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = fs::read_file(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!utf8::is_valid(bytes)) return std::nullopt;
    return bytes;
}

ProfileSnapshot snapshot_of(const std::filesystem::path& path, std::string content) {
    ProfileSnapshot out;
    out.path = platform::to_utf8(path);
    // The digest is taken before the content is moved into the record.
    out.sha256 = checksum::sha256_hex(content);
    out.content = std::move(content);
    return out;
}

}  // namespace velk::captured_file
