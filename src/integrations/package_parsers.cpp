// Readers of the package managers' listing outputs. JSON outputs are read
// into a value tree whose objects keep their keys sorted, so the entries of
// an object come out in key order whatever order the tool printed them in;
// pipx's long output is streamed to the same effect.

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "integrations/package_managers.hpp"
#include "integrations/powershell.hpp"
#include "integrations/probe_util.hpp"
#include "model/error.hpp"
#include "utils/json_text.hpp"
#include "utils/utf8.hpp"

namespace velk::package_managers {
namespace {

using nlohmann::json;
using probe_util::for_each_line;

json parse_json(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// A field read as text must be a JSON string.
std::optional<std::string> text_field(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const json* object_field(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

InstalledPackage package(PackageManagerKind source, std::string id, std::optional<std::string> version,
                         std::string install_command) {
    InstalledPackage p;
    p.name = id;
    p.id = std::move(id);
    p.version = std::move(version);
    p.source = source;
    p.install_command = std::move(install_command);
    return p;
}

InstalledPackage named(PackageManagerKind source, std::string name, std::optional<std::string> version,
                       std::string_view command_template) {
    std::string command = fmt::format(fmt::runtime(command_template), powershell::ps_word(name));
    return package(source, std::move(name), std::move(version), std::move(command));
}

std::string_view strip_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

std::string_view strip_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// Every package of a "dependencies" object, as npm and pnpm print them.
void append_dependencies(const json& root, PackageManagerKind source, std::string_view command_template,
                         std::vector<InstalledPackage>& out) {
    const json* deps = object_field(root, "dependencies");
    if (!deps || !deps->is_object()) return;
    for (const auto& [key, value] : deps->items()) {
        out.push_back(named(source, key, text_field(value, "version"), command_template));
    }
}

}  // namespace

std::string winget_package_command(const std::string& id) {
    return fmt::format(
        "winget install --id {} --exact --source winget --accept-package-agreements --accept-source-agreements",
        powershell::ps_word(id));
}

std::optional<InstalledPackage> winget_package_from_json(const json& entry) {
    auto id = text_field(entry, "PackageIdentifier");
    if (!id) return std::nullopt;
    std::string command = winget_package_command(*id);
    return package(PackageManagerKind::winget, std::move(*id), text_field(entry, "Version"), std::move(command));
}

std::vector<InstalledPackage> winget_source_packages(const json& source) {
    std::vector<InstalledPackage> out;
    const json* packages = object_field(source, "Packages");
    if (!packages || !packages->is_array()) return out;
    for (const auto& entry : *packages) {
        if (auto p = winget_package_from_json(entry)) out.push_back(std::move(*p));
    }
    return out;
}

std::vector<InstalledPackage> winget_export_packages(const json& root) {
    std::vector<InstalledPackage> out;
    const json* sources = object_field(root, "Sources");
    if (!sources || !sources->is_array()) return out;
    for (const auto& source : *sources) {
        auto packages = winget_source_packages(source);
        out.insert(out.end(), std::make_move_iterator(packages.begin()), std::make_move_iterator(packages.end()));
    }
    return out;
}

std::vector<InstalledPackage> parse_winget_export(std::string_view json_text) {
    return winget_export_packages(parse_json(json_text));
}

std::optional<InstalledPackage> parse_choco_line(std::string_view line) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return named(PackageManagerKind::chocolatey, std::string(line.substr(0, bar)), std::string(line.substr(bar + 1)),
                 "choco install {} -y");
}

std::vector<InstalledPackage> parse_choco_list(std::string_view text) {
    std::vector<InstalledPackage> out;
    for_each_line(text, [&](std::string_view line) {
        if (auto p = parse_choco_line(line)) out.push_back(std::move(*p));
    });
    return out;
}

std::optional<InstalledPackage> scoop_package_from_json(const json& app) {
    if (!app.is_object()) return std::nullopt;
    auto name = text_field(app, app.contains("Name") ? "Name" : "name");
    if (!name) return std::nullopt;
    auto version = text_field(app, app.contains("Version") ? "Version" : "version");
    return named(PackageManagerKind::scoop, std::move(*name), std::move(version), "scoop install {}");
}

std::vector<InstalledPackage> parse_scoop_export(std::string_view json_text) {
    std::vector<InstalledPackage> out;
    json root = parse_json(json_text);
    const json* apps = object_field(root, "apps");
    if (!apps || !apps->is_array()) return out;
    for (const auto& app : *apps) {
        if (auto p = scoop_package_from_json(app)) out.push_back(std::move(*p));
    }
    return out;
}

InstalledPackage npm_dependencies(const std::string& key, const json& value) {
    return named(PackageManagerKind::npm, key, text_field(value, "version"), "npm install -g {}");
}

std::vector<InstalledPackage> parse_npm_list(std::string_view json_text) {
    std::vector<InstalledPackage> out;
    append_dependencies(parse_json(json_text), PackageManagerKind::npm, "npm install -g {}", out);
    return out;
}

std::optional<InstalledPackage> pip_package_from_json(const json& entry) {
    auto name = text_field(entry, "name");
    if (!name) return std::nullopt;
    return named(PackageManagerKind::pip, std::move(*name), text_field(entry, "version"), "pip install {}");
}

std::vector<InstalledPackage> parse_pip_list(std::string_view json_text) {
    std::vector<InstalledPackage> out;
    json root = parse_json(json_text);
    if (!root.is_array()) return out;
    for (const auto& entry : root) {
        if (auto p = pip_package_from_json(entry)) out.push_back(std::move(*p));
    }
    return out;
}

std::vector<InstalledPackage> parse_cargo_install_list(std::string_view text) {
    std::vector<InstalledPackage> out;
    for_each_line(text, [&](std::string_view line) {
        // Indented lines name the executables of the package above them.
        if (line.empty() || line.front() == ' ' || line.front() == '\t') return;
        line = strip_trailing(line, ':');
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        out.push_back(named(PackageManagerKind::cargo, std::string(line.substr(0, blank)),
                            std::string(strip_leading(line.substr(blank + 1), 'v')), "cargo install {}"));
    });
    return out;
}

namespace {

using velk::json::Reader;
using velk::json::Token;

// The last text of a key wins, as in a value tree; any other kind reads as
// absent.
void read_text_member(Reader& reader, std::optional<std::string>& out) {
    if (reader.peek() == Token::string) {
        out = reader.read_string();
    } else {
        reader.skip_value();
        out.reset();
    }
}

// "main_package": "package" (required) and "package_version" beside it.
std::optional<InstalledPackage> read_pipx_main_package(Reader& reader) {
    if (reader.peek() != Token::object) {
        reader.skip_value();
        return std::nullopt;
    }
    std::optional<std::string> name, version;
    std::string key;
    reader.begin_object();
    while (reader.next_key(key)) {
        if (key == "package") {
            read_text_member(reader, name);
        } else if (key == "package_version") {
            read_text_member(reader, version);
        } else {
            reader.skip_value();
        }
    }
    if (!name) return std::nullopt;
    return named(PackageManagerKind::pipx, std::move(*name), std::move(version), "pipx install {}");
}

// Reads the members of an object, keeping what `read` made of the last
// member named `wanted`.
template <class F>
std::optional<InstalledPackage> read_member(Reader& reader, std::string_view wanted, F&& read) {
    if (reader.peek() != Token::object) {
        reader.skip_value();
        return std::nullopt;
    }
    std::optional<InstalledPackage> out;
    std::string key;
    reader.begin_object();
    while (reader.next_key(key)) {
        if (key == wanted) {
            out = read(reader);
        } else {
            reader.skip_value();
        }
    }
    return out;
}

}  // namespace

std::optional<InstalledPackage> pipx_package_from_json(Reader& reader) {
    return read_member(reader, "metadata",
                       [](Reader& r) { return read_member(r, "main_package", read_pipx_main_package); });
}

// pipx describes every file of every venv; reading it as a stream skips all
// of that without building it. The venvs are gathered by name so that they
// come out in key order with the last of a repeated name winning, as a
// sorted value tree would give them.
std::vector<InstalledPackage> parse_pipx_list(std::string_view json_text) {
    std::map<std::string, std::optional<InstalledPackage>> venvs;
    bool venvs_is_object = false;
    try {
        Reader reader(json_text);
        if (reader.peek() != Token::object) return {};
        std::string key;
        reader.begin_object();
        while (reader.next_key(key)) {
            if (key != "venvs") {
                reader.skip_value();
                continue;
            }
            venvs.clear();
            venvs_is_object = reader.peek() == Token::object;
            if (!venvs_is_object) {
                reader.skip_value();
                continue;
            }
            std::string name;
            reader.begin_object();
            while (reader.next_key(name)) venvs[name] = pipx_package_from_json(reader);
        }
        reader.finish();
    } catch (const Error&) {
        return {};
    }
    std::vector<InstalledPackage> out;
    for (auto& [name, package] : venvs) {
        if (package) out.push_back(std::move(*package));
    }
    return out;
}

std::vector<InstalledPackage> parse_pnpm_list(std::string_view json_text) {
    std::vector<InstalledPackage> out;
    json root = parse_json(json_text);
    if (root.is_array()) {
        for (const auto& element : root) append_dependencies(element, PackageManagerKind::pnpm, "pnpm add -g {}", out);
    } else {
        append_dependencies(root, PackageManagerKind::pnpm, "pnpm add -g {}", out);
    }
    return out;
}

std::vector<InstalledPackage> parse_yarn_global_list(std::string_view text) {
    std::vector<InstalledPackage> out;
    for_each_line(text, [&](std::string_view line) {
        size_t open = line.find('"');
        if (open == std::string_view::npos) return;
        size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) return;
        std::string_view quoted = line.substr(open + 1, close - open - 1);
        // The last "@": a scoped name starts with one of its own.
        size_t at = quoted.rfind('@');
        if (at == std::string_view::npos || at == 0) return;
        out.push_back(named(PackageManagerKind::yarn, std::string(quoted.substr(0, at)),
                            std::string(quoted.substr(at + 1)), "yarn global add {}"));
    });
    return out;
}

std::vector<InstalledPackage> parse_dotnet_tool_list(std::string_view text) {
    std::vector<InstalledPackage> out;
    for_each_line(text, [&](std::string_view line) {
        line = utf8::trim(line);
        if (line.empty() || line.starts_with("---") || line.starts_with("Package Id")) return;
        auto words = utf8::split_whitespace(line);
        if (words.size() < 2) return;
        std::string id(words[0]), version(words[1]);
        std::string command = fmt::format("dotnet tool install --global {} --version {}", powershell::ps_word(id),
                                          powershell::ps_word(version));
        out.push_back(package(PackageManagerKind::dotnet, std::move(id), std::move(version), std::move(command)));
    });
    return out;
}

std::optional<InstalledPackage> parse_go_build_info(std::string_view text) {
    std::optional<std::string> module_path, version;
    for_each_line(text, [&](std::string_view line) {
        auto words = utf8::split_whitespace(line);
        if (words.size() >= 2 && words[0] == "path") module_path = std::string(words[1]);
        if (words.size() >= 3 && words[0] == "mod") version = std::string(words[2]);
    });
    if (!module_path) return std::nullopt;
    std::string v = version.value_or("latest");
    size_t slash = module_path->rfind('/');
    InstalledPackage p;
    p.name = slash == std::string::npos ? *module_path : module_path->substr(slash + 1);
    p.install_command = fmt::format("go install {}", powershell::ps_word(*module_path + "@" + v));
    p.id = std::move(*module_path);
    p.version = std::move(v);
    p.source = PackageManagerKind::go;
    return p;
}

std::vector<InstalledPackage> parse_uv_tool_list(std::string_view text) {
    std::vector<InstalledPackage> out;
    for_each_line(text, [&](std::string_view line) {
        line = utf8::trim(line);
        // Lines starting with "-" name the executables of the tool above them.
        if (line.empty() || line.front() == '-') return;
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        out.push_back(named(PackageManagerKind::uv, std::string(line.substr(0, blank)),
                            std::string(strip_leading(utf8::trim(line.substr(blank + 1)), 'v')),
                            "uv tool install {}"));
    });
    return out;
}

}  // namespace velk::package_managers
