// Crash consistency: each command that writes velk's files is killed with
// SIGKILL at seeded random moments of its run. After every kill each document
// of the velk directory must still read back, `history` and `diff` must still
// work, nothing may be left outside the velk directory and the command's
// destination, and the same command run again must succeed.
//
// The moments are drawn from uninterrupted runs measured first: half over
// the whole run, half over the stretch from its first change in the velk
// directory to its end, where the writes happen. A failure names the seed and
// the delay: VELK_CRASH_SEED=<seed> replays the sequence of draws (scaled to
// the run's measured length), VELK_CRASH_DELAY_US=<delay> repeats one kill;
// VELK_CRASH_RUNS sets the number of kills (50 by default).
//
// A test stops killing once it has spent its budget (VELK_CRASH_BUDGET_S,
// 120 s by default, well inside ctest's 300), and says how far it came: a
// busy or small machine checks fewer kills instead of timing out.
//
// The machine has a few fake tools, one of each kind the commands talk to,
// rather than every package manager: each round runs the command two or
// three times, and a fake is a process of its own to start every time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "asgard/store.hpp"
#include "model/config.hpp"
#include "model/vault.hpp"
#include "services/plugin_store.hpp"
#include "services/storage.hpp"
#include "utils/fs.hpp"

#include "e2e/realm.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

std::optional<std::uint64_t> env_number(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::stoull(text);
}

std::uint64_t suite_seed() { return env_number("VELK_CRASH_SEED").value_or(20261212); }

Clock::duration budget() { return std::chrono::seconds(env_number("VELK_CRASH_BUDGET_S").value_or(120)); }

// A lister writing a file of its own (winget's export), listers printing
// JSON and text, git's configuration, the editor's extensions and PowerShell
// for the profile and the user's variables.
constexpr const char* k_crash_fakes[] = {"winget", "npm", "pip", "cargo", "git", "code", "pwsh"};

// ---- Running and killing -----------------------------------------------------------

struct Outcome {
    bool killed = false;
    int status = -1;  // the exit code of a run that ended by itself
    Clock::duration ran{};
    std::optional<Clock::duration> first_change;  // when the watched folders first changed
};

// The newest change time of the folder and of the folders directly in it:
// any file created, renamed or removed there moves it.
std::int64_t folder_stamp(const stdfs::path& root) {
    auto stamp = [](const stdfs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return std::int64_t{0};
        return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
    };
    std::int64_t newest = stamp(root);
    std::error_code ec;
    for (stdfs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) newest = std::max(newest, stamp(it->path()));
    }
    return newest;
}

// Runs velk with the arguments and environment, output discarded, and kills
// it with SIGKILL once `delay` has passed. The run gets a process group of its
// own so that the kill takes the tools it started with it, as a crash would.
// An uninterrupted run (no delay) notes when `watched` first changed.
Outcome run_killed_after(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const stdfs::path& cwd, std::optional<Clock::duration> delay,
                         const stdfs::path& watched = {}) {
    const std::int64_t unchanged = delay || watched.empty() ? 0 : folder_stamp(watched);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> strings = argv;
    std::vector<char*> args;
    for (auto& s : strings) args.push_back(s.data());
    args.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    Outcome outcome;
    const auto started = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) throw std::runtime_error("spawn failed: " + argv[0]);

    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, delay || unchanged ? WNOHANG : 0);
        if (done == pid) break;
        if (unchanged && !outcome.first_change && folder_stamp(watched) != unchanged) {
            outcome.first_change = Clock::now() - started;
        }
        if (delay && Clock::now() - started >= *delay) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.killed = WIFSIGNALED(status);
            break;
        }
        std::this_thread::sleep_for(Micros(200));
    }
    outcome.ran = Clock::now() - started;
    // What the run started and left behind dies with its group.
    kill(-pid, SIGKILL);
    if (!outcome.killed) outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// ---- Trees -------------------------------------------------------------------------

