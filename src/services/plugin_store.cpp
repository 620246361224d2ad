/*
 * Manages plugins as folders inside a plugins folder: checking names, reading and writing each
 * folder's JSON record, and installing, listing, enabling, removing and running plugins. Every
 * name-based operation goes through plugin_folder, which runs check_plugin_name before building a
 * path. A plugin's state comes from its record when one exists, and otherwise from a fresh record
 * built from plugin.toml, so a folder holding only a manifest still lists and runs. install_plugin
 * checks the source, builds the record, then copies the tree and writes the record into a staging
 * folder that vault_fs::place_whole moves into place.
 */
#include "services/plugin_store.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/utf8.hpp"
#include "model/record_json.hpp"
#include "services/archive_fs.hpp"
#include "services/history.hpp"
#include "services/plugin_manifest.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"

namespace velk::plugins {
namespace stdfs = std::filesystem;
namespace {

// The record's file name; copies skip it at every depth, so a record carried by the source never
// stands in for the one install writes.
constexpr std::string_view k_record_file = ".velk-installed.json";

[[noreturn]] void not_installed(std::string_view name) {
    throw Error(fmt::format("plugin '{}' not installed", name));
}

// Whether `inner` is `outer` or lies below it, both already resolved.
bool is_within(const stdfs::path& inner, const stdfs::path& outer) {
    // Compares part by part: outer "/v" against inner "/v/plugins" gives true, against "/vault"
    // false because "v" differs from "vault"; an inner with fewer parts than outer gives false.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last part of "a/b/"
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// The plugins folder with every link resolved, as far as it exists.
stdfs::path resolved(const stdfs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." on the part of the path that exists and keeps the
    // rest as written, so a folder not yet created still compares through its resolved parent.
    stdfs::path out = stdfs::weakly_canonical(path, ec);
    if (ec) throw_io(ec);
    return out;
}

}  // namespace

stdfs::path installed_record_path(const stdfs::path& plugin_folder) { return plugin_folder / k_record_file; }

void check_plugin_name(std::string_view name) {
    // The plain-component test is the one history uses; the rules on a trailing dot or blank are
    // added here.
    if (history::is_plain_component(name) && !name.ends_with('.') && !name.ends_with(' ')) return;
    throw Error(fmt::format("invalid plugin name '{}': a plugin name must be one plain folder name (not empty, "
                            "\".\" or \"..\", without \"/\", \"\\\", \":\" or NUL, not ending in \".\" or a blank)",
                            name));
}

stdfs::path plugin_folder(const stdfs::path& plugins_dir, std::string_view name) {
    check_plugin_name(name);
    // The name is converted from UTF-8 to the native path encoding only after it has passed the
    // check.
    return plugins_dir / platform::from_utf8(std::string(name));
}

void write_installed_record(const stdfs::path& plugin_folder, const InstalledPlugin& record) {
    const auto path = installed_record_path(plugin_folder);
    std::string text;
    json::Writer writer(text);
    // If serializing throws, the file is never opened, so the previous record stays as it was.
    record.serialize(writer);
    with_context(fmt::format("writing {}", fs::display(path)), [&] { fs::write_file(path, text); });
}

std::optional<InstalledPlugin> read_installed_record(const stdfs::path& plugin_folder) {
    const auto path = installed_record_path(plugin_folder);
    // Absence is not an error: callers fall back to the manifest.
    if (!fs::exists(path)) return std::nullopt;
    const std::string text = with_context(fmt::format("reading {}", fs::display(path)), [&] {
        std::string bytes = fs::read_file(path);
        // Invalid UTF-8 fails under the reading context rather than as a parse failure.
        if (!utf8::is_valid(bytes)) throw Error("stream did not contain valid UTF-8");
        return bytes;
    });
    return with_context(fmt::format("parsing {}", fs::display(path)),
                        [&] { return record::from_json<InstalledPlugin>(text); });
}

InstalledPlugin load_installed_plugin(const stdfs::path& plugins_dir, std::string_view name) {
    const auto folder = plugin_folder(plugins_dir, name);
    if (!fs::exists(folder)) not_installed(name);
    // The record wins over plugin.toml; with neither present, the manifest's reading error is what
    // escapes.
    if (auto record = read_installed_record(folder)) return std::move(*record);
    return InstalledPlugin::from_manifest(load_plugin_manifest(folder), platform::to_utf8(folder));
}

void set_plugin_enabled(const stdfs::path& plugins_dir, std::string_view name, bool enabled) {
    InstalledPlugin record = load_installed_plugin(plugins_dir, name);
    record.enabled = enabled;
    // The folder is rebuilt from the same name, so the record lands where it was loaded from; a
    // plugin with only a manifest gains its record here.
    write_installed_record(plugin_folder(plugins_dir, name), record);
}

void copy_dir_recursive(const stdfs::path& source, const stdfs::path& destination) {
    std::error_code ec;
    stdfs::directory_iterator it(source, ec);
    // The loop stops at the first iteration error, which the check after the loop then throws.
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        const stdfs::path& entry = it->path();
        if (entry.filename() == k_record_file) continue;
        const stdfs::path target = destination / entry.filename();
        // Passing false does not follow links, so a link is seen as a link, not as what it points
        // to.
        const archive_fs::Kind kind = archive_fs::stat(entry, false).kind;
        if (kind == archive_fs::Kind::directory) {
            // An existing target folder is not an error, so copying over an existing subfolder
            // merges into it.
            stdfs::create_directories(target, ec);
            if (ec) throw_io(ec);
            copy_dir_recursive(entry, target);
            continue;
        }
        // Only here is a link followed, to refuse one that points to a folder; a link to a file
        // falls through and its target's content is copied.
        if (kind == archive_fs::Kind::symlink && archive_fs::stat(entry, true).kind == archive_fs::Kind::directory) {
            throw Error(fmt::format("{} is a link to a folder", fs::display(entry)));
        }
        // What the file is (not a FIFO or a device) is told by fs::copy_file
        // itself; the system's failures get the entry's name.
        try {
            fs::copy_file(entry, target);
        } catch (const IoError&) {
            // Only system I/O failures gain the entry's name; other errors pass on unchanged.
            rethrow_with_context(fmt::format("copying {}", fs::display(entry)));
        }
    }
    if (ec) throw_io(ec);
}

Installed install_plugin(const stdfs::path& plugins_dir, const stdfs::path& source, UtcTime now) {
    std::error_code ec;
    // On an error is_directory gives false, so a missing or unreadable source gets the same
    // message.
    if (!stdfs::is_directory(source, ec)) {
        throw Error(fmt::format("source must be a directory: {}", fs::display(source)));
    }
    PluginManifest manifest = with_context(fmt::format("loading manifest from {}", fs::display(source)),
                                           [&] { return load_plugin_manifest(source); });
    // The destination is named by the manifest, so that name is checked here, before anything is
    // created.
    const stdfs::path destination = plugin_folder(plugins_dir, manifest.name);
    if (fs::exists(destination)) {
        throw Error(fmt::format("plugin '{}' is already installed at {}; remove it first or pick a different name",
                                manifest.name, fs::display(destination)));
    }
    // The plugin is copied in the velk directory's scratch folder and moved
    // into the plugins folder whole, so no half-copied plugin is ever listed.
    const stdfs::path scratch = plugins_dir.parent_path() / "temp";
    // A copy into the tree being copied would never end.
    if (is_within(resolved(plugins_dir), resolved(source))) {
        throw Error(fmt::format("cannot install from {}: it holds the plugins folder {}", fs::display(source),
                                fs::display(plugins_dir)));
    }
    // The staging folder must not lie inside the source either, or the copy would walk into its
    // own output.
    if (is_within(resolved(scratch), resolved(source))) {
        throw Error(fmt::format("cannot install from {}: it holds the scratch folder {}", fs::display(source),
                                fs::display(scratch)));
    }
    // The record is built before copying, with the final destination as its install path and `now`
    // as its time.
    Installed installed{InstalledPlugin::from_manifest(std::move(manifest), platform::to_utf8(destination), now),
                        destination};
    vault_fs::place_whole(scratch, destination, [&](const stdfs::path& staging) {
        with_context(fmt::format("installing plugin '{}' from {}", installed.record.manifest.name, fs::display(source)),
                     [&] { copy_dir_recursive(source, staging); });
        // Written after the copy, which skipped any record the source carried.
        write_installed_record(staging, installed.record);
    });
    return installed;
}

std::vector<InstalledPlugin> list_plugins(const stdfs::path& plugins_dir) {
    std::vector<InstalledPlugin> found;
    std::error_code ec;
    // A missing plugins folder means no plugins; an iteration error is thrown after the loop.
    if (!stdfs::exists(plugins_dir, ec)) return found;
    stdfs::directory_iterator it(plugins_dir, ec);
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        // An entry whose kind cannot be read is passed over like a file.
        if (!it->is_directory(kind_ec)) continue;
        const stdfs::path& folder = it->path();
        // A bad record or manifest in any single folder fails the whole listing.
        if (auto record = read_installed_record(folder)) {
            found.push_back(std::move(*record));
        } else if (stdfs::exists(plugin_manifest_path(folder), kind_ec)) {
            found.push_back(InstalledPlugin::from_manifest(load_plugin_manifest(folder), platform::to_utf8(folder)));
        }
    }
    if (ec) throw_io(ec);
    // stable_sort keeps directory order among plugins whose manifests share a name.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.manifest.name < b.manifest.name; });
    return found;
}

