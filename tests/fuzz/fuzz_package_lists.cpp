// Each package lister's reader of its manager's output, as the manager table
// wires them. The first byte picks the manager, in the order of
// PackageManagerKind (winget 0 … uv 11).

#include <variant>

#include "base/overloaded.hpp"
#include "fuzz_support.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/package_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    using namespace velk::package_managers;
    constexpr unsigned k_managers = static_cast<unsigned>(PackageManagerKind::uv) + 1;
    const auto input = fuzz::split(data, size);
    const auto kind = static_cast<PackageManagerKind>(input.selector % k_managers);
    fuzz::refusals_allowed([&] {
        std::visit(Overloaded{
                       [&](const TextListing& listing) { listing.read(input.rest); },
                       [&](const DocumentListing& listing) { listing.read(input.rest); },
                       // The two that run their program their own way read
                       // winget's export file and go's build information.
                       [&](OwnListing) {
                           if (kind == PackageManagerKind::go) parse_go_build_info(input.rest);
                           if (kind == PackageManagerKind::winget) parse_winget_export(input.rest);
                       },
                   },
                   manager_row(kind).listing);
    });
    return 0;
}
