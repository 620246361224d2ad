/*
 * Tests pick_startup_app, which first asks where an app comes from and then either lists installed
 * apps or takes a typed command. The installed list comes from a fake powershell.exe that answers
 * from a JSON file in the kit's data folder and logs one line per call. PickerKit bundles that
 * fake with a scripted prompter, whose queued answers are used in order, and with a StartAppCache
 * that every io() hands out, so several picks on one kit share it. The log count shows that the
 * list is fetched once and then reused, even when it is empty. It also shows that the list is
 * fetched again after a failed query, and never fetched on the typed or cancel path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/realm_prompts.hpp"
#include "support/scripted_windows.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using ::testing::ElementsAre;

// Indices into the first menu, in the order checked at asked[0].items.
constexpr std::size_t k_installed = 0, k_typed = 1, k_cancel = 2;

// The fake powershell.exe on PATH with a data folder of the test's own.
struct PickerKit {
    test::FakeBin bin;
    test::TempDir data;
    ui::ScriptedPrompter prompter;
    test::ScriptedWindows windows;
    asgard::StartAppCache cache;

    PickerKit() {
        // Each call returns the FakeBin, so the three setup calls chain.
        bin.fake("powershell.exe").system("cat").system("dirname");
        bin.env().set("VELK_FAKE_DATA", data.path().string());
        // One line per powershell.exe run; queries() counts these newlines.
        bin.env().set("VELK_FAKE_LOG", (data / "log").string());
        bin.env().set("VELK_FAKE_EXIT", std::nullopt);
    }
    // A new RealmIo each time, but it refers to the kit's own cache, so a list fetched by one pick
    // is seen by the next.
    RealmIo io() { return RealmIo{prompter, windows, cache}; }
    void reply_with(const std::string& recording) {
        // Overwriting lets a test place a different recording over an earlier one.
        std::filesystem::copy_file(std::filesystem::path(VELK_FAKES_DIR) / "recordings" / recording,
                                   data / "get-startapps.json", std::filesystem::copy_options::overwrite_existing);
    }
    std::size_t queries() const {
        if (!std::filesystem::exists(data / "log")) return 0;
        const std::string log = test::read_text(data / "log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    // Answers for a typed command "notepad" with every default.
    void typed_answers() {
        // The command "notepad", three blank text answers and two first choices produce exactly
        // k_notepad.
        prompter.answer_text("notepad").answer_text("").answer_text("").answer_text("").answer_select(0).answer_select(0);
    }
};

const asgard::StartupApp k_notepad{"notepad", "notepad", {}, std::nullopt, asgard::WindowState::normal, std::nullopt};

TEST(StartAppPicker, PicksAnInstalledAppAndQueriesOnce) {
    PickerKit kit;
    kit.reply_with("get-startapps.json");
    // The first pick uses four prompts: the source menu, the search, and two further selects. The
    // second pick stops at the search because Escape gives nullopt.
    kit.prompter.answer_select(k_installed).answer_fuzzy(0).answer_select(1).answer_select(0);
    kit.prompter.answer_select(k_installed).answer_fuzzy(std::nullopt);  // Escape
    ui::TestStreams streams;
    const auto app = pick_startup_app(kit.io());
    EXPECT_EQ(pick_startup_app(kit.io()), std::nullopt);
    // Two picks, but only one query: the second pick reuses the cached list.
    EXPECT_EQ(kit.queries(), 1u);
    ASSERT_TRUE(app);
    EXPECT_EQ(*app, (asgard::StartupApp{"7-Zip File Manager",
                                        "shell:AppsFolder\\{6D809377-6AF0-444B-8957-A3773F02200E}\\7-Zip\\7zFM.exe",
                                        {},
                                        std::nullopt,
                                        asgard::WindowState::minimized,
                                        std::nullopt}));
    const auto& asked = kit.prompter.prompts();
    EXPECT_EQ(asked[0].prompt, "  Where does this warrior come from?");
    EXPECT_THAT(asked[0].items,
                ElementsAre("Pick from installed warriors", "Carve a command (exe, .lnk, URL)", "Cancel"));
    EXPECT_EQ(asked[1].prompt, "  Search apps");
    ASSERT_GE(asked[1].items.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(asked[1].items.begin(), asked[1].items.begin() + 4),
                ElementsAre("7-Zip File Manager", "Calculator", "Command Prompt", "Docker Desktop"));
    // Prompts 0 to 3 belong to the first pick, so prompt 4 is the second source menu and prompt 5
    // its search. The search shows the same cached items.
    EXPECT_EQ(asked[5].items, asked[1].items);
    EXPECT_EQ(streams.out(), "");
}

TEST(StartAppPicker, SingleObjectReply) {
    PickerKit kit;
    // This reply holds a single object rather than an array, and it is still read as a one-item
    // list.
    kit.reply_with("get-startapps-one.json");
    kit.prompter.answer_select(k_installed).answer_fuzzy(0).answer_select(0).answer_select(0);
    const auto app = pick_startup_app(kit.io());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->command, "shell:AppsFolder\\Microsoft.WindowsCalculator_8wekyb3d8bbwe!App");
    EXPECT_EQ(kit.prompter.prompts()[1].items, std::vector<std::string>{"Calculator"});
}

TEST(StartAppPicker, FailedQueryFallsBackAndIsTriedAgain) {
    PickerKit kit;
    kit.reply_with("get-startapps-one.json");
    kit.bin.env().set("VELK_FAKE_EXIT", "1");
    kit.prompter.answer_select(k_installed);
    kit.typed_answers();
    {
        ui::TestStreams streams;
        // A failing query prints its code and standard error, then continues with the typed
        // questions already queued.
        EXPECT_EQ(pick_startup_app(kit.io()), k_notepad);
        EXPECT_EQ(streams.out(),
                  "  ! couldn't list installed apps (Get-StartApps failed (code 1): Get-StartApps : The term "
                  "'Get-StartApps' is not recognized as the name of a cmdlet, function, script file, or operable "
                  "program. Check the spelling of the name, or if a path was included, verify that the path is "
                  "correct and try again.); falling back to manual entry\n");
    }
    kit.bin.env().set("VELK_FAKE_EXIT", std::nullopt);
    kit.prompter.answer_select(k_installed).answer_fuzzy(0).answer_select(0).answer_select(0);
    EXPECT_EQ(pick_startup_app(kit.io())->name, "Calculator");
    // The failure was not cached, so the second pick queried again and received the one-app list.
    EXPECT_EQ(kit.queries(), 2u);
}

TEST(StartAppPicker, MissingPowershellFallsBack) {
    PickerKit kit;
    kit.bin.remove("powershell.exe");
    kit.prompter.answer_select(k_installed);
    kit.typed_answers();
    ui::TestStreams streams;
    EXPECT_EQ(pick_startup_app(kit.io()), k_notepad);
    EXPECT_EQ(streams.out(),
              "  ! couldn't list installed apps (failed to invoke powershell.exe); falling back to manual entry\n");
}

TEST(StartAppPicker, EmptyListWarnsAndIsKept) {
    // The fake finds no reply file and answers with nothing, which counts as an empty list.
    PickerKit kit;  // no recording: an empty reply
    kit.prompter.answer_select(k_installed);
    kit.typed_answers();
    // On the second pick the cached empty list warns again without a new query, and a blank
    // command ends the pick with nullopt.
    kit.prompter.answer_select(k_installed).answer_text("");  // blank command: none
    ui::TestStreams streams;
    EXPECT_EQ(pick_startup_app(kit.io()), k_notepad);
    EXPECT_EQ(pick_startup_app(kit.io()), std::nullopt);
    const std::string warning = "  ! no installed apps found via Get-StartApps; falling back to manual entry\n";
    EXPECT_EQ(streams.out(), warning + warning);
    EXPECT_EQ(kit.queries(), 1u);
}

TEST(StartAppPicker, EntriesWithoutAnIdAreDropped) {
    PickerKit kit;
    // An entry whose AppID is only spaces and an entry with an empty name are both dropped,
    // leaving nothing to list.
    test::write_text(kit.data / "get-startapps.json", R"([{"Name":"Broken","AppID":"  "},{"Name":"","AppID":"x"}])");
    kit.prompter.answer_select(k_installed);
    kit.typed_answers();
    ui::TestStreams streams;
    EXPECT_EQ(pick_startup_app(kit.io()), k_notepad);
    EXPECT_EQ(streams.out(), "  ! no installed apps found via Get-StartApps; falling back to manual entry\n");
}

TEST(StartAppPicker, CancelAndTyped) {
    PickerKit kit;
    kit.prompter.answer_select(k_cancel).answer_select(k_typed);
    kit.typed_answers();
    EXPECT_EQ(pick_startup_app(kit.io()), std::nullopt);
    EXPECT_EQ(pick_startup_app(kit.io()), k_notepad);
    // Neither cancelling nor typing a command runs powershell.exe.
    EXPECT_EQ(kit.queries(), 0u);
}

}  // namespace
}  // namespace velk::commands
