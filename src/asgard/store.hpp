#pragma once
// The profile store: the "asgard" folder of the velk directory and its state
// file, which records the bound profile and the recent bindings.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
        return std::tuple{optional("active_profile", &AsgardState::active_profile),
                          optional("activated_at", &AsgardState::activated_at),
                          defaulted("recent", &AsgardState::recent)};
    }
};

namespace store {

std::filesystem::path root_dir(const std::filesystem::path& velk_dir);
std::filesystem::path state_path(const std::filesystem::path& root);

// The state of the store; a missing file is the empty state.
AsgardState load_state(const std::filesystem::path& root);

}  // namespace store
}  // namespace velk::asgard
