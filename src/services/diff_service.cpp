/*
 * Computes drift rows between the vault's snapshots and the live ones. Package ids and extension
 * identifiers are lower-cased into ordered sets and compared in both directions, and user
 * variables are matched by lower-cased name. Each one-sided item yields a row with "installed" on
 * its own side only; each variable whose values differ yields its vault and live values.
 */
#include "services/diff_service.hpp"

#include <map>
#include <set>

#include "base/text.hpp"

namespace velk::diff_service {
namespace {

using text::ascii_lower;

// Ordered sets and maps: the rows of a group come out in byte order.
template <class T, class Key>
std::set<std::string> lowered(const std::vector<T>& items, Key key) {
    // Lower-casing merges ids that differ only in ASCII case, so "Git.Git" and "git.git" on one
    // side count once.
    std::set<std::string> out;
    for (const auto& item : items) out.insert(ascii_lower(key(item)));
    return out;
}

void one_sided(std::vector<DriftChange>& rows, const char* category, const std::set<std::string>& from,
               const std::set<std::string>& other, bool from_vault) {
    for (const auto& item : from) {
        if (other.count(item)) continue;
        // Vault-only items fill before and machine-only items fill after; a package only in the
        // vault gives {package, id, "installed", none}.
        DriftChange row{category, item, std::nullopt, std::nullopt};
        (from_vault ? row.before : row.after) = "installed";
        rows.push_back(std::move(row));
    }
}

std::map<std::string, std::string> variables_by_name(const EnvironmentSnapshot& env) {
    std::map<std::string, std::string> out;
    // When two names differ only in case, the value of the later one wins in the map.
    for (const auto& variable : env.user_variables) out[ascii_lower(variable.name)] = variable.value;
    return out;
}

}  // namespace

std::vector<DriftChange> compute_drift(const PackageSnapshot& vault_packages, const EnvironmentSnapshot& vault_env,
                                       const VsCodeExtensionsSnapshot& vault_vscode,
                                       const PackageSnapshot& live_packages, const EnvironmentSnapshot& live_env,
                                       const VsCodeExtensionsSnapshot& live_vscode) {
    std::vector<DriftChange> rows;

    auto package_id = [](const InstalledPackage& p) -> const std::string& { return p.id; };
    const auto vault_ids = lowered(vault_packages.packages, package_id);
    const auto live_ids = lowered(live_packages.packages, package_id);
    one_sided(rows, "package", vault_ids, live_ids, true);
    one_sided(rows, "package", live_ids, vault_ids, false);

    const auto live_variables = variables_by_name(live_env);
    for (const auto& [name, value] : variables_by_name(vault_env)) {
        auto live = live_variables.find(name);
        // A variable present on only one side is not reported; a row appears only for a name on
        // both sides with unequal values.
        if (live != live_variables.end() && live->second != value) {
            rows.push_back({"env", name, value, live->second});
        }
    }

    auto extension_id = [](const VsCodeExtension& e) -> const std::string& { return e.identifier; };
    const auto vault_extensions = lowered(vault_vscode.extensions, extension_id);
    const auto live_extensions = lowered(live_vscode.extensions, extension_id);
    one_sided(rows, "vscode", vault_extensions, live_extensions, true);
    one_sided(rows, "vscode", live_extensions, vault_extensions, false);
    return rows;
}

}  // namespace velk::diff_service
