#include <spawn.h>
#include <sys/types.h>

#include "base/error.hpp"
#include "integrations/launch.hpp"

extern char** environ;

namespace velk::launch {

void start_detached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw_io(rc);
}

}  // namespace velk::launch
