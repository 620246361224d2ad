/*
 * Reads and writes the launch-list configuration as YAML, converting between file text and
 * BatmodeConfig through the record layer. load treats an absent or whitespace-only file as the
 * empty configuration, and save builds the YAML text before it touches the disk.
 */
#include "services/batmode_service.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "model/record_json.hpp"
#include "model/record_yaml.hpp"
#include "utils/fs.hpp"

namespace velk {

std::string BatmodeEntry::list_to_json(const std::vector<BatmodeEntry>& entries) {
    return record::to_json_pretty(entries);
}

namespace batmode_service {

BatmodeConfig load(const std::filesystem::path& path) {
    if (!fs::exists(path)) return {};
    const std::string text = with_context(fmt::format("reading {}", fs::display(path)), [&] { return fs::read_file(path); });
    // If the text holds nothing but whitespace bytes, an empty or blank file becomes the empty
    // configuration instead of a YAML error.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return {};
    return record::from_yaml<BatmodeConfig>(text);
}

void save(const std::filesystem::path& path, const BatmodeConfig& config) {
    const std::string text = record::to_yaml(config);
    // A folder that cannot be made is the system's error alone.
    if (path.has_parent_path()) fs::ensure_private_dir(path.parent_path());
    with_context(fmt::format("writing {}", fs::display(path)), [&] { fs::write_file(path, text); });
}

}  // namespace batmode_service
}  // namespace velk
