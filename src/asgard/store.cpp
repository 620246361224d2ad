#include "asgard/store.hpp"

#include "model/record_json.hpp"
#include "utils/fs.hpp"

namespace velk::asgard::store {

std::filesystem::path root_dir(const std::filesystem::path& velk_dir) { return velk_dir / "asgard"; }

std::filesystem::path state_path(const std::filesystem::path& root) { return root / ".state.json"; }

AsgardState load_state(const std::filesystem::path& root) {
    const auto path = state_path(root);
    if (!fs::exists(path)) return {};
    return record::read_json<AsgardState>(path);
}

}  // namespace velk::asgard::store
