#pragma once
// A machine for the real binary: a temporary HOME and vault, and a folder of
// fake Windows tools (with cat and sleep, which they use) as the whole PATH.
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace velk::test {

constexpr const char* k_fakes[] = {"git",    "rustc", "cargo",  "node",  "npm", "python", "go",    "docker", "code",
                                   "pwsh",   "winget", "pip",  "pip3",  "pipx", "pnpm",  "yarn",  "dotnet", "uv",
                                   "rustup", "volta", "nvm",   "pyenv", "choco", "scoop", "net"};

struct Realm {
    TempDir home;
    TempDir bin;
    TempDir vault;
    std::map<std::string, std::string> env;

    // A machine with these fake tools; all of them by default.
    explicit Realm(std::span<const char* const> fakes = k_fakes) {
        namespace stdfs = std::filesystem;
        for (const char* name : fakes) stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / name, bin / name);
        for (const char* name : {"cat", "sleep"}) stdfs::create_symlink(stdfs::path("/bin") / name, bin / name);
        env = base_env(home.path());
        env["PATH"] = bin.path().string();
        env["VELK_FAKE_DATA"] = std::string(VELK_FAKES_DIR) + "/recordings";
        env["VELK_FAKE_LOG"] = (home / "fake.log").string();
        env["USERNAME"] = "astrid";
        env["EDITOR"] = "vim";
    }

    ProcessResult velk(std::vector<std::string> args) {
        args.insert(args.begin(), {"--velk-dir", vault.path().string()});
        return run_velk(args, env);
    }
};

}  // namespace velk::test
