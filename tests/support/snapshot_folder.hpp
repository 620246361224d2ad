#pragma once
// A snapshot folder for upload tests: the fixture vault's documents, an
// environment with secrets in it, and a fixed lock.

#include <filesystem>

#include "model/record_json.hpp"
#include "services/storage.hpp"

namespace velk::test {

inline const std::filesystem::path k_service_fixtures =
    std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/services/fixtures";

inline void write_snapshot_folder(const std::filesystem::path& folder) {
    namespace stdfs = std::filesystem;
    stdfs::create_directories(folder);
    for (const char* name : {"machine.json", "packages.json", "vscode_extensions.json", "git_config.json"}) {
        stdfs::copy_file(k_service_fixtures / "vault" / name, folder / name);
    }
    auto env = storage::load_env(k_service_fixtures / "vault");
    env.user_variables.push_back({"GITHUB_TOKEN", "plain", VariableScope::user});
    env.user_variables.push_back({"Path", "C:\\bin", VariableScope::user});
    env.user_variables.push_back({"HARMLESS", "ghp_abcdefghijklmnopqrstuvwxyz0123456789", VariableScope::user});
    env.machine_variables.push_back({"API_KEY", "k", VariableScope::machine});
    env.powershell_profile->content = "$env:SECRET = 'x'\r\nSet-Alias ll ls\r\n";
    record::write_json(folder / "env.json", env);
    stdfs::copy_file(k_service_fixtures / "upload/velk.lock", folder / "velk.lock");
}

}  // namespace velk::test
