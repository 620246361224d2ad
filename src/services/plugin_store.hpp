#pragma once
// Installed plugins: one folder per plugin in the plugins folder of the velk
// directory, each with its record ".velk-installed.json". There is no central
// list; the folders are the plugins.
//
// Every name that becomes a path is checked first (check_plugin_name), so no
// path built from a name leaves the plugins folder, and nothing is touched
// for a refused name. A plugin is always used from the folder it was found
// in, never from the install_path its record holds: the velk directory may
// since be reached by another path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process_spawn.hpp"
#include "model/plugin.hpp"

namespace velk::plugins {

// The folder joined with ".velk-installed.json".
std::filesystem::path installed_record_path(const std::filesystem::path& plugin_folder);

// Refuses a name that is not one plain folder name on every system: empty,
// "." or "..", holding "/", "\", ":" or NUL, or ending in "." or a blank
// (which Windows drops, so "..." would name the plugins folder itself).
void check_plugin_name(std::string_view name);

// The plugins folder joined with the checked name.
std::filesystem::path plugin_folder(const std::filesystem::path& plugins_dir, std::string_view name);

// Writes the record as the folder's whole record file. The serializer's
// error comes as it is; a failed write under "writing {}".
void write_installed_record(const std::filesystem::path& plugin_folder, const InstalledPlugin& record);

// The folder's record; none when no record file is there. Fails under
// "reading {}" or "parsing {}".
std::optional<InstalledPlugin> read_installed_record(const std::filesystem::path& plugin_folder);

// The named plugin from its record, or a fresh (unwritten) record built
// from its plugin.toml. Fails with "plugin '{}' not installed".
InstalledPlugin load_installed_plugin(const std::filesystem::path& plugins_dir, std::string_view name);

// Loads the plugin and rewrites its record, in the folder it was loaded
// from, with the new state (even when it does not change).
void set_plugin_enabled(const std::filesystem::path& plugins_dir, std::string_view name, bool enabled);

// Copies the tree under `source` into the existing `destination`, in the
// order the system lists it. Records named exactly ".velk-installed.json" are
// left out at every depth. A link (or junction) is not a folder: its target's
// content is copied as a file, so a link to a folder fails the copy with
// "{entry} is a link to a folder", and anything but a regular file (a FIFO, a
// device) with "{entry} is not a regular file", before it is read. The first
// failure ends it, a failure of the system's under "copying {entry}"; what
// was copied stays.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

struct Installed {
    InstalledPlugin record;
    std::filesystem::path folder;
};

// The install flow: checks the source, reads its manifest, refuses a taken
// or unsafe name and a source that holds the plugins folder (before anything
// is created), then copies the plugin (a failure under "installing plugin
// '{}' from {}") and writes its record in the scratch folder "temp" beside
// the plugins folder, and moves the plugin folder into place whole.
Installed install_plugin(const std::filesystem::path& plugins_dir, const std::filesystem::path& source,
                         UtcTime now = time::now());

// Every installed plugin, sorted by name (stable over the directory order).
// Folders with neither a record nor a manifest are passed over.
std::vector<InstalledPlugin> list_plugins(const std::filesystem::path& plugins_dir);

// Deletes the named plugin's folder, links inside it (or the folder itself,
// when it is one) removed as links. Returns the folder.
std::filesystem::path remove_plugin(const std::filesystem::path& plugins_dir, std::string_view name);

struct PluginRun {
    std::filesystem::path executable;
    process::detail::RawOutput output;
};

// Starts the named, enabled plugin's program with `args` and waits for it:
// standard input closed, both outputs collected whole as raw bytes,
// environment and working folder inherited.
PluginRun run_plugin(const std::filesystem::path& plugins_dir, std::string_view name,
                     const std::vector<std::string>& args);

}  // namespace velk::plugins