// Every path below the folder, relative to it; links are not followed.
std::set<std::string> tree(const stdfs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    stdfs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) out.insert(stdfs::relative(it->path(), root).string());
    return out;
}

void replace_contents(const stdfs::path& folder, const stdfs::path& from) {
    for (const auto& entry : stdfs::directory_iterator(folder)) stdfs::remove_all(entry.path());
    stdfs::copy(from, folder, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks);
}

// The files of two trees that differ: missing, extra or with other bytes.
std::vector<std::string> tree_differences(const stdfs::path& expected, const stdfs::path& actual) {
    std::vector<std::string> out;
    const auto want = tree(expected);
    const auto have = tree(actual);
    for (const auto& name : want) {
        if (!have.contains(name)) {
            out.push_back("missing " + name);
        } else if (stdfs::is_regular_file(expected / name) && read_text(expected / name) != read_text(actual / name)) {
            out.push_back("differs " + name);
        }
    }
    for (const auto& name : have) {
        if (!want.contains(name)) out.push_back("extra " + name);
    }
    return out;
}

std::string random_text(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += fmt::format("line {:08x} of filler text\n", gen());
    return text;
}

// ---- The checks after a kill -------------------------------------------------------

using Faults = std::vector<std::string>;

template <class F>
void reads(Faults& faults, const std::string& what, F&& read) {
    try {
        read();
    } catch (const std::exception& e) {
        faults.push_back(what + ": " + e.what());
    }
}

// Every document velk keeps in the velk directory, read with velk's own readers.
void check_documents(const stdfs::path& vault, Faults& faults) {
    if (stdfs::exists(vault / "config.yaml")) {
        reads(faults, "config.yaml", [&] { VelkConfig::from_yaml(fs::read_file(vault / "config.yaml")); });
    }
    auto read_snapshot = [&](const stdfs::path& folder, const std::string& label) {
        reads(faults, label, [&] {
            storage::load_machine(folder);
            storage::load_env(folder);
            storage::load_packages(folder);
            storage::load_vscode(folder);
            storage::load_git_config(folder);
            storage::load_lock(folder);
        });
    };
    if (stdfs::exists(vault / "machine.json")) read_snapshot(vault, "vault root");
    if (stdfs::exists(vault / ".history")) {
        reads(faults, ".history", [&] {
            const HistoryIndex index = HistoryIndex::from_json(fs::read_file(vault / ".history"));
            // A recorded snapshot's folder is whole: written before its entry.
            for (const auto& entry : index.snapshots) {
                const stdfs::path folder = vault / "history" / entry.id;
                read_snapshot(folder, "history/" + entry.id);
                reads(faults, "history/" + entry.id + "/velk.lock digests", [&] {
                    for (const auto& file : storage::load_lock(folder).files) {
                        if (storage::sha256_file(folder / file.path) != file.sha256) {
                            throw std::runtime_error(file.path + " does not match its digest");
                        }
                    }
                });
            }
        });
    }
    if (stdfs::exists(vault / "logs")) {
        for (const auto& entry : stdfs::directory_iterator(vault / "logs")) {
            if (entry.path().extension() != ".json") continue;
            reads(faults, "logs/" + entry.path().filename().string(),
                  [&] {
                      if (!nlohmann::json::accept(fs::read_file(entry.path()))) throw std::runtime_error("not JSON");
                  });
        }
    }
    const stdfs::path store = asgard::store::root_dir(vault);
    if (stdfs::exists(store)) {
        reads(faults, "profile store", [&] {
            for (const auto& name : asgard::store::list_profiles(store)) asgard::store::load_profile(store, name);
            asgard::store::load_state(store);
        });
    }
    if (stdfs::exists(vault / "plugins")) {
        reads(faults, "plugins", [&] {
            for (const auto& plugin : plugins::list_plugins(vault / "plugins")) {
                plugins::load_installed_plugin(vault / "plugins", plugin.manifest.name);
            }
        });
    }
}

