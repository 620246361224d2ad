/*
 * Finds and reads a plugin folder's plugin.toml. The file is read whole and checked as UTF-8 under
 * a reading context, a leading UTF-8 byte order mark is dropped, and the rest is parsed into a
 * PluginManifest under a parsing context.
 */
#include "services/plugin_manifest.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "model/record_toml.hpp"
#include "utils/fs.hpp"

namespace velk::plugins {

std::filesystem::path plugin_manifest_path(const std::filesystem::path& plugin_folder) {
    return plugin_folder / "plugin.toml";
}

PluginManifest load_plugin_manifest(const std::filesystem::path& plugin_folder) {
    const auto path = plugin_manifest_path(plugin_folder);
    std::string text = with_context(fmt::format("reading manifest at {}", fs::display(path)), [&] {
        std::string bytes = fs::read_file(path);
        // toml++ would report bad bytes as a syntax error; they are a
        // reading fault, like a UTF-16 file.
        if (!utf8::is_valid(bytes)) throw Error("stream did not contain valid UTF-8");
        return bytes;
    });
    std::string_view body = text;
    // A byte order mark, which some editors write, would otherwise reach the TOML reader.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    return with_context(fmt::format("parsing manifest at {}", fs::display(path)),
                        [&] { return record::from_toml<PluginManifest>(body); });
}

}  // namespace velk::plugins
