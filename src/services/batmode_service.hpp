#pragma once
// Launch lists: named lists of programs with their arguments, all kept in
// batmode.yaml of the velk directory, independent of the workspace profiles.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace velk {

struct BatmodeEntry {
    std::string path;
    std::vector<std::string> args;

    static constexpr std::string_view record_name = "BatmodeEntry";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{required("path", &BatmodeEntry::path), defaulted("args", &BatmodeEntry::args)};
    }
    friend bool operator==(const BatmodeEntry&, const BatmodeEntry&) = default;

    // The entries as a JSON array of {path, args}, two-space indented.
    static std::string list_to_json(const std::vector<BatmodeEntry>& entries);
};

struct BatmodeConfig {
    std::map<std::string, std::vector<BatmodeEntry>> profiles;  // byte order

    static constexpr std::string_view record_name = "BatmodeConfig";
    static constexpr auto fields() {
        using namespace record;
        return std::tuple{defaulted("profiles", &BatmodeConfig::profiles)};
    }
    friend bool operator==(const BatmodeConfig&, const BatmodeConfig&) = default;
};

namespace batmode_service {

// A missing or blank file is the empty configuration; "reading {}" when it
// cannot be read, the YAML reader's message when it is no configuration.
BatmodeConfig load(const std::filesystem::path& path);
// Replaces the file; "writing {}" when it cannot be written.
void save(const std::filesystem::path& path, const BatmodeConfig& config);

}  // namespace batmode_service
}  // namespace velk
