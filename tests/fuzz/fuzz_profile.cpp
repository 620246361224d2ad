// The profile files: a workspace profile's profile.yaml read from the store
// (first byte even), and the PowerShell profile as a capture records it
// (odd).

#include "asgard/store.hpp"
#include "fuzz_support.hpp"
#include "integrations/captured_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    namespace stdfs = std::filesystem;
    const auto input = fuzz::split(data, size);
    const stdfs::path& root = fuzz::fresh();
    if (input.selector % 2 == 0) {
        fuzz::put(stdfs::relative(asgard::store::profile_path(root, "work"), root), input.rest);
        fuzz::refusals_allowed([&] { asgard::store::load_profile(root, "work"); });
    } else {
        const auto file = fuzz::put("Microsoft.PowerShell_profile.ps1", input.rest);
        fuzz::refusals_allowed([&] {
            if (auto text = captured_file::read_text(file)) captured_file::snapshot_of(file, std::move(*text));
        });
    }
    return 0;
}
