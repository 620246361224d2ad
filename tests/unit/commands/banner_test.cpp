/*
 * Tests render_banner, which turns a small facts record into the banner text, and banner_facts,
 * which gathers those facts from the settings and the vault's state file. The record is built
 * positionally as bound realm, platform connected, upload on snapshot. The second argument to
 * render_banner switches colour escapes on.
 */
#include "commands/banner.hpp"

#include <gtest/gtest.h>

#include "model/version.hpp"
#include "support/test_support.hpp"

namespace velk::commands {
namespace {

// Substring check, so each test pins one line without fixing the whole banner.
bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(BannerTest, PlatformLineFollowsTheSettings) {
    // The third field picks the wording after connected.
    EXPECT_TRUE(contains(render_banner({std::nullopt, true, false}, false), "  ●  platform: connected (manual push)\n"));
    EXPECT_TRUE(contains(render_banner({std::nullopt, true, true}, false), "  ●  platform: connected (auto-upload on)\n"));
    EXPECT_TRUE(contains(render_banner({"work", false, false}, false), "  ●  bound realm: work\n"));
}

TEST(BannerTest, ARealmNamedByTheStateFileIsShownEscaped) {
    EXPECT_TRUE(contains(render_banner({"work\x1b]0;owned\x07", false, false}, false),
                         "  ●  bound realm: work\\x1b]0;owned\\x07\n"));
    EXPECT_TRUE(contains(render_banner({"work\u009b2J", false, false}, true), "work\\u009b2J"));
}

// The platform counts as connected only when both a URL and a token key are set.
TEST(BannerTest, FactsComeFromTheSettingsAndTheStateFile) {
    test::TempDir dir;
    CommandContext ctx{VelkConfig::defaults(), dir.path()};
    ctx.config.platform.url = "https://platform.example";
    auto facts = banner_facts(ctx);
    EXPECT_FALSE(facts.platform_connected) << "a URL without a token key is not connected";
    EXPECT_FALSE(facts.bound_realm);

    ctx.config.platform.token_key = "velk-platform";
    ctx.config.platform.upload_on_snapshot = true;
    facts = banner_facts(ctx);
    EXPECT_TRUE(facts.platform_connected);
    EXPECT_TRUE(facts.upload_on_snapshot);

    // The bound realm comes from active_profile in asgard/.state.json under the vault.
    test::write_text(dir / "asgard/.state.json", "{\"active_profile\": \"work\", \"recent\": []}\n");
    EXPECT_EQ(banner_facts(ctx).bound_realm, "work");
    // A state file that does not parse gives no bound realm rather than an error.
    test::write_text(dir / "asgard/.state.json", "[1, 2");
    EXPECT_FALSE(banner_facts(ctx).bound_realm);
}

// Command names are padded to ten columns, and with colour off no ESC byte appears at all.
TEST(BannerTest, CommandColumnIsTenWideAndColourOffHasNoEscapes) {
    const std::string plain = render_banner({}, false);
    EXPECT_TRUE(contains(plain, "\n  ᚹ  freeport   Sever a binding (was `kill`)\n"));
    EXPECT_TRUE(contains(plain, "\n  ᛉ  ps         Watch the host of processes\n"));
    EXPECT_FALSE(contains(plain, "\x1b"));

    const std::string coloured = render_banner({}, true);
    // The padding lies inside the command's colour.
    EXPECT_TRUE(contains(coloured, "\x1b[1;36mps        \x1b[0m"));
    // The frame gets its own colour, separate from the commands.
    EXPECT_TRUE(contains(coloured, "\x1b[94m╔"));
}

// The version line embeds k_version and is padded so the frame closes on the right.
TEST(BannerTest, ShowsTheProgramVersion) {
    EXPECT_TRUE(contains(render_banner({}, false),
                         "║   v" + std::string(k_version) + "  ·  ᚱ from Hliðskjálf, all nine realms are seen.     ║\n"));
}

}  // namespace
}  // namespace velk::commands
