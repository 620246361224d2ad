#include "asgard/asgard_service.hpp"

#include <fmt/format.h>

#include "asgard/store.hpp"
#include "base/error.hpp"
#include "base/platform.hpp"
#include "services/vault_fs.hpp"
#include "utils/fs.hpp"

namespace velk::asgard {

std::optional<std::string> deactivate_profile(const std::filesystem::path& velk_dir) {
    const auto root = store::root_dir(velk_dir);
    AsgardState state = store::load_state(root);
    auto was = state.unbind();
    store::save_state(root, state);
    return was;
}

void delete_profile(const std::filesystem::path& velk_dir, const std::string& name) {
    const auto root = store::root_dir(velk_dir);
    const auto folder = root / platform::from_utf8(name);
    if (!store::profile_exists(root, name) || !fs::exists(folder)) {
        throw Error(fmt::format("profile `{}` not found", name));
    }
    with_context(fmt::format("failed to remove {}", fs::display(folder)), [&] { vault_fs::remove_tree(folder); });
    AsgardState state = store::load_state(root);
    state.forget(name);
    store::save_state(root, state);
}

}  // namespace velk::asgard
