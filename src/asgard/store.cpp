/*
 * Lays the profile store out on disk: a root folder with one folder per profile holding
 * profile.yaml, plus a .state.json recording the bound profile and recent bindings. AsgardState's
 * bind, unbind and forget edit that record in memory, and load_state and save_state move it to and
 * from JSON. Names are checked as plain path components before they are joined to the root, and
 * writers call ensure first so that the root exists. Loading a profile checks that it exists,
 * reads the bytes, rejects invalid UTF-8 and then parses, and each stage's error is prefixed with
 * the path.
 */
#include "asgard/store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/utf8.hpp"
#include "model/record_json.hpp"
#include "services/archive_fs.hpp"
#include "services/history.hpp"
#include "utils/fs.hpp"

namespace velk::asgard {

namespace {
// bind trims `recent` to this length.
constexpr std::size_t k_recent_limit = 10;
}

std::string AsgardState::to_json_pretty() const { return record::to_json_pretty(*this); }

void AsgardState::bind(const std::string& name, UtcTime at) {
    active_profile = name;
    activated_at = at;
    // Removing the name's older entries first keeps each name at most once, so rebinding moves it
    // to the front with the new time.
    std::erase_if(recent, [&](const RecentEntry& entry) { return entry.name == name; });
    recent.insert(recent.begin(), RecentEntry{name, at});
    // With ten distinct entries, binding an eleventh name puts it first and drops the oldest.
    if (recent.size() > k_recent_limit) recent.resize(k_recent_limit);
}

std::optional<std::string> AsgardState::unbind() {
    // A moved-from optional may still be engaged, so it is reset explicitly; an unbound state
    // returns nullopt.
    auto was = std::move(active_profile);
    active_profile.reset();
    activated_at.reset();
    return was;
}

void AsgardState::forget(const std::string& name) {
    // When nothing is bound, the optional compares unequal to any name, so only `recent` is
    // edited.
    if (active_profile == name) {
        active_profile.reset();
        activated_at.reset();
    }
    std::erase_if(recent, [&](const RecentEntry& entry) { return entry.name == name; });
}

namespace store {

std::filesystem::path root_dir(const std::filesystem::path& velk_dir) { return velk_dir / "asgard"; }

std::filesystem::path state_path(const std::filesystem::path& root) { return root / ".state.json"; }

std::filesystem::path profile_path(const std::filesystem::path& root, std::string_view name) {
    // The UTF-8 name is converted to the platform's path form, so non-ASCII names name the right
    // folder.
    return root / platform::from_utf8(std::string(name)) / "profile.yaml";
}

bool profile_exists(const std::filesystem::path& root, std::string_view name) {
    // && short-circuits, so a name such as ".." is reported missing without touching the file
    // system.
    return history::is_plain_component(name) && fs::exists(profile_path(root, name));
}

void ensure(const std::filesystem::path& root) { fs::ensure_private_dir(root); }

std::vector<std::string> list_profiles(const std::filesystem::path& root) {
    // A missing root lists nothing instead of failing.
    if (archive_fs::stat(root, true).kind == archive_fs::Kind::missing) return {};
    std::vector<std::string> names;
    with_context(fmt::format("failed to read {}", fs::display(root)), [&] {
        // The error-code forms of the iterator let each failure go through throw_io inside
        // with_context and gain the "failed to read" prefix.
        std::error_code ec;
        std::filesystem::directory_iterator it(root, ec);
        if (ec) throw_io(ec);
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) throw_io(ec);
            const auto& path = it->path();
            // A link or junction to a folder is not a profile of this store.
            if (archive_fs::stat(path, false).kind != archive_fs::Kind::directory) continue;
            // Decoded lossily, so a folder name that is not valid UTF-8 still lists instead of
            // failing the whole listing.
            std::string name = utf8::decode_lossy(platform::to_utf8(path.filename()));
            if (name.starts_with('.')) continue;
            if (!fs::exists(path / "profile.yaml")) continue;
            names.push_back(std::move(name));
        }
        // A failing increment ends the loop before the check inside it runs, so the error is
        // caught here.
        if (ec) throw_io(ec);
    });
    // std::sort on std::string compares by char, giving the byte order the listing promises.
    std::sort(names.begin(), names.end());
    return names;
}

Profile load_profile(const std::filesystem::path& root, std::string_view name) {
    // This also refuses names that are not one plain component, since profile_exists checks that
    // first.
    if (!profile_exists(root, name)) throw Error(fmt::format("profile `{}` not found", name));
    const auto path = profile_path(root, name);
    const std::string text = with_context(fmt::format("failed to read {}", fs::display(path)), [&] {
        std::string bytes = fs::read_file(path);
        // Checked before parsing, so invalid bytes fail under "failed to read" rather than as a
        // parse error.
        if (!utf8::is_valid(bytes)) throw Error("stream did not contain valid UTF-8");
        return bytes;
    });
    return with_context(fmt::format("failed to parse {}", fs::display(path)), [&] { return parse_profile(text); });
}

void save_profile(const std::filesystem::path& root, const Profile& profile) {
    save_profile_in(root, profile.name, profile);
}

void save_profile_in(const std::filesystem::path& root, std::string_view folder, const Profile& profile) {
    // Checked before ensure, so a refused folder name creates nothing on disk.
    if (!history::is_plain_component(folder)) {
        throw Error(fmt::format("profile name `{}` is not a folder name", folder));
    }
    ensure(root);
    fs::write_file(profile_path(root, folder), write_profile(profile));
}

AsgardState load_state(const std::filesystem::path& root) {
    const auto path = state_path(root);
    // Only a missing file gives the empty state; a present but malformed file throws.
    if (!fs::exists(path)) return {};
    return record::read_json<AsgardState>(path);
}

void save_state(const std::filesystem::path& root, const AsgardState& state) {
    ensure(root);
    record::write_json(state_path(root), state);
}

}  // namespace store
}  // namespace velk::asgard
