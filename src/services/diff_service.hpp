#pragma once
// Drift between the vault's documents and the live machine: packages and
// VS Code extensions present on one side only, and user variables whose
// values differ. Names compare ignoring ASCII case; versions are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/record.hpp"
#include "model/snapshot.hpp"

namespace velk::diff_service {

struct DriftChange {
    std::string category;  // "package", "env" or "vscode"
    std::string item;      // lower-cased in ASCII
    std::optional<std::string> before;
    std::optional<std::string> after;

    static constexpr std::string_view record_name = "DriftChange";
    static constexpr auto fields() {
        using namespace record;
        using R = DriftChange;
        return std::tuple{required("category", &R::category), required("item", &R::item),
                          optional("before", &R::before), optional("after", &R::after)};
    }
    friend bool operator==(const DriftChange&, const DriftChange&) = default;
};

// The --json document of `velk diff`.
struct DriftReport {
    std::vector<DriftChange> changes;

    static constexpr std::string_view record_name = "DriftReport";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("changes", &DriftReport::changes)};
    }
};

// Five groups in this order: packages only in the vault, packages only on
// the machine, changed variables, extensions only in the vault, extensions
// only on the machine; each group ordered by item, byte for byte.
std::vector<DriftChange> compute_drift(const PackageSnapshot& vault_packages, const EnvironmentSnapshot& vault_env,
                                       const VsCodeExtensionsSnapshot& vault_vscode,
                                       const PackageSnapshot& live_packages, const EnvironmentSnapshot& live_env,
                                       const VsCodeExtensionsSnapshot& live_vscode);

}  // namespace velk::diff_service