// ---- The machine the commands run on -----------------------------------------------

// A Realm with a temporary folder of its own and a working folder, the state
// every run starts from, and the places outside the velk directory watched
// for leftovers.
struct CrashRealm : Realm {
    TempDir tmp;
    TempDir work;
    TempDir saved;  // home and vault as every run starts
    std::set<std::string> destination;  // paths below home the command may write

    CrashRealm() : Realm(k_crash_fakes) {
        env["TMPDIR"] = tmp.path().string();
        env["VELK_FAKE_PS_STATE"] = (home / "user-env.txt").string();
    }

    std::vector<std::string> argv(const std::vector<std::string>& args) const {
        std::vector<std::string> out{velk_binary(), "--velk-dir", vault.path().string()};
        out.insert(out.end(), args.begin(), args.end());
        return out;
    }
    void save() {
        stdfs::create_directories(saved / "home");
        stdfs::create_directories(saved / "vault");
        replace_contents(saved / "home", home.path());
        replace_contents(saved / "vault", vault.path());
    }
    void reset() {
        replace_contents(home.path(), saved / "home");
        replace_contents(vault.path(), saved / "vault");
        for (const auto& entry : stdfs::directory_iterator(tmp.path())) stdfs::remove_all(entry.path());
    }

    // What appeared or went outside the velk directory and the destination.
    void check_outside(Faults& faults) const {
        std::set<std::string> before = tree(saved / "home");
        for (const auto& name : tree(home.path())) {
            if (!before.erase(name) && !destination.contains(name) && name != "fake.log" && name != "user-env.txt") {
                faults.push_back("left in the home folder: " + name);
            }
        }
        for (const auto& name : before) faults.push_back("gone from the home folder: " + name);
        for (const auto& name : tree(tmp.path())) {
            // The one file of the temporary folder: winget writes its export
            // there while the capture waits for it.
            if (!name.starts_with("velk-winget-")) faults.push_back("left in the temporary folder: " + name);
        }
        for (const auto& name : tree(work.path())) faults.push_back("left in the working folder: " + name);
    }
};

// ---- The driver --------------------------------------------------------------------

struct Scenario {
    std::vector<std::string> args;  // the command killed
    // Whatever else the command must leave true after a kill.
    std::function<void(CrashRealm&, Faults&)> check = [](CrashRealm&, Faults&) {};
    // The command run to completion after the kill; the same one by default.
    std::function<std::vector<std::string>(CrashRealm&)> again;
    // What the kill left that the velk directory does not tell, for the tally.
    std::function<std::string(CrashRealm&)> landing = [](CrashRealm&) { return std::string(); };
};

// Where a kill landed, as far as the velk directory tells: the documents of
// the vault root rewritten, the index entries and history folders, and the
// temporary files and half-built folders left behind.
std::string landing(const CrashRealm& r) {
    int rewritten = 0;
    for (const char* name : {"machine.json", "env.json", "packages.json", "vscode_extensions.json",
                             "git_config.json", "velk.lock"}) {
        if (read_text(r.vault / name) != read_text(r.saved / "vault" / name)) ++rewritten;
    }
    std::size_t entries = 0;
    try {
        entries = HistoryIndex::from_json(read_text(r.vault / ".history")).snapshots.size();
    } catch (const std::exception&) {
    }
    std::size_t folders = 0, temporary = 0;
    for (const auto& name : tree(r.vault.path())) {
        const stdfs::path path(name);
        if (path.parent_path() == "history") ++folders;
        if (path.filename().string().find(".tmp-") != std::string::npos) ++temporary;
    }
    const std::size_t scratch = stdfs::exists(r.vault / "temp") ? tree(r.vault / "temp").size() : 0;
    return fmt::format("{}/6 root documents rewritten, {} entries, {} history folders, {} temporary files, "
                       "{} scratch paths{}",
                       rewritten, entries, folders, temporary, scratch,
                       tree(r.tmp.path()).empty() ? "" : ", a winget export in the temporary folder");
}

