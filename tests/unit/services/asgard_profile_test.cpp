/*
 * Pins the YAML profile format read by parse_profile and written by write_profile. Writer tests
 * compare exact text, including which strings get quoted and the shapes a layout takes, and every
 * written profile must parse back equal. Reader tests feed a one-app profile whose layout value
 * varies, mapping each accepted spelling to a WindowLayout and each rejected one to its error
 * text. They also check the messages for missing, duplicate and mistyped fields. The rest covers
 * name validation, url_label and preset labels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/profile.hpp"
#include "support/test_support.hpp"

namespace velk::asgard {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// With only a name set, every other field takes its default, and the written text is just the name
// line because unset fields are left out.
TEST(ProfileFile, OnlyNameReadsEmptyAndWritesBackOneKey) {
    const Profile p = parse_profile("name: work\n");
    EXPECT_EQ(p, Profile{.name = "work"});
    EXPECT_EQ(write_profile(p), "name: work\n");
}

TEST(ProfileFile, WriterGolden) {
    Profile p;
    p.name = "work";
    p.description = "Day job";
    // Keys are written in byte order, so A precedes a and b in the expected text.
    p.env = {{"b", "2"}, {"A", "x y"}, {"a", "true"}};
    // The three apps cover the layout shapes. A plain preset is written as one word, a
    // TargetedPreset as a preset and monitor map, and LayoutBounds as x, y, width and height.
    p.startup_apps = {
        StartupApp{.name = "Term", .command = "wt.exe", .args = {"-p", "dev"}, .cwd = "C:\\src",
                   .window = WindowState::maximized, .layout = WindowLayout{LayoutPreset::snap_left}},
        StartupApp{.name = "Code", .command = "code", .layout = WindowLayout{TargetedPreset{LayoutPreset::top_half, 1}}},
        StartupApp{.name = "Mail", .command = "outlook", .window = WindowState::minimized,
                   .layout = WindowLayout{LayoutBounds{-10, 0, 800, 600}}},
    };
    // Set to an empty string rather than left unset, so it is still written, as an explicit ""
    // line.
    p.vscode_workspace = "";
    p.browser_urls = {BrowserEntry{"wiki", "https://www.wiki/x"}};
    // Texts YAML would read as another type are quoted: "true", "2", "-p" and the key "y". Plain
    // text such as C:\src stays bare. window is written for each app even when it is normal.
    EXPECT_EQ(write_profile(p),
              "name: work\n"
              "description: Day job\n"
              "env:\n"
              "  A: x y\n"
              "  a: \"true\"\n"
              "  b: \"2\"\n"
              "startup_apps:\n"
              "  - name: Term\n"
              "    command: wt.exe\n"
              "    args:\n"
              "      - \"-p\"\n"
              "      - dev\n"
              "    cwd: C:\\src\n"
              "    window: maximized\n"
              "    layout: SnapLeft\n"
              "  - name: Code\n"
              "    command: code\n"
              "    window: normal\n"
              "    layout:\n"
              "      preset: TopHalf\n"
              "      monitor: 1\n"
              "  - name: Mail\n"
              "    command: outlook\n"
              "    window: minimized\n"
              "    layout:\n"
              "      x: -10\n"
              "      \"y\": 0\n"
              "      width: 800\n"
              "      height: 600\n"
              "vscode_workspace: \"\"\n"
              "browser_urls:\n"
              "  - name: wiki\n"
              "    url: https://www.wiki/x\n");
    // The written text must parse back to an equal profile.
    EXPECT_EQ(parse_profile(write_profile(p)), p);
}

TEST(ProfileFile, AwkwardTextsRoundTrip) {
    Profile p;
    p.name = "x";
    // The texts are ones YAML could misread as null, booleans, numbers, sequence items, maps,
    // comments, anchors, aliases or flow collections. The list adds edge spaces, line breaks,
    // tabs, quotes, backslashes and a non-ASCII character.
    const std::vector<std::string> texts = {"", "null", "~", "true", "8080", "1.5", "-", "- a", "a: b", "#c", " lead",
                                            "trail ", "multi\nline", "tab\there", "quote\"s", "'single'", "yes",
                                            "0x10", "C:\\Program Files\\x", "{a}", "[1]", "&anchor", "*ref", "ü"};
    // Keys k0, k1, … come from the map's current size, so each text gets its own key.
    for (const auto& t : texts) p.env["k" + std::to_string(p.env.size())] = t;
    p.description = "a: b # c";
    p.vscode_workspace = "null";
    // The same texts are reused as args, and the other fields hold look-alike values too.
    p.startup_apps = {StartupApp{.name = "8080", .command = "true", .args = texts, .cwd = "~"}};
    p.browser_urls = {BrowserEntry{"null", "false"}};
    EXPECT_EQ(parse_profile(write_profile(p)), p);
}

TEST(ProfileFile, ReaderCases) {
    struct Case {
        const char* yaml;
        std::optional<WindowLayout> layout;  // expected layout of the one app
        const char* error;                    // or the message it fails with
    };
    // Accepted layouts are: an exact-case preset name, quotes allowed; a bare index up to 7, where
    // 8 fails; null for no layout; a preset map whose monitor defaults to 1 and must fit an
    // unsigned 32-bit value; or four whole bounds that fit a signed 32-bit int. A preset key takes
    // priority over bounds keys, and a quoted number is never an index.
    const Case cases[] = {
        {"SnapLeft", WindowLayout{LayoutPreset::snap_left}, nullptr},
        {"3", WindowLayout{LayoutPreset::bottom_half}, nullptr},
        {"0", WindowLayout{LayoutPreset::snap_left}, nullptr},
        {"null", std::nullopt, nullptr},
        {"{preset: TopHalf}", WindowLayout{TargetedPreset{LayoutPreset::top_half, 1}}, nullptr},
        {"{preset: 7, monitor: 0}", WindowLayout{TargetedPreset{LayoutPreset::quadrant4, 0}}, nullptr},
        {"{preset: TopHalf, monitor: 4294967295}", WindowLayout{TargetedPreset{LayoutPreset::top_half, 4294967295u}},
         nullptr},
        {"{preset: Quadrant2, x: 1, y: 2, width: 3, height: 4}",
         WindowLayout{TargetedPreset{LayoutPreset::quadrant2, 1}}, nullptr},
        {"{x: -1, y: 2, width: 3, height: 4}", WindowLayout{LayoutBounds{-1, 2, 3, 4}}, nullptr},
        {"snapleft", std::nullopt, "data did not match any variant of untagged enum WindowLayout"},
        {"8", std::nullopt, "data did not match any variant of untagged enum WindowLayout"},
        {"\"3\"", std::nullopt, "data did not match any variant of untagged enum WindowLayout"},
        {"'SnapLeft'", WindowLayout{LayoutPreset::snap_left}, nullptr},
        {"{preset: TopHalf, monitor: -1}", std::nullopt,
         "data did not match any variant of untagged enum WindowLayout"},
        {"{preset: TopHalf, monitor: 4294967296}", std::nullopt,
         "data did not match any variant of untagged enum WindowLayout"},
        {"{preset: \"3\"}", std::nullopt, "data did not match any variant of untagged enum WindowLayout"},
        {"{x: 1, y: 2, width: 3}", std::nullopt, "data did not match any variant of untagged enum WindowLayout"},
        {"{x: 1.5, y: 2, width: 3, height: 4}", std::nullopt,
         "data did not match any variant of untagged enum WindowLayout"},
        {"{x: 2147483648, y: 2, width: 3, height: 4}", std::nullopt,
         "data did not match any variant of untagged enum WindowLayout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        const std::string text = std::string("name: w\nstartup_apps:\n  - name: a\n    command: c\n    layout: ") +
                                 c.yaml + "\n";
        if (c.error) {
            EXPECT_THAT(test::error_of([&] { parse_profile(text); }), StartsWith(c.error));
        } else {
            const Profile p = parse_profile(text);
            ASSERT_EQ(p.startup_apps.size(), 1u);
            EXPECT_EQ(p.startup_apps[0].layout, c.layout);
            // The layout value never changes the window state, which stays normal.
            EXPECT_EQ(p.startup_apps[0].window, WindowState::normal);
        }
    }
}

TEST(ProfileFile, ReaderMessages) {
    // Only each message's start is compared. The cases are a key given twice, a name missing at
    // the top or in an app, a missing command, a window value in the wrong case, a top-level
    // sequence, a number as an app, browser entries without a url or given as a number, and an
    // empty document, which reads as null.
    const std::pair<const char*, const char*> cases[] = {
        {"name: a\nname: b\n", "duplicate field `name`"},
        {"description: x\n", "missing field `name`"},
        {"name: a\nstartup_apps:\n  - {}\n", "missing field `name`"},
        {"name: a\nstartup_apps:\n  - name: x\n", "missing field `command`"},
        {"name: a\nstartup_apps:\n  - {name: x, command: y, window: Maximized}\n",
         "unknown variant `Maximized`, expected one of `normal`, `minimized`, `maximized`"},
        {"- a\n", "invalid type: sequence, expected struct Profile"},
        {"name: a\nstartup_apps:\n  - 5\n", "invalid type: integer `5`, expected struct StartupApp"},
        {"name: a\nbrowser_urls:\n  - {name: x}\n", "data did not match any variant of untagged enum BrowserEntryRaw"},
        {"name: a\nbrowser_urls:\n  - 8080\n", "data did not match any variant of untagged enum BrowserEntryRaw"},
        {"", "invalid type: null, expected struct Profile"},
    };
    for (const auto& [yaml, message] : cases) {
        SCOPED_TRACE(yaml);
        EXPECT_THAT(test::error_of([&] { parse_profile(yaml); }), StartsWith(message));
    }
}

TEST(ProfileFile, BrowserFormsEnvAndUnknownKeys) {
    // Unknown keys at the top and inside browser entries are ignored. A browser entry is either a
    // bare URL or a map with a url and an optional name. A blank or null name falls back to
    // url_label, while the url itself is kept untrimmed. Env values of any scalar type are read as
    // text.
    const Profile p = parse_profile(
        "name: w\n"
        "extra: {deep: 1}\n"
        "env: {b: 8080, A: true, a: x}\n"
        "browser_urls:\n"
        "  - https://www.wiki/x\n"
        "  - {url: https://intranet, name: '  '}\n"
        "  - {url: https://mail, name: Docs, other: 1}\n"
        "  - {url: ' http://h/ ', name: null}\n");
    EXPECT_EQ(p.browser_urls, (std::vector<BrowserEntry>{{"wiki", "https://www.wiki/x"},
                                                         {"intranet", "https://intranet"},
                                                         {"Docs", "https://mail"},
                                                         {"h", " http://h/ "}}));
    EXPECT_EQ(p.env, (EnvMap{{"A", "true"}, {"a", "x"}, {"b", "8080"}}));
    // The first 44 characters are exactly the name and env lines, showing that the number and
    // boolean read as text are quoted again on write.
    EXPECT_EQ(write_profile(p).substr(0, 44), "name: w\nenv:\n  A: \"true\"\n  a: x\n  b: \"8080\"\n");
    // Ignored keys are not kept, so they disappear on write.
    EXPECT_EQ(write_profile(p).find("extra"), std::string::npos);
}

// Names are trimmed first, so blank input counts as empty. asgard is reserved in any case but
// allowed as a prefix. Only ASCII letters, digits, - and _ pass, and bytes beyond ASCII fail.
TEST(ProfileName, Rules) {
    const std::pair<const char*, const char*> cases[] = {
        {"work", nullptr},
        {"  dev_2-x  ", nullptr},
        {"", "profile name cannot be empty"},
        {"   ", "profile name cannot be empty"},
        {"Asgard", "`asgard` is reserved as the realm name and cannot be used for a profile"},
        {" ASGARD ", "`asgard` is reserved as the realm name and cannot be used for a profile"},
        {"my work", "profile name may contain only letters, digits, '-' and '_' (no spaces)"},
        {"a.b", "profile name may contain only letters, digits, '-' and '_' (no spaces)"},
        {"b\xC3\xBC", "profile name may contain only letters, digits, '-' and '_' (no spaces)"},
        {"asgard2", nullptr},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test::error_of([&] { validate_profile_name(name); }), message ? message : "(no error)");
    }
}

TEST(ProfileUrlLabel, Examples) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.wiki/org/repo", "wiki"}, {"  http://intranet:3000/api  ", "intranet:3000"},
        {"intranet/docs", "intranet"},         {"HTTPS://Wiki/x", "HTTPS:"},
        {"https://", "url"},                   {"www.", "url"},
        {"intranet", "intranet"},              {"ftp://x/y", "ftp:"},
        {"", "url"},
    };
    for (const auto& [url, label] : cases) EXPECT_EQ(url_label(url), label) << url;
}

TEST(ProfileLayout, PresetLabels) {
    // preset_label gives display text with a position hint, while record::enum_text gives the
    // spelling used in the profile file.
    EXPECT_EQ(preset_label(LayoutPreset::quadrant1), "Quadrant 1 (Top Right)");
    EXPECT_EQ(record::enum_text(LayoutPreset::quadrant4), "Quadrant4");
}

}  // namespace
}  // namespace velk::asgard
