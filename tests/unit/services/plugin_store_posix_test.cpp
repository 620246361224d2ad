// Installed plugins in a temporary plugins folder: the record's bytes, its
// reader, the flows, the copy and the safe forms around names, links and
// the plugins folder itself.

#include "services/plugin_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/error.hpp"
#include "support/bounded.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"

namespace velk::plugins {
namespace {

namespace stdfs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// The name and executable are spliced into the TOML raw, so callers must escape any quote or
// backslash themselves, as the refused-names test does.
std::string manifest_text(const std::string& name, const std::string& executable = "run.sh") {
    return "name = \"" + name + "\"\nversion = \"1.2\"\ndescription = \"d\"\nauthor = \"a\"\nexecutable = \"" +
           executable + "\"\n";
}

// The shebang plus mode 0755 let run_plugin execute the script directly; the result of chmod is
// not checked.
void write_script(const stdfs::path& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A source folder with a manifest and its program.
stdfs::path make_source(const TempDir& dir, const std::string& name, const std::string& script = "exit 0\n") {
    // The source lives at "src-<name>" beside, not inside, any plugins folder the test uses.
    stdfs::path source = dir / ("src-" + name);
    stdfs::create_directories(source);
    write_text(source / "plugin.toml", manifest_text(name));
    write_script(source / "run.sh", script);
    return source;
}

// Seconds and nanoseconds are given separately so a test can pin the exact fraction digits of
// installed_at.
UtcTime at(std::int64_t seconds, std::int64_t nanos = 0) {
    return UtcTime(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

TEST(PluginStoreTest, InstallWritesTheRecordBytesAndCopies) {
    TempDir dir;
    const stdfs::path plugins = dir / "velk/plugins";
    const stdfs::path source = make_source(dir, "hello");
    // plugins does not exist yet, so install creates the whole velk/plugins chain.
    Installed installed = install_plugin(plugins, source, at(1700000000));
    EXPECT_EQ(installed.folder, plugins / "hello");
    // The record nests the full manifest with its nulls and stores install_path as the absolute
    // folder string. installed_at has a +00:00 offset and no fraction for a whole-second time,
    // enabled starts true and checksum null.
    EXPECT_EQ(read_text(installed_record_path(installed.folder)),
              "{\n  \"manifest\": {\n    \"name\": \"hello\",\n    \"version\": \"1.2\",\n    \"description\": \"d\",\n"
              "    \"author\": \"a\",\n    \"license\": null,\n    \"repository\": null,\n    \"homepage\": null,\n"
              "    \"executable\": \"run.sh\",\n    \"min_velk_version\": null,\n    \"commands\": [],\n"
              "    \"env_vars\": [],\n    \"dependencies\": [],\n    \"hooks\": []\n  },\n  \"install_path\": \"" +
                  (plugins / "hello").string() +
                  "\",\n  \"installed_at\": \"2023-11-14T22:13:20+00:00\",\n  \"enabled\": true,\n"
                  "  \"checksum\": null\n}");
    EXPECT_TRUE(stdfs::exists(plugins / "hello/run.sh"));
    // Reading the file back yields the same value install returned, so writing and reading the
    // record round-trip.
    EXPECT_EQ(read_installed_record(installed.folder), installed.record);

    // A second install of the same name is refused before anything changes.
    write_text(plugins / "hello/marker", "x");
    // The marker written just before must survive this refused second install, proving nothing in
    // the folder was touched. This call also leaves out the time argument.
    EXPECT_EQ(test::chain_text([&] { install_plugin(plugins, source); }),
              "plugin 'hello' is already installed at " + (plugins / "hello").string() +
                  "; remove it first or pick a different name");
    EXPECT_TRUE(stdfs::exists(plugins / "hello/marker"));
}

TEST(PluginStoreTest, InstalledAtTakesTheFewestFractionDigits) {
    // The fraction uses groups of three digits, the fewest that hold the value exactly. For
    // example, 120,000,000 ns gives ".120", 1,000 ns needs six digits, 7 ns needs nine, and zero
    // gives no fraction at all.
    const std::vector<std::pair<UtcTime, std::string>> cases = {
        {at(0), "1970-01-01T00:00:00+00:00"},
        {at(0, 120'000'000), "1970-01-01T00:00:00.120+00:00"},
        {at(0, 1'000), "1970-01-01T00:00:00.000001+00:00"},
        {at(0, 7), "1970-01-01T00:00:00.000000007+00:00"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(InstalledPlugin::from_manifest({}, "p", time).installed_at, text);
    std::string text;
    json::Writer writer(text);
    // A path holding byte 0xFF is not valid UTF-8. serialize throws, and the writer's text stays
    // empty, so no partial JSON is left behind.
    EXPECT_EQ(test::chain_text([&] { InstalledPlugin::from_manifest({}, "bad\xFF").serialize(writer); }),
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(text, "");
}

TEST(PluginStoreTest, RecordReaderFaults) {
    const std::string manifest_json =
        "{\"name\": \"n\", \"version\": \"v\", \"description\": \"d\", \"author\": \"a\", \"executable\": \"e\"}";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // the chain after the context; empty: it loads
    };
    // An empty expected string means the record loads; the extra top-level key "x" is accepted.
    // "no manifest first" reports only manifest, the first required field in order. "null list"
    // shows that a null is not read as an empty list, and its type error comes before the missing
    // version and other fields. A repeated JSON key is an error.
    const std::vector<Case> cases = {
        {"minimal, extra key", "{\"manifest\": " + manifest_json +
                                   ", \"install_path\": \"p\", \"installed_at\": \"t\", \"enabled\": false, \"x\": 1}",
         ""},
        {"no enabled", "{\"manifest\": " + manifest_json + ", \"install_path\": \"p\", \"installed_at\": \"t\"}",
         "parsing {} | missing field `enabled` at line 1 column"},
        {"no manifest first", "{\"enabled\": true}", "parsing {} | missing field `manifest`"},
        {"twice", "{\"manifest\": " + manifest_json + ", \"manifest\": " + manifest_json + "}",
         "duplicate field `manifest`"},
        {"a string", "\"x\"", "expected struct InstalledPlugin"},
        {"null list", "{\"manifest\": {\"name\": \"n\", \"hooks\": null}}", "invalid type: null, expected a sequence"},
        {"not JSON", "{", "parsing {} | "},
        {"not UTF-8", "{\"x\": \"\xC3\x28\"}", "reading {} | stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_text(installed_record_path(dir.path()), c.text);
        // The cast discards the optional the reader returns, since only the error chain matters
        // here.
        const std::string got = test::chain_text([&] { (void)read_installed_record(dir.path()); });
        std::string expected = c.expected;
        if (auto pos = expected.find("{}"); pos != std::string::npos) {
            expected.replace(pos, 2, installed_record_path(dir.path()).string());
        }
        // "(no error)" is the chain text of a call that did not throw.
        if (expected.empty()) {
            EXPECT_EQ(got, "(no error)") << c.what;
        } else {
            EXPECT_NE(got.find(expected), std::string::npos) << c.what << "\n" << got;
        }
    }
    // A folder with no record file gives an empty optional, not an error.
    TempDir empty;
    EXPECT_FALSE(read_installed_record(empty.path()));
}

TEST(PluginStoreTest, EnableAndDisableKeepTheChecksumAndDropExtraKeys) {
    TempDir dir;
    const stdfs::path plugins = dir / "plugins";
    install_plugin(plugins, make_source(dir, "p"));
    std::string text = read_text(plugins / "p/.velk-installed.json");
    // The literal "checksum": null is exactly 16 characters. An unknown "extra" key is injected
    // beside the new checksum.
    text.replace(text.find("\"checksum\": null"), 16, "\"checksum\": \"sha256:ab\", \"extra\": 5");
    write_text(plugins / "p/.velk-installed.json", text);
    // Toggling rewrites the record from its parsed form, so the checksum survives while the
    // unknown key is dropped.
    set_plugin_enabled(plugins, "p", false);
    EXPECT_FALSE(load_installed_plugin(plugins, "p").enabled);
    set_plugin_enabled(plugins, "p", true);
    // Enabling an already enabled plugin is accepted.
    set_plugin_enabled(plugins, "p", true);
    const std::string after = read_text(plugins / "p/.velk-installed.json");
    // checksum must still be the last key, directly before the closing brace.
    EXPECT_NE(after.find("\"checksum\": \"sha256:ab\"\n}"), std::string::npos) << after;
    EXPECT_EQ(after.find("extra"), std::string::npos);
    EXPECT_TRUE(load_installed_plugin(plugins, "p").enabled);
}

TEST(PluginStoreTest, ManifestOnlyFolderLoadsEnabledAndGetsARecordAtDisable) {
    TempDir dir;
    const stdfs::path plugins = dir / "plugins";
    write_text(plugins / "m/plugin.toml", manifest_text("m"));
    // A folder with only plugin.toml counts as installed and enabled, with install_path set to
    // that folder; loading it writes no record.
    InstalledPlugin loaded = load_installed_plugin(plugins, "m");
    EXPECT_TRUE(loaded.enabled);
    EXPECT_EQ(loaded.install_path, (plugins / "m").string());
    EXPECT_FALSE(stdfs::exists(plugins / "m/.velk-installed.json"));
    // Disabling such a folder creates its record, since the enabled flag needs somewhere to live.
    set_plugin_enabled(plugins, "m", false);
    EXPECT_FALSE(read_installed_record(plugins / "m")->enabled);

    // An existing folder is found by name even when empty, so it fails under the manifest's
    // reading context instead of "not installed".
    stdfs::create_directories(plugins / "empty");
    EXPECT_EQ(test::chain_text([&] { load_installed_plugin(plugins, "empty"); })
                  .rfind("reading manifest at " + (plugins / "empty/plugin.toml").string(), 0),
              0u);
    EXPECT_EQ(test::chain_text([&] { load_installed_plugin(plugins, "Nope"); }), "plugin 'Nope' not installed");
}

TEST(PluginStoreTest, ListSortsByNameAndPassesOverBareFolders) {
    TempDir dir;
    const stdfs::path plugins = dir / "plugins";
    // The plugins folder was never created, and listing a missing folder yields an empty list.
    EXPECT_TRUE(list_plugins(plugins).empty());
    install_plugin(plugins, make_source(dir, "zeta"));
    install_plugin(plugins, make_source(dir, "alpha"));
    write_text(plugins / "middle/plugin.toml", manifest_text("middle"));
    stdfs::create_directories(plugins / "bare");
    write_text(plugins / "loose-file", "x");
    set_plugin_enabled(plugins, "zeta", false);
    std::vector<std::string> names;
    // The trailing "-" marks a disabled plugin. Folders with neither manifest nor record, and
    // loose files, are passed over; the rest come back sorted by name.
    for (const auto& p : list_plugins(plugins)) names.push_back(p.manifest.name + (p.enabled ? "" : "-"));
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "middle", "zeta-"}));

    // Once the bare folder holds a record, that record is read. A record that fails to parse makes
    // the whole listing fail with its parsing context rather than being skipped.
    write_text(plugins / "bare/.velk-installed.json", "not json");
    EXPECT_NE(test::chain_text([&] { list_plugins(plugins); }).find("parsing " + (plugins / "bare/.velk-installed.json").string()),
              std::string::npos);
}

// Only files named exactly .velk-installed.json are skipped, at any depth, so the all-capitals
// name is copied. A link to a file is copied as a regular file holding its target's contents.
TEST(PluginStoreTest, CopySkipsRecordsAndCopiesFileLinksButNotFolderLinks) {
    TempDir dir;
    const stdfs::path source = dir / "source";
    write_text(source / ".velk-installed.json", "top");
    write_text(source / "sub/deeper/.velk-installed.json", "nested");
    write_text(source / "sub/deeper/file", "content");
    write_text(source / ".VELK-INSTALLED.JSON", "capitals");
    write_text(dir / "outside.txt", "linked");
    stdfs::create_symlink(dir / "outside.txt", source / "link.txt");
    stdfs::create_directories(dir / "dest");
    copy_dir_recursive(source, dir / "dest");
    EXPECT_FALSE(stdfs::exists(dir / "dest/.velk-installed.json"));
    EXPECT_FALSE(stdfs::exists(dir / "dest/sub/deeper/.velk-installed.json"));
    EXPECT_EQ(read_text(dir / "dest/sub/deeper/file"), "content");
    EXPECT_EQ(read_text(dir / "dest/.VELK-INSTALLED.JSON"), "capitals");
    EXPECT_FALSE(stdfs::is_symlink(dir / "dest/link.txt"));
    EXPECT_EQ(read_text(dir / "dest/link.txt"), "linked");

    stdfs::create_directories(dir / "elsewhere");
    // A link to a folder is refused; the error is the link's path with no "copying" context.
    stdfs::create_directory_symlink(dir / "elsewhere", source / "folder-link");
    stdfs::create_directories(dir / "dest2");
    EXPECT_EQ(test::chain_text([&] { copy_dir_recursive(source, dir / "dest2"); }),
              (source / "folder-link").string() + " is a link to a folder");

    stdfs::create_directories(dir / "empty");
    stdfs::create_directories(dir / "dest3");
    // An empty source leaves the destination empty.
    copy_dir_recursive(dir / "empty", dir / "dest3");
    EXPECT_TRUE(stdfs::is_empty(dir / "dest3"));
}

// An entry that cannot be copied is named with what it is: a FIFO or a
// device before anything is read from it, the system's failures under the
// entry's name.
TEST(PluginStoreTest, CopyNamesTheEntryItCannotCopy) {
    TempDir dir;
    const stdfs::path source = dir / "source";
    stdfs::create_directories(source / "sub");
    // The FIFO sits one level down, so the type check is shown to apply during the recursive walk.
    ASSERT_EQ(::mkfifo((source / "sub/pipe").c_str(), 0600), 0);
    stdfs::create_directories(dir / "dest");
    test::expect_bounded_failure([&] { copy_dir_recursive(source, dir / "dest"); },
                                 {(source / "sub/pipe").string() + " is not a regular file"});
    stdfs::remove(source / "sub/pipe");
    // A link to /dev/zero is followed and refused by its target's type, before a read of that
    // endless device could begin.
    stdfs::create_symlink("/dev/zero", source / "sub/zero");
    test::expect_bounded_failure([&] { copy_dir_recursive(source, dir / "dest"); },
                                 {(source / "sub/zero").string() + " is not a regular file"});
    stdfs::remove(source / "sub/zero");
    // A dangling link fails in the system call and is reported under "copying <path>" with the
    // system's message.
    stdfs::create_symlink(dir / "missing", source / "sub/dangling");
    EXPECT_EQ(test::chain_text([&] { copy_dir_recursive(source, dir / "dest"); }),
              "copying " + (source / "sub/dangling").string() + " | No such file or directory");

    const stdfs::path plugins = dir / "velk/plugins";
    const stdfs::path plugin = make_source(dir, "piped");
    stdfs::create_directories(dir / "elsewhere");
    stdfs::create_directory_symlink(dir / "elsewhere", plugin / "assets");
    // Inside install_plugin the copy failure gains an "installing plugin '<name>' from <source>"
    // context, and no plugin folder is created.
    EXPECT_EQ(test::chain_text([&] { install_plugin(plugins, plugin); }),
              "installing plugin 'piped' from " + plugin.string() + " | " + (plugin / "assets").string() +
                  " is a link to a folder");
    EXPECT_FALSE(stdfs::exists(plugins / "piped"));
}

// A copy that fails part-way leaves no plugin behind, listed or not, and
// nothing in the scratch folder.
TEST(PluginStoreTest, AFailedCopyLeavesNoPluginBehind) {
    // The source's folder link makes the copy fail part-way through install.
    TempDir dir;
    const stdfs::path plugins = dir / "velk/plugins";
    const stdfs::path source = make_source(dir, "half");
    stdfs::create_directories(dir / "elsewhere");
    stdfs::create_directory_symlink(dir / "elsewhere", source / "folder-link");
    EXPECT_NE(test::chain_text([&] { install_plugin(plugins, source); }), "(no error)");
    EXPECT_FALSE(stdfs::exists(plugins / "half"));
    EXPECT_TRUE(list_plugins(plugins).empty());
    // velk/temp must exist for std::filesystem::is_empty not to throw. The check shows install
    // stages its copy in a temp folder beside plugins and empties it on failure.
    EXPECT_TRUE(stdfs::is_empty(dir / "velk/temp"));
    stdfs::remove(source / "folder-link");
    // Once the link is removed the same source installs, so the failed attempt left nothing that
    // blocks a retry.
    EXPECT_EQ(install_plugin(plugins, source).folder, plugins / "half");
    EXPECT_TRUE(stdfs::exists(plugins / "half/run.sh"));
}

TEST(PluginStoreTest, RefusedNamesTouchNothing) {
    TempDir dir;
    const stdfs::path plugins = dir / "velk/plugins";
    write_text(plugins / "sentinel/plugin.toml", manifest_text("sentinel"));
    write_text(dir / "velk/config.yaml", "kept");
    // The list covers the empty name, dot-only names, names ending in a dot or space, both slash
    // kinds, a colon and an embedded NUL.
    const std::vector<std::string> names = {"", ".", "..", "...", ".. ", "a/b", "a\\b", "c:x", std::string("a\0b", 3),
                                            "x.", "x "};
    for (const auto& name : names) {
        // Each of the four name-taking calls must reject every name with "invalid plugin name".
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { remove_plugin(plugins, name); }, [&] { set_plugin_enabled(plugins, name, false); },
                 [&] { run_plugin(plugins, name, {}); }, [&] { load_installed_plugin(plugins, name); }}) {
            EXPECT_NE(test::chain_text(call).find("invalid plugin name"), std::string::npos) << "[" << name << "]";
        }
        const std::string toml_name = name == std::string("a\0b", 3) ? "a\\u0000b" : name;
        stdfs::path source = dir / "src";
        stdfs::remove_all(source);
        write_text(source / "plugin.toml", manifest_text(toml_name == "a\\b" ? "a\\\\b" : toml_name));
        EXPECT_NE(test::chain_text([&] { install_plugin(plugins, source); }).find("invalid plugin name"), std::string::npos)
            << "[" << name << "]";
    }
    // The sentinel, the sibling config.yaml and exactly one entry under plugins remain. So no
    // refused name, "." or ".." included, created or removed anything.
    EXPECT_TRUE(stdfs::exists(plugins / "sentinel/plugin.toml"));
    EXPECT_EQ(read_text(dir / "velk/config.yaml"), "kept");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(plugins)) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(PluginStoreTest, InstallingAFolderThatHoldsThePluginsFolderCreatesNothing) {
    TempDir dir;
    const stdfs::path source = dir / "project";
    write_text(source / "plugin.toml", manifest_text("self"));
    // The source is refused whether it holds a hidden .velk/plugins or a plain plugins folder, and
    // the plugins folder is not even created.
    for (const stdfs::path& plugins : {source / ".velk/plugins", source / "plugins"}) {
        EXPECT_NE(test::chain_text([&] { install_plugin(plugins, source); }).find("it holds the plugins folder"),
                  std::string::npos);
        EXPECT_FALSE(stdfs::exists(plugins));
    }
    // Reached through a link, the plugins folder is still inside the source.
    stdfs::create_directory_symlink(source, dir / "via-link");
    // This folder exists so the path through the link resolves. The test shows the containment
    // check compares resolved locations, not path text.
    stdfs::create_directories(source / "v/plugins");
    EXPECT_NE(test::chain_text([&] { install_plugin(dir / "via-link/v/plugins", source); }).find("holds the plugins folder"),
              std::string::npos);
    EXPECT_FALSE(stdfs::exists(source / "v/plugins/self"));
    // A source that is not a directory is refused with its path.
    EXPECT_EQ(test::chain_text([&] { install_plugin(dir / "plugins", dir / "nowhere"); }),
              "source must be a directory: " + (dir / "nowhere").string());
}

TEST(PluginStoreTest, RemoveDeletesLinksNotWhatTheyPointTo) {
    TempDir dir;
    const stdfs::path plugins = dir / "plugins";
    install_plugin(plugins, make_source(dir, "p"));
    write_text(dir / "precious/file", "keep");
    stdfs::create_directory_symlink(dir / "precious", plugins / "p/link");
    // Removal deletes the link inside the plugin but not the folder it points to; the call returns
    // the removed folder's path.
    EXPECT_EQ(remove_plugin(plugins, "p"), plugins / "p");
    EXPECT_FALSE(stdfs::exists(plugins / "p"));
    EXPECT_EQ(read_text(dir / "precious/file"), "keep");

    // A plugins entry that is itself a folder link is accepted by remove_plugin and deleted as a
    // link, leaving its target intact.
    stdfs::create_directory_symlink(dir / "precious", plugins / "q");
    remove_plugin(plugins, "q");
    EXPECT_EQ(read_text(dir / "precious/file"), "keep");
    // The second remove finds nothing, so removing is not silently repeatable.
    EXPECT_EQ(test::chain_text([&] { remove_plugin(plugins, "q"); }), "plugin 'q' not installed");
}

TEST(PluginStoreTest, RunCollectsRawOutputWithInputClosed) {
    TempDir dir;
    const stdfs::path plugins = dir / "plugins";
    install_plugin(plugins, make_source(dir, "hello", "printf hello; exit 3\n"));
    PluginRun run = run_plugin(plugins, "hello", {});
    EXPECT_EQ(run.executable, plugins / "hello/run.sh");
    // stdout comes back raw, with no newline added.
    EXPECT_EQ(run.output.out, "hello");
    // A nonzero exit code is returned in the output, not thrown.
    EXPECT_EQ(run.output.code, 3);

    // The script writes exactly 2^20 bytes to stderr before anything to stdout. It then prints
    // each argument in brackets and tests whether stdin has data.
    install_plugin(plugins, make_source(dir, "echo",
                                        "head -c 1048576 /dev/zero | tr '\\0' x >&2\n"
                                        "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                                        "if read line; then echo got-input; else echo at-end; fi\n"));
    run = run_plugin(plugins, "echo", {"a b", "--flag", "-x", ""});
    // Arguments pass through verbatim: one holding a space, ones shaped like flags, and an empty
    // one. stdin is closed, so read sees end of input.
    EXPECT_EQ(run.output.out, "[a b][--flag][-x][]at-end\n");
    // All 1,048,576 stderr bytes are collected alongside stdout.
    EXPECT_EQ(run.output.err.size(), 1048576u);
    EXPECT_EQ(run.output.code, 0);

    // A disabled plugin is refused with a hint naming the enable command.
    set_plugin_enabled(plugins, "echo", false);
    EXPECT_EQ(test::chain_text([&] { run_plugin(plugins, "echo", {}); }),
              "plugin 'echo' is disabled; run `velk plugin enable echo` to enable it");
    // A missing executable is reported with its full path.
    stdfs::remove(plugins / "hello/run.sh");
    EXPECT_EQ(test::chain_text([&] { run_plugin(plugins, "hello", {}); }),
              "plugin executable not found: " + (plugins / "hello/run.sh").string());
}

TEST(PluginStoreTest, AMovedVelkDirectoryStillRunsAndDisablesItsPlugin) {
    TempDir dir;
    install_plugin(dir / "old/plugins", make_source(dir, "p", "printf ran\n"));
    stdfs::rename(dir / "old", dir / "new");
    const stdfs::path plugins = dir / "new/plugins";
    // The stored install_path still names the old folder. Running and disabling instead use the
    // plugins folder given to them.
    EXPECT_EQ(run_plugin(plugins, "p", {}).output.out, "ran");
    set_plugin_enabled(plugins, "p", false);
    EXPECT_FALSE(read_installed_record(plugins / "p")->enabled);
    // Disabling after the move does not recreate the old location.
    EXPECT_FALSE(stdfs::exists(dir / "old"));
    // The record keeps the path it was built with.
    EXPECT_EQ(read_installed_record(plugins / "p")->install_path, (dir / "old/plugins/p").string());
}

}  // namespace
}  // namespace velk::plugins
