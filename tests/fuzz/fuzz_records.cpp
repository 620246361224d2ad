// The JSON record reader, through the loaders that read velk's own files:
// the five snapshot documents, "velk.lock", the ".history" index, a
// plugin's installed record and the profile store's state. The first byte
// picks the file. A snapshot document or manifest of UTF-8 text that reads
// must also survive being written again: read back equal, and written the
// same. (Bytes that are not UTF-8 are kept as read and written as U+FFFD.)

#include <array>
#include <cstdlib>
#include <iostream>

#include "asgard/store.hpp"
#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "model/record_json.hpp"
#include "services/history.hpp"
#include "services/plugin_store.hpp"
#include "services/storage.hpp"

namespace {

using namespace velk;
namespace stdfs = std::filesystem;

template <class T>
void check_rewrite(const T& value) {
    const std::string text = record::to_json_pretty(value);
    T again{};
    try {
        again = record::from_json<T>(text);
    } catch (const Error& e) {
        std::cerr << "a document velk wrote does not read back: " << e.what() << "\n" << text << "\n";
        std::abort();
    }
    const std::string rewritten = record::to_json_pretty(again);
    if (!(again == value) || rewritten != text) {
        std::cerr << "a document reads back changed; written:\n" << text << "\nthen:\n" << rewritten << "\n";
        std::abort();
    }
}

bool g_utf8_input = false;

template <auto load>
void read_and_rewrite(const stdfs::path& folder) {
    const auto value = load(folder);
    if (g_utf8_input) check_rewrite(value);
}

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
    {named<storage::k_machine_file>, read_and_rewrite<storage::load_machine>},
    {named<storage::k_env_file>, read_and_rewrite<storage::load_env>},
    {named<storage::k_packages_file>, read_and_rewrite<storage::load_packages>},
    {named<storage::k_vscode_file>, read_and_rewrite<storage::load_vscode>},
    {named<storage::k_git_config_file>, read_and_rewrite<storage::load_git_config>},
    {named<storage::k_lock_file>, read_and_rewrite<storage::load_lock>},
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
    g_utf8_input = utf8::is_valid(input.rest);
    fuzz::refusals_allowed([&] { document.read(folder); });
    return 0;
}
