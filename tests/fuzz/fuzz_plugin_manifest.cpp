// The TOML plugin manifest, read from a plugin's folder as install does.

#include "fuzz_support.hpp"
#include "services/plugin_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    const auto& folder = fuzz::fresh();
    fuzz::put(plugins::plugin_manifest_path(folder).filename(),
              std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::refusals_allowed([&] { plugins::load_plugin_manifest(folder); });
    return 0;
}