void kill_repeatedly(CrashRealm& realm, const Scenario& scenario) {
    const auto spent = Clock::now() + budget();
    const auto argv = realm.argv(scenario.args);
    realm.reset();
    // The median of three runs: how long one takes, and when it starts to
    // write into the velk directory.
    std::vector<Clock::duration> lengths, writes;
    for (int i = 0; i < 3; ++i) {
        realm.reset();
        const Outcome whole = run_killed_after(argv, realm.env, realm.work.path(), std::nullopt, realm.vault.path());
        ASSERT_EQ(whole.status, 0) << "the uninterrupted run failed: " << joined("velk", scenario.args);
        lengths.push_back(whole.ran);
        writes.push_back(whole.first_change.value_or(whole.ran * 6 / 10));
    }
    std::sort(lengths.begin(), lengths.end());
    std::sort(writes.begin(), writes.end());
    const Clock::duration length = lengths[1];
    const Clock::duration writing = std::min(writes[1], length);

    const std::uint64_t seed = suite_seed();
    std::vector<Micros> delays;
    if (auto only = env_number("VELK_CRASH_DELAY_US")) {
        delays.push_back(Micros(*only));
    } else {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        const auto runs = env_number("VELK_CRASH_RUNS").value_or(50);
        auto us = [](Clock::duration d) { return static_cast<double>(std::chrono::duration_cast<Micros>(d).count()); };
        // Half over the whole run, half over its writing; a little past the
        // end, so that some runs finish.
        const double end = us(length) * 1.05;
        for (std::uint64_t i = 0; i < runs; ++i) {
            const double from = i % 2 == 0 ? 0.0 : us(writing);
            delays.push_back(Micros(static_cast<std::int64_t>(from + fraction(gen) * (end - from))));
        }
    }

    int killed = 0;
    std::map<std::string, int> tally;
    std::size_t i = 0;
    for (; i < delays.size() && Clock::now() < spent; ++i) {
        realm.reset();
        const Outcome outcome = run_killed_after(argv, realm.env, realm.work.path(), delays[i]);
        if (outcome.killed) ++killed;
        std::string landed = outcome.killed ? landing(realm) : "ran to the end";
        if (outcome.killed) {
            const std::string more = scenario.landing(realm);
            if (!more.empty()) landed += ", " + more;
        }
        ++tally[landed];
        Faults faults;
        if (!outcome.killed && outcome.status != 0) faults.push_back(fmt::format("exit {}", outcome.status));
        check_documents(realm.vault.path(), faults);
        scenario.check(realm, faults);
        realm.check_outside(faults);
        for (const char* command : {"history", "diff"}) {
            const ProcessResult r = realm.velk({command});
            if (r.status != 0) faults.push_back(fmt::format("velk {} exits {}: {}", command, r.status, r.err));
        }
        const ProcessResult again = realm.velk(scenario.again ? scenario.again(realm) : scenario.args);
        if (again.status != 0) faults.push_back(fmt::format("run again, exits {}: {}", again.status, again.err));
        check_documents(realm.vault.path(), faults);
        if (!faults.empty()) {
            std::string all;
            for (const auto& fault : faults) all += "\n  " + fault;
            FAIL() << joined("velk", scenario.args) << ": run " << i << " (seed " << seed << ", killed "
                   << (outcome.killed ? "" : "never; it ended ") << "after " << delays[i].count()
                   << " us; replay with VELK_CRASH_SEED=" << seed << " or VELK_CRASH_DELAY_US=" << delays[i].count()
                   << "):" << all;
        }
    }
    std::printf("%s: %d of %zu runs killed mid-way; an uninterrupted run takes %lld us, writing from %lld us\n",
                joined("velk", scenario.args).c_str(), killed, i,
                static_cast<long long>(std::chrono::duration_cast<Micros>(length).count()),
                static_cast<long long>(std::chrono::duration_cast<Micros>(writing).count()));
    if (i < delays.size()) {
        std::printf("  stopped after %zu of %zu runs: the budget of %lld s was spent\n", i, delays.size(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(budget()).count()));
    }
    for (const auto& [landed, count] : tally) std::printf("  %3d x %s\n", count, landed.c_str());
}

