/*
 * Finds, reads and writes config.yaml under the velk directory. load falls back to
 * VelkConfig::defaults() when the file is absent and rejects bytes that are not UTF-8 before the
 * YAML is parsed; ensure_default builds on save.
 */
#include "services/config_service.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "utils/fs.hpp"

namespace velk::config_service {

std::filesystem::path config_path(const std::filesystem::path& velk_dir) { return velk_dir / "config.yaml"; }

VelkConfig load(const std::filesystem::path& velk_dir) {
    const auto path = config_path(velk_dir);
    if (!fs::exists(path)) return VelkConfig::defaults();
    std::string text = with_context(fmt::format("failed to read {}", fs::display(path)), [&] {
        std::string bytes = fs::read_file(path);
        // This check runs inside the context wrapper, so invalid UTF-8 is reported as a read
        // failure that names the file, not as a parse error.
        if (!utf8::is_valid(bytes)) throw Error("stream did not contain valid UTF-8");
        return bytes;
    });
    return VelkConfig::from_yaml(text);
}

void save(const std::filesystem::path& velk_dir, const VelkConfig& config) {
    fs::write_file(config_path(velk_dir), config.to_yaml());
}

std::filesystem::path ensure_default(const std::filesystem::path& velk_dir, bool force) {
    fs::ensure_private_dir(velk_dir);
    auto path = config_path(velk_dir);
    if (force || !fs::exists(path)) save(velk_dir, VelkConfig::defaults());
    return path;
}

}  // namespace velk::config_service
