#pragma once
// The plugin manifest (plugin.toml) and the installed-plugin record
// (.velk-installed.json), as plain records.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "utils/json_text.hpp"
#include "utils/time.hpp"

namespace velk {

struct PluginArg {
    std::string name;
    std::string description;
    bool required = false;
    std::string arg_type;

    static constexpr std::string_view record_name = "PluginArg";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{record::required("name", &PluginArg::name),
                          record::required("description", &PluginArg::description),
                          defaulted("required", &PluginArg::required),
                          record::required("arg_type", &PluginArg::arg_type)};
    }
    bool operator==(const PluginArg&) const = default;
};

struct PluginCommand {
    std::string name;
    std::string description;
    std::vector<PluginArg> args;
    std::vector<std::string> examples;

    static constexpr std::string_view record_name = "PluginCommand";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("name", &PluginCommand::name), required("description", &PluginCommand::description),
                          defaulted("args", &PluginCommand::args), defaulted("examples", &PluginCommand::examples)};
    }
    bool operator==(const PluginCommand&) const = default;
};

struct PluginManifest {
    std::string name;
    std::string version;
    std::string description;
    std::string author;
    std::optional<std::string> license;
    std::optional<std::string> repository;
    std::optional<std::string> homepage;
    // Relative to the plugin folder; an absolute path stands as it is.
    std::string executable;
    std::optional<std::string> min_velk_version;
    std::vector<PluginCommand> commands;
    std::vector<std::string> env_vars;
    std::vector<std::string> dependencies;
    std::vector<std::string> hooks;

    static constexpr std::string_view record_name = "PluginManifest";
    static constexpr auto fields() {
        using namespace record;
        using M = PluginManifest;
        return std::tuple{required("name", &M::name),
                          required("version", &M::version),
                          required("description", &M::description),
                          required("author", &M::author),
                          optional("license", &M::license),
                          optional("repository", &M::repository),
                          optional("homepage", &M::homepage),
                          required("executable", &M::executable),
                          optional("min_velk_version", &M::min_velk_version),
                          defaulted("commands", &M::commands),
                          defaulted("env_vars", &M::env_vars),
                          defaulted("dependencies", &M::dependencies),
                          defaulted("hooks", &M::hooks)};
    }
    bool operator==(const PluginManifest&) const = default;
};

struct InstalledPlugin {
    PluginManifest manifest;
    // The plugin folder as the path was built at install time (UTF-8 text),
    // kept as read. Not where the plugin is looked for: that is the plugins
    // folder joined with the name, which stays right when the velk directory
    // is reached by another path.
    std::string install_path;
    // RFC 3339 with a numeric offset, kept as text.
    std::string installed_at;
    bool enabled = true;
    // Never computed; a stored value survives rewrites.
    std::optional<std::string> checksum;

    static constexpr std::string_view record_name = "InstalledPlugin";
    static constexpr auto fields() {
        using namespace record;
        using I = InstalledPlugin;
        return std::tuple{required("manifest", &I::manifest), required("install_path", &I::install_path),
                          required("installed_at", &I::installed_at), required("enabled", &I::enabled),
                          optional("checksum", &I::checksum)};
    }
    // A fresh record: installed at `now`, enabled, without a checksum.
    static InstalledPlugin from_manifest(PluginManifest manifest, std::string install_path,
                                         UtcTime now = time::now());

    // Writes the record as one JSON object, keys in field order. Fails with
    // "path contains invalid UTF-8 characters", writing nothing, when
    // install_path is not UTF-8 text.
    void serialize(json::Writer& out) const;

    bool operator==(const InstalledPlugin&) const = default;
};

}  // namespace velk
