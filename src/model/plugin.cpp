#include "model/plugin.hpp"

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "model/record_json.hpp"

namespace velk {

InstalledPlugin InstalledPlugin::from_manifest(PluginManifest manifest, std::string install_path, UtcTime now) {
    InstalledPlugin record;
    record.manifest = std::move(manifest);
    record.install_path = std::move(install_path);
    record.installed_at = time::format_rfc3339(now, time::Offset::numeric);
    return record;
}

void InstalledPlugin::serialize(json::Writer& out) const {
    // The JSON writer would quietly put U+FFFD in place of the bad bytes.
    if (!utf8::is_valid(install_path)) throw Error("path contains invalid UTF-8 characters");
    record::write_value(out, *this);
}

}  // namespace velk
