// Readers of the package managers' listing outputs. JSON outputs are read
// into a value tree whose objects keep their keys sorted, so the entries of
// an object come out in key order whatever order the tool printed them in;
// pipx's long output is streamed to the same effect. Each reader gathers
// what the listing says about a package; the manager's row makes the install
// command of it.

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "integrations/package_managers.hpp"
#include "integrations/package_table.hpp"
#include "utils/json_text.hpp"

namespace velk::package_managers {
namespace {

using nlohmann::json;
using text::for_each_line;
using Packages = std::vector<InstalledPackage>;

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

// The capitalised key when the object has it, else the lower-case one, as
// scoop's exports of different versions name their fields.
const char* either_key(const json& object, const char* capitalised, const char* lower) {
    return object.contains(capitalised) ? capitalised : lower;
}

// A package whose id is its name.
InstalledPackage named(PackageManagerKind source, std::string name, std::optional<std::string> version,
                       std::optional<std::string> origin = std::nullopt) {
    std::string id = name;
    return installed_package(source, {std::move(id), std::move(name), std::move(version), std::move(origin)});
}

std::string_view strip_leading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    return text;
}

std::string_view strip_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// Every package of a "dependencies" object, as npm and pnpm print them. An
// entry without a version is no installed package: a missing peer, a link
// whose folder is gone. False when "dependencies" is there but no object.
bool append_dependencies(const json& root, PackageManagerKind source, Packages& out) {
    const json* deps = object_field(root, "dependencies");
    if (!deps) return true;
    if (!deps->is_object()) return false;
    for (const auto& [key, value] : deps->items()) {
        auto p = source == PackageManagerKind::npm ? npm_dependencies(key, value) : pnpm_dependencies(key, value);
        if (p) out.push_back(std::move(*p));
    }
    return true;
}

}  // namespace

std::optional<InstalledPackage> winget_package_from_json(const json& entry, const std::optional<std::string>& source) {
    auto id = text_field(entry, "PackageIdentifier");
    if (!id) return std::nullopt;
    return named(PackageManagerKind::winget, std::move(*id), text_field(entry, "Version"), source);
}

// The packages of one source install from that source: Microsoft Store ids
// exist only in "msstore".
Packages winget_source_packages(const json& source) {
    Packages out;
    const json* packages = object_field(source, "Packages");
    if (!packages || !packages->is_array()) return out;
    std::optional<std::string> name;
    if (const json* details = object_field(source, "SourceDetails")) name = text_field(*details, "Name");
    if (name && name->empty()) name.reset();
    for (const auto& entry : *packages) {
        if (auto p = winget_package_from_json(entry, name)) out.push_back(std::move(*p));
    }
    return out;
}

std::optional<Packages> winget_export_packages(const json& root) {
    const json* sources = object_field(root, "Sources");
    if (!sources || !sources->is_array()) return std::nullopt;
    Packages out;
    for (const auto& source : *sources) {
        auto packages = winget_source_packages(source);
        out.insert(out.end(), std::make_move_iterator(packages.begin()), std::make_move_iterator(packages.end()));
    }
    return out;
}

std::optional<Packages> parse_winget_export(std::string_view json_text) {
    return winget_export_packages(parse_json(json_text));
}

std::optional<InstalledPackage> parse_choco_line(std::string_view line) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return named(PackageManagerKind::chocolatey, std::string(line.substr(0, bar)), std::string(line.substr(bar + 1)));
}

Packages parse_choco_list(std::string_view text) {
    Packages out;
    for_each_line(text, [&](std::string_view line) {
        if (auto p = parse_choco_line(line)) out.push_back(std::move(*p));
    });
    return out;
}

// The app's bucket counts when the export lists it and it is not main. A
// failed install ("Info" says so) is no installed app.
std::optional<InstalledPackage> scoop_package_from_json(const json& app, const std::set<std::string>& buckets) {
    if (!app.is_object()) return std::nullopt;
    auto name = text_field(app, either_key(app, "Name", "name"));
    if (!name) return std::nullopt;
    auto version = text_field(app, either_key(app, "Version", "version"));
    auto info = text_field(app, either_key(app, "Info", "info"));
    if (info && info->find("Install failed") != std::string::npos) return std::nullopt;
    auto bucket = text_field(app, either_key(app, "Source", "source"));
    if (bucket && (*bucket == "main" || !buckets.count(*bucket))) bucket.reset();
    return named(PackageManagerKind::scoop, std::move(*name), std::move(version), std::move(bucket));
}

std::optional<Packages> parse_scoop_export(std::string_view json_text) {
    json root = parse_json(json_text);
    const json* apps = object_field(root, "apps");
    if (!apps || !apps->is_array()) return std::nullopt;
    std::set<std::string> buckets;
    if (const json* listed = object_field(root, "buckets"); listed && listed->is_array()) {
        for (const auto& bucket : *listed) {
            if (!bucket.is_object()) continue;
            if (auto name = text_field(bucket, either_key(bucket, "Name", "name"))) buckets.insert(std::move(*name));
        }
    }
    Packages out;
    for (const auto& app : *apps) {
        if (auto p = scoop_package_from_json(app, buckets)) out.push_back(std::move(*p));
    }
    return out;
}

// An entry without a version is no installed package: a missing peer, a
// link whose folder is gone.
std::optional<InstalledPackage> npm_dependencies(const std::string& key, const json& value) {
    auto version = text_field(value, "version");
    if (!version) return std::nullopt;
    return named(PackageManagerKind::npm, key, std::move(version), text_field(value, "resolved"));
}

