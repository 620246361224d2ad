#pragma once
// What the realm wizard and editor tests hand them: a velk directory, a
// scripted user, a scripted desktop and an app list of the test's own.

#include "asgard/start_apps.hpp"
#include "asgard/store.hpp"
#include "commands/realm_prompts.hpp"
#include "support/scripted_windows.hpp"
#include "support/test_support.hpp"
#include "ui/prompt.hpp"

namespace velk::test {

struct RealmKit {
    TempDir dir;
    ui::ScriptedPrompter prompter;
    ScriptedWindows windows;
    asgard::StartAppCache cache;

    commands::RealmIo io() { return commands::RealmIo{prompter, windows, cache}; }
    std::filesystem::path root() const { return asgard::store::root_dir(dir.path()); }
};

}  // namespace velk::test
