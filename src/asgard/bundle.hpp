#pragma once
// Profile bundles: one profile folder as a gzip-compressed tar archive whose
// entries are all named below "<name>/".

#include <filesystem>
#include <string>

namespace velk::asgard {

// Writes the profile folder into a new archive at `out`, replacing a file
// there.
void export_profile_bundle(const std::filesystem::path& out, const std::string& name,
                           const std::filesystem::path& folder);

// Unpacks the one profile folder of the archive into the store and returns
// its name. The archive's entry names decide which folder that is before
// anything is unpacked: the one top-level folder, not starting with ".", that
// holds a profile.yaml. Only the entries below it are unpacked, into
// <root>/<name>: a new profile is unpacked in the scratch folder "temp" beside
// the store and moved in whole; with `force` an existing one is unpacked
// over. Without `force` a profile the store already holds is never touched:
// the import fails first.
std::string import_profile_bundle(const std::filesystem::path& archive, const std::filesystem::path& root,
                                  bool force);

}  // namespace velk::asgard
