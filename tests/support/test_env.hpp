#pragma once
// Test helpers for code that reads the process environment and runs tools:
// a scoped change of environment variables, and a folder of fake tools that
// becomes the whole PATH, so that the machine's real tools are never found.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "support/test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velk::test {

inline void set_env_var(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    auto wide = [](const std::string& s) { return platform::from_utf8(s).wstring(); };
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

// Sets variables for the lifetime of the object, then restores them.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) set(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) set_env_var(name, value);
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.count(name)) m_saved[name] = platform::get_env(name);
        set_env_var(name, value);
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

#ifndef _WIN32
// A temporary folder of fake tools (links to tests/fakes) and of the few
// system tools the fakes need; PATH is that folder alone while it lives.
class FakeBin {
public:
    FakeBin() { m_env.set("PATH", platform::to_utf8(m_dir.path())); }
    const std::filesystem::path& path() const { return m_dir.path(); }

    FakeBin& fake(const std::string& name) {
        std::filesystem::create_symlink(std::filesystem::path(VELK_FAKES_DIR) / name, m_dir.path() / name);
        return *this;
    }
    FakeBin& system(const std::string& name) {
        for (const char* dir : {"/usr/bin", "/bin"}) {
            std::filesystem::path tool = std::filesystem::path(dir) / name;
            if (std::filesystem::exists(tool)) {
                std::filesystem::create_symlink(tool, m_dir.path() / name);
                return *this;
            }
        }
        throw std::runtime_error("no system tool " + name);
    }
    // A shell script written on the spot, for one-off behaviour.
    FakeBin& script(const std::string& name, const std::string& body) {
        auto file = m_dir.path() / name;
        std::filesystem::remove(file);  // never write through a link to a fake
        write_text(file, "#!/bin/sh\n" + body);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return *this;
    }
    // A program found on PATH that cannot be started: its interpreter is missing.
    FakeBin& unstartable(const std::string& name) {
        auto file = m_dir.path() / name;
        std::filesystem::remove(file);  // never write through a link to a fake
        write_text(file, "#!/nonexistent/interpreter\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return *this;
    }
    ScopedEnv& env() { return m_env; }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};
#endif

}  // namespace velk::test