std::optional<InstalledPackage> pnpm_dependencies(const std::string& key, const json& value) {
    auto version = text_field(value, "version");
    if (!version) return std::nullopt;
    return named(PackageManagerKind::pnpm, key, std::move(version));
}

// npm prints no "dependencies" at all when nothing is installed.
std::optional<Packages> parse_npm_list(std::string_view json_text) {
    json root = parse_json(json_text);
    if (!root.is_object()) return std::nullopt;
    Packages out;
    if (!append_dependencies(root, PackageManagerKind::npm, out)) return std::nullopt;
    return out;
}

// An editable install ("pip install -e") names its working folder.
std::optional<InstalledPackage> pip_package_from_json(const json& entry) {
    auto name = text_field(entry, "name");
    if (!name) return std::nullopt;
    return named(PackageManagerKind::pip, std::move(*name), text_field(entry, "version"),
                 text_field(entry, "editable_project_location"));
}

std::optional<Packages> parse_pip_list(std::string_view json_text) {
    json root = parse_json(json_text);
    if (!root.is_array()) return std::nullopt;
    Packages out;
    for (const auto& entry : root) {
        if (auto p = pip_package_from_json(entry)) out.push_back(std::move(*p));
    }
    return out;
}

Packages parse_cargo_install_list(std::string_view text) {
    Packages out;
    for_each_line(text, [&](std::string_view line) {
        // Indented lines name the executables of the package above them.
        if (line.empty() || line.front() == ' ' || line.front() == '\t') return;
        line = strip_trailing(line, ':');
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        std::string_view rest = line.substr(blank + 1);
        // "v1.2.3", then the source in parentheses unless it is crates.io.
        size_t after_version = rest.find(' ');
        std::optional<std::string> source;
        if (after_version != std::string_view::npos) {
            std::string_view text = rest.substr(after_version + 1);
            if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
            source = std::string(text);
        }
        out.push_back(named(PackageManagerKind::cargo, std::string(line.substr(0, blank)),
                            std::string(strip_leading(rest.substr(0, after_version), 'v')), std::move(source)));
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
    return named(PackageManagerKind::pipx, std::move(*name), std::move(version));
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
std::optional<Packages> parse_pipx_list(std::string_view json_text) {
    std::map<std::string, std::optional<InstalledPackage>> venvs;
    bool venvs_is_object = false;
    try {
        Reader reader(json_text);
        if (reader.peek() != Token::object) return std::nullopt;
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
        return std::nullopt;
    }
    if (!venvs_is_object) return std::nullopt;
    Packages out;
    for (auto& [name, package] : venvs) {
        if (package) out.push_back(std::move(*package));
    }
    return out;
}

std::optional<Packages> parse_pnpm_list(std::string_view json_text) {
    json root = parse_json(json_text);
    Packages out;
    if (root.is_array()) {
        for (const auto& element : root) {
            if (!append_dependencies(element, PackageManagerKind::pnpm, out)) return std::nullopt;
        }
        return out;
    }
    if (!root.is_object() || !append_dependencies(root, PackageManagerKind::pnpm, out)) return std::nullopt;
    return out;
}

Packages parse_yarn_global_list(std::string_view text) {
    Packages out;
    for_each_line(text, [&](std::string_view line) {
        size_t open = line.find('"');
        if (open == std::string_view::npos) return;
        size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) return;
        std::string_view quoted = line.substr(open + 1, close - open - 1);
        // The last "@": a scoped name starts with one of its own.
        size_t at = quoted.rfind('@');
        if (at == std::string_view::npos || at == 0) return;
        out.push_back(
            named(PackageManagerKind::yarn, std::string(quoted.substr(0, at)), std::string(quoted.substr(at + 1))));
    });
    return out;
}

// The header is in the user's language ("Paket-ID   Version   Befehle"), so
// the rows are the lines after the dashed separator. Without a separator,
// header lines are known by their English words.
Packages parse_dotnet_tool_list(std::string_view text) {
    bool separated = false;
    for_each_line(text, [&](std::string_view line) { separated = separated || utf8::trim(line).starts_with("---"); });
    bool in_rows = !separated;
    Packages out;
    for_each_line(text, [&](std::string_view line) {
        line = utf8::trim(line);
        if (line.starts_with("---")) {
            in_rows = true;
            return;
        }
        if (!in_rows || line.empty() || line.starts_with("Package Id")) return;
        auto words = utf8::split_whitespace(line);
        if (words.size() < 2) return;
        out.push_back(named(PackageManagerKind::dotnet, std::string(words[0]), std::string(words[1])));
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
    size_t slash = module_path->rfind('/');
    std::string name = slash == std::string::npos ? *module_path : module_path->substr(slash + 1);
    return installed_package(PackageManagerKind::go,
                             {std::move(*module_path), std::move(name), version.value_or("latest"), std::nullopt});
}

Packages parse_uv_tool_list(std::string_view text) {
    Packages out;
    for_each_line(text, [&](std::string_view line) {
        line = utf8::trim(line);
        // Lines starting with "-" name the executables of the tool above them.
        if (line.empty() || line.front() == '-') return;
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return;
        out.push_back(named(PackageManagerKind::uv, std::string(line.substr(0, blank)),
                            std::string(strip_leading(utf8::trim(line.substr(blank + 1)), 'v'))));
    });
    return out;
}

}  // namespace velk::package_managers
