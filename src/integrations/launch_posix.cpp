/*
 * Spawns a program through posix_spawnp, with stdin, stdout and stderr opened on /dev/null, an
 * optional working folder, the merged environment and, when detaching, a new session.
 * spawn_detached and spawn_command differ only in the folder and the session flag. Failures
 * surface under a "failed to spawn" context.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <fmt/format.h>

#include "base/error.hpp"
#include "integrations/launch.hpp"

extern char** environ;

namespace velk::launch {
namespace {

// The pointers point into `words`, which must outlive the returned vector and stay unchanged; the
// trailing null ends the array as exec expects.
std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// The program name becomes argv[0], followed by the arguments.
std::vector<std::string> words_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Pairs each init with its destroy, so every exit from spawn, throws included, releases the
// actions and attributes.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The stand-in of a new console and process group is a session of its own.
std::uint32_t spawn(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<std::string>& cwd, const EnvOverrides& env, bool own_session) {
    return with_context(fmt::format("failed to spawn `{}`", program), [&] {
        SpawnSetup setup;
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
        // An empty folder is treated like none, and the child stays in the caller's folder.
        if (cwd && !cwd->empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cwd->c_str());
        // POSIX_SPAWN_SETSID detaches the child from this terminal's session and process group.
        if (own_session) posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
        std::vector<std::string> block;
        // Names are compared exactly here, as POSIX environments are case-sensitive.
        for (const auto& entry : merged_environment(platform::environment_block(), env, false)) {
            block.push_back(entry.name + "=" + entry.value);
        }
        auto envp = argv_of(block);
        auto words = words_of(program, args);
        auto argv = argv_of(words);
        pid_t pid = 0;
        // posix_spawnp searches PATH when the name has no slash, and returns an error number
        // instead of setting errno, hence throw_io(rc).
        const int rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
        if (rc != 0) throw_io(rc);
        return static_cast<std::uint32_t>(pid);
    });
}

}  // namespace

std::uint32_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& cwd, const EnvOverrides& env) {
    return spawn(program, args, cwd, env, true);
}

void spawn_command(const std::string& program, const std::vector<std::string>& args, const EnvOverrides& env) {
    spawn(program, args, std::nullopt, env, false);
}

}  // namespace velk::launch
