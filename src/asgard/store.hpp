#pragma once
// The profile store: the "asgard" folder of the velk directory and its state
// file, which records the bound profile and the recent bindings.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "asgard/profile.hpp"
#include "model/record.hpp"
#include "utils/time.hpp"

namespace velk::asgard {

struct RecentEntry {
    std::string name;
    UtcTime activated_at{};

    static constexpr std::string_view record_name = "RecentEntry";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("name", &RecentEntry::name), required("activated_at", &RecentEntry::activated_at)};
    }
    friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

struct AsgardState {
    std::optional<std::string> active_profile;
    std::optional<UtcTime> activated_at;
    std::vector<RecentEntry> recent;

    static constexpr std::string_view record_name = "AsgardState";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{omitted_when_empty("active_profile", &AsgardState::active_profile),
                          omitted_when_empty("activated_at", &AsgardState::activated_at),
                          defaulted("recent", &AsgardState::recent)};
    }

    // The text of the state file, without its final "\n".
    std::string to_json_pretty() const;

    // The three ways the state changes. Names compare byte for byte.
    // Binds `name` at `at`: it heads `recent`, which keeps at most ten names.
    void bind(const std::string& name, UtcTime at);
    // Clears the binding and returns the name that was bound; `recent` stays.
    std::optional<std::string> unbind();
    // Drops a deleted profile: its binding, if it is bound, and its entries.
    void forget(const std::string& name);

    friend bool operator==(const AsgardState&, const AsgardState&) = default;
};

namespace store {

// Profiles are the folders directly inside the root. A name that is not one
// plain path component (empty, ".", "..", or holding "/", "\\" or ":") names
// no profile: it is never joined to the root.

std::filesystem::path root_dir(const std::filesystem::path& velk_dir);
std::filesystem::path state_path(const std::filesystem::path& root);
std::filesystem::path profile_path(const std::filesystem::path& root, std::string_view name);
bool profile_exists(const std::filesystem::path& root, std::string_view name);

// Creates the root and its missing parents.
void ensure(const std::filesystem::path& root);

// The folders of the root (not links to folders) that hold a profile.yaml,
// names starting with "." left out, in byte order; none when there is no root.
std::vector<std::string> list_profiles(const std::filesystem::path& root);

// "profile `{}` not found", "failed to read {}" or "failed to parse {}".
Profile load_profile(const std::filesystem::path& root, std::string_view name);

// Writes the profile into the folder named by its `name` field.
void save_profile(const std::filesystem::path& root, const Profile& profile);
// Writes the profile into the given folder, whatever its `name` field says:
// a profile goes back where it was loaded from.
void save_profile_in(const std::filesystem::path& root, std::string_view folder, const Profile& profile);

// The state of the store; a missing file is the empty state.
AsgardState load_state(const std::filesystem::path& root);
void save_state(const std::filesystem::path& root, const AsgardState& state);

}  // namespace store
}  // namespace velk::asgard
