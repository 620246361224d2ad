/*
 * Builds the first-run configuration and converts VelkConfig to and from YAML through the generic
 * record field tables.
 */
#include "model/config.hpp"

#include "model/record_yaml.hpp"

namespace velk {

VelkConfig VelkConfig::defaults() {
    VelkConfig config;
    // Only the manager list differs from the member initialisers.
    config.restore.package_managers = {"winget", "chocolatey", "scoop", "npm",    "pip", "cargo",
                                       "pipx",   "pnpm",       "yarn",  "dotnet", "go",  "uv"};
    return config;
}

std::string VelkConfig::to_yaml() const { return record::to_yaml(*this); }

VelkConfig VelkConfig::from_yaml(std::string_view text) { return record::from_yaml<VelkConfig>(text); }

}  // namespace velk