// A realm with one snapshot sealed, the state most scenarios start from.
void seal(CrashRealm& realm) {
    const ProcessResult snap = realm.velk({"snapshot", "--tag", "first"});
    ASSERT_EQ(snap.status, 0) << snap.err;
}

std::string first_id(const CrashRealm& realm) {
    return HistoryIndex::from_json(read_text(realm.vault / ".history")).snapshots.at(0).id;
}

// ---- The commands ------------------------------------------------------------------

TEST(CrashConsistency, Snapshot) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    realm.save();
    kill_repeatedly(realm, {.args = {"snapshot", "--tag", "again"}});
}

// A capture with `keep_last` set prunes a long history once it is sealed.
TEST(CrashConsistency, SnapshotPruningTheHistory) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    VelkConfig config = VelkConfig::from_yaml(read_text(realm.vault / "config.yaml"));
    config.snapshot.keep_last = 2;
    write_text(realm.vault / "config.yaml", config.to_yaml());
    HistoryIndex index = HistoryIndex::from_json(read_text(realm.vault / ".history"));
    const SnapshotMetadata first = index.snapshots.at(0);
    for (int i = 39; i >= 0; --i) {  // newest first, as the index keeps them
        SnapshotMetadata entry = first;
        entry.id = fmt::format("00000000-0000-4000-8000-{:012}", i);
        entry.timestamp = fmt::format("2024-01-01T00:{:02}:00+00:00", i);
        stdfs::copy(realm.vault / "history" / first.id, realm.vault / "history" / entry.id);
        index.snapshots.push_back(entry);
    }
    write_text(realm.vault / ".history", index.to_json_pretty());
    realm.save();
    kill_repeatedly(realm, {.args = {"snapshot"}});
}

TEST(CrashConsistency, ArchiveImport) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    // A large file in the bundle makes the unpacking take a while.
    write_text(realm.vault / "history" / first_id(realm) / "notes.txt", random_text(6 << 20, 1));
    const std::string bundle = (realm.home / "rune.tar.gz").string();
    ASSERT_EQ(realm.velk({"archive", "export", first_id(realm), "--output", bundle}).status, 0);
    realm.save();
    kill_repeatedly(realm, {.args = {"archive", "import", bundle}});
}

