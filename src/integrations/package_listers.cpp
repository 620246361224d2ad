// The listers: find the manager, run its listing command as its row says and
// read the output. An absent manager gives no packages; a program that
// cannot be started, a non-zero exit without a package list and a list that
// cannot be read are errors, which the caller reports as warnings.

#include <fmt/format.h>

#include <filesystem>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "integrations/captured_file.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/package_table.hpp"
#include "utils/uuid.hpp"

namespace velk::package_managers {
namespace {

namespace stdfs = std::filesystem;
using Packages = std::vector<InstalledPackage>;

Error exited(PackageManagerKind kind, int32_t code) {
    return Error(fmt::format("{} exited with code {}", manager_name(kind), code));
}

Error unreadable(PackageManagerKind kind) {
    return Error(fmt::format("{} gave no package list that can be read", manager_name(kind)));
}

// A JSON document of the expected shape holds the packages whatever the exit
// code: npm exits 1 over a missing peer, pipx over one venv whose Python is
// gone, and both still list everything else.
Packages from_document(PackageManagerKind kind, int32_t code, std::string_view text, DocumentReader read) {
    if (code == 0 && text.empty()) return {};
    auto packages = text.empty() ? std::nullopt : read(text);
    if (packages && (code == 0 || !packages->empty())) return std::move(*packages);
    throw code != 0 ? exited(kind, code) : unreadable(kind);
}

// Text lines carry no sign of being complete: only exit code 0 vouches for them.
Packages from_text(PackageManagerKind kind, int32_t code, std::string_view text, TextReader read) {
    if (code != 0) throw exited(kind, code);
    return read(text);
}

// Where "go install" puts binaries.
std::optional<stdfs::path> go_bin_folder() {
    if (auto gobin = platform::folder_from_env("GOBIN")) return gobin;
    if (auto gopath = platform::non_empty_env("GOPATH")) {
        std::string first = gopath->substr(0, gopath->find(platform::path_list_separator()));
        if (!first.empty()) return platform::from_utf8(first) / "bin";
    }
    if (auto home = platform::folder_from_env("USERPROFILE", {"go", "bin"})) return home;
    return platform::folder_from_env("HOME", {"go", "bin"});
}

bool has_exe_extension(const stdfs::path& path) {
    return text::equals_ignoring_ascii_case(platform::to_utf8(path.extension()), ".exe");
}

}  // namespace

std::vector<InstalledPackage> list_packages(PackageManagerKind kind) {
    const ManagerRow& row = manager_row(kind);
    std::optional<std::string> program;
    if (!row.preferred_lister.empty()) program = resolve_on_path(std::string(row.preferred_lister));
    if (!program) program = resolve_manager(row);
    if (!program) return {};
    if (const auto* own = std::get_if<OwnListing>(&row.listing)) return (*own)(*program);
    if (const auto* text = std::get_if<TextListing>(&row.listing)) {
        auto output = process::run_command(*program, text->args);
        return from_text(kind, output.code, output.stdout_text, text->read);
    }
    const auto& document = std::get<DocumentListing>(row.listing);
    auto output = process::run_command(*program, document.args);
    return from_document(kind, output.code, output.stdout_text, document.read);
}

std::vector<InstalledPackage> list_winget_export(const std::string& program) {
    stdfs::path file = stdfs::temp_directory_path() / ("velk-winget-" + uuid::new_v4().to_string() + ".json");
    auto output = process::run_command(
        program, {"export", "-o", platform::to_utf8(file), "--include-versions", "--accept-source-agreements"});
    std::optional<std::string> text;
    if (platform::target_exists(file)) {
        text = captured_file::read_text(file);
        std::error_code ignored;
        stdfs::remove(file, ignored);
    }
    const auto kind = PackageManagerKind::winget;
    if (!text) throw output.code != 0 ? exited(kind, output.code) : unreadable(kind);
    return from_document(kind, output.code, *text, parse_winget_export);
}

// go answers for one binary at a time; a file it cannot describe (not built
// by go) is passed over, as its exit code says nothing about the others.
std::vector<InstalledPackage> list_go_binaries(const std::string& program) {
    auto folder = go_bin_folder();
    if (!folder) return {};
    std::error_code ec;
    stdfs::directory_iterator it(*folder, ec), end;
    if (ec) return {};
    std::vector<stdfs::path> binaries;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        if (it->is_regular_file(entry_ec) && has_exe_extension(it->path())) binaries.push_back(it->path());
    }
    std::vector<InstalledPackage> out;
    for (const auto& binary : binaries) {
        auto output = process::run_command(program, {"version", "-m", platform::to_utf8(binary)});
        if (auto p = parse_go_build_info(output.stdout_text)) out.push_back(std::move(*p));
    }
    return out;
}

}  // namespace velk::package_managers
