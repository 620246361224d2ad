// The JSON record reader, through the loaders that read velk's own files:
// the five snapshot documents, "velk.lock", the ".history" index, a
// plugin's installed record and the profile store's state. The first byte
// picks the file.

#include <array>

#include "asgard/store.hpp"
#include "fuzz_support.hpp"
#include "services/history.hpp"
#include "services/plugin_store.hpp"
#include "services/storage.hpp"

namespace {

using namespace velk;
namespace stdfs = std::filesystem;

struct Document {
    stdfs::path (*file)(const stdfs::path& folder);
    void (*read)(const stdfs::path& folder);
};

template <const std::string_view& name>
stdfs::path named(const stdfs::path& folder) {
    return folder / name;
}

constexpr std::string_view k_history = ".history";

constexpr std::array<Document, 9> k_documents{{
    {named<storage::k_machine_file>, [](const stdfs::path& f) { storage::load_machine(f); }},
    {named<storage::k_env_file>, [](const stdfs::path& f) { storage::load_env(f); }},
    {named<storage::k_packages_file>, [](const stdfs::path& f) { storage::load_packages(f); }},
    {named<storage::k_vscode_file>, [](const stdfs::path& f) { storage::load_vscode(f); }},
    {named<storage::k_git_config_file>, [](const stdfs::path& f) { storage::load_git_config(f); }},
    {named<storage::k_lock_file>, [](const stdfs::path& f) { storage::load_lock(f); }},
    {named<k_history>, [](const stdfs::path& f) { history::history_entries_with_changes(f); }},
    {plugins::installed_record_path, [](const stdfs::path& f) { plugins::read_installed_record(f); }},
    {asgard::store::state_path, [](const stdfs::path& f) { asgard::store::load_state(f); }},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::split(data, size);
    const Document& document = k_documents[input.selector % k_documents.size()];
    const stdfs::path& folder = fuzz::fresh();
    fuzz::put(stdfs::relative(document.file(folder), folder), input.rest);
    fuzz::refusals_allowed([&] { document.read(folder); });
    return 0;
}