// Restore's writes of the user's settings files: each is, after a kill, as
// it was, as the snapshot holds it, or cut short with its old bytes kept
// whole in a backup under "logs".
TEST(CrashConsistency, RestoreSettingsFiles) {
    CrashRealm realm;
    const stdfs::path terminal = "AppData/Local/Packages/Microsoft.WindowsTerminal_8wekyb3d8bbwe/LocalState/settings.json";
    const stdfs::path profile = "Documents/PowerShell/Microsoft.PowerShell_profile.ps1";
    const stdfs::path settings = "AppData/Roaming/Code/User/settings.json";
    const stdfs::path keys = "AppData/Roaming/Code/User/keybindings.json";
    const std::vector<stdfs::path> targets = {terminal, profile, settings, keys};
    realm.env["VELK_FAKE_PS_PROFILE"] = (realm.home / profile).string();
    realm.env["APPDATA"] = (realm.home / "AppData/Roaming").string();
    std::map<stdfs::path, std::pair<std::string, std::string>> versions;  // captured, then edited
    std::uint32_t n = 0;
    for (const auto& target : targets) {
        n += 2;
        versions[target] = {random_text(1 << 20, n), random_text(1 << 20, n + 1)};
        write_text(realm.home / target, versions[target].first);
        realm.destination.insert(target.string());
    }
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    for (const auto& target : targets) write_text(realm.home / target, versions[target].second);
    realm.save();

    auto check = [&](CrashRealm& r, Faults& faults) {
        std::vector<std::string> backups;
        if (stdfs::exists(r.vault / "logs")) {
            for (const auto& entry : stdfs::directory_iterator(r.vault / "logs")) {
                if (entry.path().extension() == ".bak") backups.push_back(read_text(entry.path()));
            }
        }
        for (const auto& target : targets) {
            const std::string now = read_text(r.home / target);
            const auto& [captured, edited] = versions[target];
            if (now == captured || now == edited) continue;
            const bool kept = std::find(backups.begin(), backups.end(), edited) != backups.end();
            if (!captured.starts_with(now) || !kept) faults.push_back("settings file lost: " + target.string());
        }
    };
    kill_repeatedly(realm, {.args = {"restore", "--apply", "--non-interactive", "--only",
                                     "terminal,ps-profile,vscode-settings"},
                            .check = check,
                            .landing = [&](CrashRealm& r) {
                                int restored = 0, cut = 0;
                                for (const auto& target : targets) {
                                    const std::string now = read_text(r.home / target);
                                    if (now == versions[target].first) ++restored;
                                    else if (now != versions[target].second) ++cut;
                                }
                                return fmt::format("{} of {} settings files restored, {} cut short", restored,
                                                   targets.size(), cut);
                            }});
}

// An imported profile is in the store whole or not at all.
TEST(CrashConsistency, ProfileImport) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    const stdfs::path folder = asgard::store::root_dir(realm.vault.path()) / "work";
    write_text(folder / "profile.yaml", "name: work\ndescription: Day job\nenv: {A: 1}\n");
    for (int i = 0; i < 4; ++i) write_text(folder / fmt::format("notes/{}.txt", i), random_text(1 << 20, i));
    TempDir source;
    stdfs::copy(folder, source.path(), stdfs::copy_options::recursive);
    ASSERT_EQ(run_velk({"--velk-dir", realm.vault.path().string(), "profile", "export", "work"}, realm.env,
                       realm.home.path())
                  .status,
              0);
    stdfs::remove_all(folder);
    const std::string bundle = (realm.home / "work.tar.gz").string();
    realm.save();

    auto check = [&](CrashRealm& r, Faults& faults) {
        const stdfs::path imported = asgard::store::root_dir(r.vault.path()) / "work";
        if (!stdfs::exists(imported)) return;
        for (const auto& difference : tree_differences(source.path(), imported)) {
            faults.push_back("profile half imported: " + difference);
        }
    };
    kill_repeatedly(realm, {.args = {"profile", "import", bundle},
                            .check = check,
                            .again = [&](CrashRealm&) {
                                return std::vector<std::string>{"profile", "import", bundle, "--force"};
                            },
                            .landing = [&](CrashRealm& r) {
                                const bool in = stdfs::exists(asgard::store::root_dir(r.vault.path()) / "work");
                                return std::string(in ? "profile in place" : "no profile");
                            }});
}