stdfs::path remove_plugin(const stdfs::path& plugins_dir, std::string_view name) {
    const auto folder = plugin_folder(plugins_dir, name);
    if (!fs::exists(folder)) not_installed(name);
    // The name is checked before the folder's existence, so a refused name never reaches the
    // removal.
    with_context(fmt::format("removing {}", fs::display(folder)), [&] { vault_fs::remove_tree(folder); });
    return folder;
}

PluginRun run_plugin(const stdfs::path& plugins_dir, std::string_view name, const std::vector<std::string>& args) {
    const InstalledPlugin record = load_installed_plugin(plugins_dir, name);
    // A disabled plugin is refused before its executable is looked up.
    if (!record.enabled) {
        throw Error(fmt::format("plugin '{}' is disabled; run `velk plugin enable {}` to enable it", name, name));
    }
    // An absolute executable replaces the folder.
    PluginRun run;
    // Resolved from the folder found by name, not from the record's install path.
    run.executable = plugin_folder(plugins_dir, name) / platform::from_utf8(record.manifest.executable);
    std::error_code ec;
    // A missing executable is reported with its full path before any process starts; an error from
    // exists leaves it false and gives the same message.
    if (!stdfs::exists(run.executable, ec)) {
        throw Error(fmt::format("plugin executable not found: {}", fs::display(run.executable)));
    }
    run.output = with_context(fmt::format("running {}", fs::display(run.executable)), [&] {
        process::detail::Launch launch;
        launch.program = run.executable;
        // With input closed, a plugin that reads standard input sees end of input instead of
        // waiting for it.
        launch.closed_input = true;
        process::detail::route_arguments(launch, args);
        return process::detail::spawn_and_collect(launch);
    });
    return run;
}

}  // namespace velk::plugins
