#pragma once
// A profile ("realm"): the variables, applications with their windows, VS Code
// workspace and browser URLs of one working set-up, and its profile.yaml form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/record.hpp"
#include "model/record_yaml.hpp"

namespace velk::asgard {

enum class WindowState { normal, minimized, maximized };

// Eight fixed places inside a monitor's work area, in index order.
enum class LayoutPreset { snap_left, snap_right, top_half, bottom_half, quadrant1, quadrant2, quadrant3, quadrant4 };

}  // namespace velk::asgard

namespace velk::record {
template <>
struct EnumTexts<asgard::WindowState> {
    static constexpr std::string_view name = "WindowState";
    static constexpr std::array<std::string_view, 3> texts{"normal", "minimized", "maximized"};
};
template <>
struct EnumTexts<asgard::LayoutPreset> {
    static constexpr std::string_view name = "LayoutPreset";
    static constexpr std::array<std::string_view, 8> texts{"SnapLeft",  "SnapRight", "TopHalf",   "BottomHalf",
                                                           "Quadrant1", "Quadrant2", "Quadrant3", "Quadrant4"};
};
}  // namespace velk::record

namespace velk::asgard {

// What the prompts show for a preset ("Quadrant 1 (Top Right)").
std::string_view preset_label(LayoutPreset preset);

struct TargetedPreset {
    LayoutPreset preset = LayoutPreset::snap_left;
    std::uint32_t monitor = 1;  // 1-based

    static constexpr std::string_view record_name = "variant WindowLayout::TargetedPreset";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("preset", &TargetedPreset::preset), defaulted("monitor", &TargetedPreset::monitor)};
    }
    friend bool operator==(const TargetedPreset&, const TargetedPreset&) = default;
};

struct LayoutBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    static constexpr std::string_view record_name = "variant WindowLayout::Bounds";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("x", &LayoutBounds::x), required("y", &LayoutBounds::y),
                          required("width", &LayoutBounds::width), required("height", &LayoutBounds::height)};
    }
    friend bool operator==(const LayoutBounds&, const LayoutBounds&) = default;
};

// A bare preset (on monitor 1), a preset on a given monitor, or pixel bounds.
using WindowLayout = std::variant<LayoutPreset, TargetedPreset, LayoutBounds>;

struct StartupApp {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    WindowState window = WindowState::normal;
    std::optional<WindowLayout> layout;

    static constexpr std::string_view record_name = "StartupApp";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("name", &StartupApp::name),
                          required("command", &StartupApp::command),
                          omitted_when_empty("args", &StartupApp::args),
                          omitted_when_empty("cwd", &StartupApp::cwd),
                          defaulted("window", &StartupApp::window),
                          omitted_when_empty("layout", &StartupApp::layout)};
    }
    friend bool operator==(const StartupApp&, const StartupApp&) = default;
};

// Read from a bare URL or a mapping with `url` and an optional `name`; always
// written as the mapping.
struct BrowserEntry {
    std::string name;
    std::string url;

    static constexpr std::string_view record_name = "BrowserEntry";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("name", &BrowserEntry::name), required("url", &BrowserEntry::url)};
    }
    friend bool operator==(const BrowserEntry&, const BrowserEntry&) = default;
};

// Byte-wise key order. A type of its own so that the map's reader (any plain
// scalar is a value's text) is found beside it.
struct ByteOrder : std::less<std::string> {};
using EnvMap = std::map<std::string, std::string, ByteOrder>;

struct Profile {
    std::string name;
    std::string description;
    EnvMap env;
    std::vector<StartupApp> startup_apps;
    std::optional<std::string> vscode_workspace;
    std::vector<BrowserEntry> browser_urls;

    static constexpr std::string_view record_name = "Profile";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("name", &Profile::name),
                          omitted_when_empty("description", &Profile::description),
                          omitted_when_empty("env", &Profile::env),
                          omitted_when_empty("startup_apps", &Profile::startup_apps),
                          omitted_when_empty("vscode_workspace", &Profile::vscode_workspace),
                          omitted_when_empty("browser_urls", &Profile::browser_urls)};
    }
    friend bool operator==(const Profile&, const Profile&) = default;
};

// The readers of the forms the field tables cannot say.
void read_custom(const record::YamlSource& src, LayoutPreset& out);
void read_custom(const record::YamlSource& src, WindowLayout& out);
void read_custom(const record::YamlSource& src, BrowserEntry& out);
void read_custom(const record::YamlSource& src, EnvMap& out);

// profile.yaml's text; reading fails with the YAML reader's message.
Profile parse_profile(std::string_view text);
std::string write_profile(const Profile& profile);

// Succeeds, or fails with the rule the trimmed name breaks.
void validate_profile_name(std::string_view name);

// The default label of a URL: its host without "https://", "http://" and
// "www.", or "url" when that leaves nothing.
std::string url_label(std::string_view url);

}  // namespace velk::asgard