// Forced over a profile of the same name, every file of the profile holds
// its old bytes or the bundle's, and the user's own files stay.
TEST(CrashConsistency, ProfileImportOverAnExistingProfile) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    const stdfs::path folder = asgard::store::root_dir(realm.vault.path()) / "work";
    auto lay = [&](const stdfs::path& at, const std::string& description, std::uint32_t seed) {
        write_text(at / "profile.yaml", "name: work\ndescription: " + description + "\nenv: {A: 1}\n");
        for (std::uint32_t i = 0; i < 4; ++i) {
            write_text(at / fmt::format("notes/{}.txt", i), random_text(1 << 20, seed + i));
        }
    };
    TempDir bundled, mine;
    lay(bundled.path(), "Bundled", 10);
    lay(mine.path(), "Mine", 20);
    write_text(mine / "own.txt", "own");
    stdfs::create_directories(folder);
    stdfs::copy(bundled.path(), folder, stdfs::copy_options::recursive);
    ASSERT_EQ(run_velk({"--velk-dir", realm.vault.path().string(), "profile", "export", "work"}, realm.env,
                       realm.home.path())
                  .status,
              0);
    stdfs::remove_all(folder);
    stdfs::copy(mine.path(), folder, stdfs::copy_options::recursive);
    const std::string bundle = (realm.home / "work.tar.gz").string();
    realm.save();

    auto check = [&](CrashRealm& r, Faults& faults) {
        const stdfs::path imported = asgard::store::root_dir(r.vault.path()) / "work";
        for (const auto& name : tree(imported)) {
            const stdfs::path path = imported / name;
            if (!stdfs::is_regular_file(path) || stdfs::path(name).filename().string().starts_with(".tmp-")) continue;
            const std::string now = read_text(path);
            const bool old = stdfs::exists(mine / name) && read_text(mine / name) == now;
            const bool fresh = stdfs::exists(bundled / name) && read_text(bundled / name) == now;
            if (!old && !fresh) faults.push_back("profile file cut short: " + name);
        }
        for (const auto& name : tree(mine.path())) {
            if (!stdfs::exists(imported / name)) faults.push_back("profile file lost: " + name);
        }
    };
    kill_repeatedly(realm, {.args = {"profile", "import", bundle, "--force"},
                            .check = check,
                            .landing = [&](CrashRealm& r) {
                                const stdfs::path imported = asgard::store::root_dir(r.vault.path()) / "work";
                                int fresh = 0;
                                for (const auto& name : tree(bundled.path())) {
                                    if (stdfs::is_regular_file(bundled / name) &&
                                        read_text(imported / name) == read_text(bundled / name)) {
                                        ++fresh;
                                    }
                                }
                                return fmt::format("{} of 5 profile files from the bundle", fresh);
                            }});
}

// An installed plugin is in the plugins folder whole or not at all.
TEST(CrashConsistency, PluginInstall) {
    CrashRealm realm;
    ASSERT_NO_FATAL_FAILURE(seal(realm));
    TempDir source;
    write_text(source / "plugin.toml", "name = \"echo\"\nversion = \"1\"\ndescription = \"d\"\nauthor = \"a\"\n"
                                       "executable = \"echo.sh\"\n");
    write_text(source / "echo.sh", "#!/bin/sh\necho ran\n");
    stdfs::permissions(source / "echo.sh", stdfs::perms::owner_all);
    for (int i = 0; i < 4; ++i) write_text(source / fmt::format("lib/{}.dat", i), random_text(1 << 20, i));
    realm.save();

    auto check = [&](CrashRealm& r, Faults& faults) {
        const stdfs::path installed = r.vault / "plugins" / "echo";
        if (!stdfs::exists(installed)) return;
        for (const auto& difference : tree_differences(source.path(), installed)) {
            if (difference != "extra .velk-installed.json") faults.push_back("plugin half installed: " + difference);
        }
        if (!stdfs::exists(installed / ".velk-installed.json")) faults.push_back("plugin installed without its record");
    };
    // Once in place, the plugin runs; until then, it installs.
    kill_repeatedly(realm, {.args = {"plugin", "install", source.path().string()},
                            .check = check,
                            .again = [&](CrashRealm& r) {
                                if (stdfs::exists(r.vault / "plugins" / "echo")) {
                                    return std::vector<std::string>{"plugin", "run", "echo"};
                                }
                                return std::vector<std::string>{"plugin", "install", source.path().string()};
                            },
                            .landing = [&](CrashRealm& r) {
                                const bool in = stdfs::exists(r.vault / "plugins" / "echo");
                                return std::string(in ? "plugin in place" : "no plugin");
                            }});
}

}  // namespace
}  // namespace velk::test
