/*
 * Reads and writes a profile's profile.yaml form through the record library's field tables, and
 * adds readers for the forms those tables cannot express. These are a preset given by name or by
 * bare index, a window layout taken as the first of three shapes that reads, a browser entry that
 * is a bare URL or a mapping, and an environment map whose values are any scalar's text. try_read
 * lets the untagged forms be tried in turn: it reads from a copy and treats a thrown Error as no
 * match. url_label supplies the default name of a browser entry, and validate_profile_name checks
 * names on their own.
 */
#include "asgard/profile.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/text.hpp"

namespace velk::asgard {
namespace {

// The six ASCII whitespace characters that trim strips from both ends; other bytes, non-ASCII
// spaces included, stay.
constexpr std::string_view k_space = " \t\n\r\f\v";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(k_space);
    // An empty or all-space text gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(k_space);
    // For " ab ", first is 1 and last is 2, so substr(1, 2) gives "ab".
    return text.substr(first, last - first + 1);
}

// The `url` with an optional `name`, as one browser_urls item may be written.
struct BrowserEntryFull {
    std::optional<std::string> name;
    std::string url;

    static constexpr std::string_view record_name = "variant BrowserEntryRaw::Full";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{optional("name", &BrowserEntryFull::name), required("url", &BrowserEntryFull::url)};
    }
};

// Reads the value as T; false when it is not one.
template <class T>
bool try_read(const record::YamlSource& src, T& out) {
    // read_value needs a mutable source, so a copy is read; the caller's source stays as it was
    // for the next form to try.
    record::YamlSource source = src;
    try {
        record::read_value(source, out);
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

std::string_view preset_label(LayoutPreset preset) {
    static constexpr std::array<std::string_view, 8> labels{"Snap Left",
                                                            "Snap Right",
                                                            "Top Half",
                                                            "Bottom Half",
                                                            "Quadrant 1 (Top Right)",
                                                            "Quadrant 2 (Top Left)",
                                                            "Quadrant 3 (Bottom Left)",
                                                            "Quadrant 4 (Bottom Right)"};
    // The array follows the enum's declaration order, so quadrant3 (value 6) gives "Quadrant 3
    // (Bottom Left)".
    return labels[static_cast<std::size_t>(preset)];
}

// A preset name, or a bare (unquoted) whole number as the preset's index.
void read_custom(const record::YamlSource& src, LayoutPreset& out) {
    using Texts = record::EnumTexts<LayoutPreset>;
    // Only a YAML number takes this path; a quoted "3" is a string and is looked up as a name.
    if (src.kind() == record::Kind::number) {
        const auto index = src.read_u64("variant index 0 <= i < 8");
        // The bound is the eight EnumTexts names, so 8 or more fails with the range in the
        // message.
        if (index >= Texts::texts.size()) {
            src.fail(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 8", index));
        }
        out = static_cast<LayoutPreset>(index);
        return;
    }
    const std::string text = src.read_string("variant identifier");
    // Names are the EnumTexts spellings such as "SnapLeft", not the display labels.
    if (!record::enum_from_text(text, out)) src.fail(record::detail::unknown_variant<LayoutPreset>(text));
}

// The first of the three forms that fits.
void read_custom(const record::YamlSource& src, WindowLayout& out) {
    // For example, `Quadrant1` or `2` reads as a bare preset, `{preset: TopHalf}` as a
    // TargetedPreset on the defaulted monitor 1, and `{x: 0, y: 0, width: 800, height: 600}` as
    // bounds.
    LayoutPreset preset{};
    if (try_read(src, preset)) {
        out = preset;
        return;
    }
    TargetedPreset targeted{};
    if (try_read(src, targeted)) {
        out = targeted;
        return;
    }
    LayoutBounds bounds{};
    if (try_read(src, bounds)) {
        out = bounds;
        return;
    }
    // Each form's own error was discarded, so this message does not say which field was wrong.
    src.fail("data did not match any variant of untagged enum WindowLayout");
}

void read_custom(const record::YamlSource& src, BrowserEntry& out) {
    // A bare string is the URL, and its name comes from url_label.
    if (src.kind() == record::Kind::string) {
        out.url = src.read_string("a string");
        out.name = url_label(out.url);
        return;
    }
    BrowserEntryFull full{};
    // Anything other than a string or a mapping, or a mapping that does not read as the url/name
    // pair, fails with the untagged-enum message.
    if (src.kind() != record::Kind::object || !try_read(src, full)) {
        src.fail("data did not match any variant of untagged enum BrowserEntryRaw");
    }
    out.url = std::move(full.url);
    // A missing or whitespace-only name falls back to the URL's label; a kept name is stored
    // untrimmed.
    if (full.name && !trim(*full.name).empty()) {
        out.name = std::move(*full.name);
    } else {
        out.name = url_label(out.url);
    }
}

void read_custom(const record::YamlSource& src, EnvMap& out) {
    // Cleared first so that only the mapping's keys remain; with insert_or_assign, a repeated key
    // keeps its last value.
    out.clear();
    src.read_object("a map", [&](std::string_view key, const record::YamlSource& value) {
        // Any scalar's text is accepted, so `PORT: 8080` stores "8080".
        out.insert_or_assign(std::string(key), value.read_scalar_text("a string"));
    });
}

Profile parse_profile(std::string_view text) { return record::from_yaml<Profile>(text); }

std::string write_profile(const Profile& profile) { return record::to_yaml(profile); }

void validate_profile_name(std::string_view name) {
    // The checks run on the trimmed name in this order: "  " reports empty, and " Asgard " is
    // refused as reserved.
    const std::string_view trimmed = trim(name);
    if (trimmed.empty()) throw Error("profile name cannot be empty");
    if (text::equals_ignoring_ascii_case(trimmed, "asgard")) {
        throw Error("`asgard` is reserved as the realm name and cannot be used for a profile");
    }
    for (char c : trimmed) {
        // Only ASCII letters, digits, '-' and '_' pass, so any non-ASCII byte is refused.
        const bool allowed = text::is_ascii_alnum(c) || c == '-' || c == '_';
        if (!allowed) throw Error("profile name may contain only letters, digits, '-' and '_' (no spaces)");
    }
}

std::string url_label(std::string_view url) {
    std::string_view text = trim(url);
    // starts_with is case-sensitive, so only lower-case scheme prefixes are removed.
    if (text.starts_with("https://")) {
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    }
    // Everything from the first '/' is dropped; with no '/', find gives npos and the whole rest is
    // kept. A port stays part of the label.
    text = text.substr(0, text.find('/'));
    if (text.starts_with("www.")) text.remove_prefix(4);
    return text.empty() ? std::string("url") : std::string(text);
}

}  // namespace velk::asgard
