// Archives from elsewhere, unpacked into a scratch folder: plain extraction
// (whole, and only below a top folder), the entry listing, a snapshot
// bundle imported into a vault and a profile bundle imported into the
// profile store. The first byte picks which. After each, nothing may have
// been written beside the destination.

#include <cstdlib>
#include <iostream>
#include <set>

#include "asgard/bundle.hpp"
#include "fuzz_support.hpp"
#include "services/archive_service.hpp"

namespace {

namespace stdfs = std::filesystem;

// The names directly in the scratch folder must be the archive and the
// destination alone.
void check_nothing_beside(const stdfs::path& scratch, const std::set<std::string>& allowed) {
    for (const auto& entry : stdfs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        if (!allowed.contains(name)) {
            std::cerr << "unpacking wrote outside its destination: " << name << "\n";
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    const auto input = fuzz::split(data, size);
    const stdfs::path& scratch = fuzz::fresh();
    const stdfs::path archive = fuzz::put("in.tar.gz", input.rest);
    const stdfs::path destination = scratch / "out";
    fuzz::refusals_allowed([&] {
        switch (input.selector % 5) {
            case 0: archive_service::extract_archive(archive, destination); break;
            case 1: archive_service::extract_archive(archive, destination, {.only_below = "work"}); break;
            case 2: archive_service::list_archive(archive); break;
            case 3: archive_service::import_snapshot(destination, archive); break;
            // The profile store sits in a velk folder, whose temp folder
            // the import stages in.
            case 4: asgard::import_profile_bundle(archive, destination / "asgard", false); break;
        }
    });
    check_nothing_beside(scratch, {"in.tar.gz", "out"});
    return 0;
}
