#pragma once
// The twelve package managers as one table, one row each, shared by the
// files behind package_managers.hpp: the names, how the program is found,
// how its version is asked, how its packages are listed, and how a listed
// package is installed again.
//
// The rows stand in the order the listers are merged (which decides the
// duplicate that survives); the version probes keep an order of their own.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/snapshot.hpp"

namespace velk::package_managers {

// One package as its manager's listing shows it, before an install command
// is made of it.
struct ListedPackage {
    std::string id;
    std::string name;
    std::optional<std::string> version;
    // Where the manager says the package came from, in the terms its install
    // command needs: winget's source, a scoop bucket the export lists (main
    // left out), npm's "resolved", pip's editable folder, cargo's source.
    std::optional<std::string> origin;
};

using TextReader = std::vector<InstalledPackage> (*)(std::string_view);
using DocumentReader = std::optional<std::vector<InstalledPackage>> (*)(std::string_view);

// The listing command's arguments and the reader of its standard output:
// text is trusted on exit code 0 only, a JSON document of the expected shape
// whatever the exit code.
struct TextListing {
    std::vector<std::string> args;
    TextReader read;
};
struct DocumentListing {
    std::vector<std::string> args;
    DocumentReader read;
};
// A lister that runs the found program its own way (winget's export file,
// go once per binary).
using OwnListing = std::vector<InstalledPackage> (*)(const std::string& program);
using Listing = std::variant<TextListing, DocumentListing, OwnListing>;

struct ManagerRow {
    PackageManagerKind kind;
    // The display name, which the version probe reports; also the program's
    // name on PATH.
    std::string_view name;
    std::array<std::string_view, 3> aliases;
    // Where the program is installed when PATH does not hold it; none for
    // most managers.
    std::vector<std::filesystem::path> (*install_folders)();
    // A name tried on PATH before `name` when listing ("pip3" before "pip").
    std::string_view preferred_lister;
    std::vector<std::string> version_args;
    Listing listing;
    // None for a package that its manager cannot install again by this
    // command, such as one built from a folder.
    std::optional<std::string> (*install_command)(const ListedPackage&);
};

// Every manager, in lister order.
const std::vector<ManagerRow>& manager_table();
const ManagerRow& manager_row(PackageManagerKind kind);

// The manager's program: its name when PATH holds it, else the first
// install folder candidate that exists (as a full path), else none.
std::optional<std::string> resolve_manager(const ManagerRow& row);

// The package with the install command its manager's row makes of it.
InstalledPackage installed_package(PackageManagerKind kind, ListedPackage listed);

// The own listings.
std::vector<InstalledPackage> list_winget_export(const std::string& program);
std::vector<InstalledPackage> list_go_binaries(const std::string& program);

}  // namespace velk::package_managers
