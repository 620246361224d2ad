// The YAML settings readers: the vault's config.yaml (first byte even) and
// the batmode settings file (odd).

#include "fuzz_support.hpp"
#include "services/batmode_service.hpp"
#include "services/config_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    const auto input = fuzz::split(data, size);
    const auto& folder = fuzz::fresh();
    if (input.selector % 2 == 0) {
        fuzz::put(config_service::config_path(folder).filename(), input.rest);
        fuzz::refusals_allowed([&] { config_service::load(folder); });
    } else {
        const auto file = fuzz::put("batmode.yaml", input.rest);
        fuzz::refusals_allowed([&] { batmode_service::load(file); });
    }
    return 0;
}
