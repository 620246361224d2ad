/*
 * Builds in memory the text that twelve package listers print, for the benchmarks to read directly
 * or to write out as recordings for the fakes. make_recorded opens each format with its fixed
 * header, appends `count` entries in one loop, then appends each format's closing text. Entry i
 * always carries the name "pkg-NNNN" (winget uses "Vendor.PackageNNNN") and a version derived from
 * i, so every format lists the same packages. The go listing is kept apart as one text per binary,
 * because each binary's build information is a separate output.
 */
#pragma once
// Outputs of the twelve package managers' listing commands, shaped like the
// recordings in tests/fakes, with `count` packages each: winget ids
// "Vendor.PackageNNNN", every other manager's names "pkg-NNNN".
#include <fmt/format.h>

#include <string>
#include <vector>

namespace bench {

// Eleven listings are one text each; `go` holds one text per package, since the go lister is asked
// once per binary.
struct Recorded {
    std::string winget, choco, scoop, npm, pip, cargo, pipx, pnpm, yarn, dotnet, uv;
    std::vector<std::string> go;
};

// Outputs shaped like the recordings in tests/fakes, k_packages entries each.
inline Recorded make_recorded(int count) {
    // Line-based formats (choco, cargo, uv) get no header or trailer; every other one is opened
    // here and closed after the loop, so it is only well-formed once the function returns.
    Recorded r;
    r.winget = R"({"$schema":"https://aka.ms/winget-packages.schema.2.0.json","CreationDate":"2024-01-15T10:23:45.123-00:00","Sources":[{"Packages":[)";
    r.scoop = R"({"buckets":[{"Name":"main","Source":"https://github.com/ScoopInstaller/Main","Updated":"2024-01-15T09:12:33.000+01:00","Manifests":1315}],"apps":[)";
    r.npm = "{\n  \"name\": \"lib\",\n  \"dependencies\": {\n";
    r.pip = "[";
    r.pipx = "{\n    \"pipx_spec_version\": \"0.1\",\n    \"venvs\": {\n";
    r.pnpm = "[\n  {\n    \"path\": \"C:\\\\Users\\\\dev\\\\AppData\\\\Local\\\\pnpm\\\\global\\\\5\",\n    \"private\": false,\n    \"dependencies\": {\n";
    r.yarn = "yarn global v1.22.21\n";
    r.dotnet = "Package Id      Version      Commands\r\n-------------------------------------------\r\n";
    for (int i = 0; i < count; ++i) {
        // For i = 15: n is "pkg-0015" and v is "1.2.15" (15 % 7 = 1, 15 % 13 = 2, 15 % 100 = 15);
        // versions repeat, names never do for counts below 10,000.
        std::string n = fmt::format("pkg-{:04}", i), v = fmt::format("{}.{}.{}", i % 7, i % 13, i % 100);
        // The first entry gets no comma, so the JSON objects and arrays opened above stay valid;
        // the same test picks "," or "" on the single-line formats below.
        const char* sep = i ? ",\n" : "\n";
        // Doubled braces are literal braces in fmt; "{:04}" pads the index to four digits.
        r.winget += fmt::format(R"({}{{"PackageIdentifier":"Vendor.Package{:04}","Version":"{}"}})", i ? "," : "", i, v);
        // CRLF line ends, as in the dotnet table below, so the readers meet Windows-style output.
        r.choco += fmt::format("{}|{}\r\n", n, v);
        r.scoop += fmt::format(R"({}{{"Info":"","Source":"main","Name":"{}","Version":"{}","Updated":"2024-01-10T19:02:51.374+01:00"}})",
                               i ? "," : "", n, v);
        r.npm += fmt::format("{}    \"{}\": {{\n      \"version\": \"{}\",\n      \"overridden\": false\n    }}", sep, n, v);
        r.pip += fmt::format(R"({}{{"name": "{}", "version": "{}"}})", i ? ", " : "", n, v);
        r.cargo += fmt::format("{} v{}:\n    {}\n", n, v, n);
        r.pipx += fmt::format(
            "{}        \"{}\": {{\n            \"metadata\": {{\n                \"injected_packages\": {{}},\n"
            "                \"main_package\": {{\n                    \"app_paths\": [{{\"__Path__\": "
            "\"C:\\\\Users\\\\dev\\\\pipx\\\\venvs\\\\{}\\\\Scripts\\\\{}.exe\", \"__type__\": \"Path\"}}],\n"
            "                    \"app_paths_of_dependencies\": {{}},\n                    \"apps\": [\"{}.exe\"],\n"
            "                    \"apps_of_dependencies\": [],\n                    \"include_apps\": true,\n"
            "                    \"include_dependencies\": false,\n                    \"package\": \"{}\",\n"
            "                    \"package_or_url\": \"{}\",\n                    \"package_version\": \"{}\",\n"
            "                    \"pip_args\": [],\n                    \"suffix\": \"\"\n                }},\n"
            "                \"pipx_metadata_version\": \"0.2\",\n                \"python_version\": \"Python 3.12.1\",\n"
            "                \"venv_args\": []\n            }}\n        }}",
            sep, n, n, n, n, n, n, v);
        r.pnpm += fmt::format(
            "{}      \"{}\": {{\n        \"from\": \"{}\",\n        \"version\": \"{}\",\n        \"resolved\": "
            "\"https://registry.npmjs.org/{}/-/{}-{}.tgz\",\n        \"path\": "
            "\"C:\\\\Users\\\\dev\\\\AppData\\\\Local\\\\pnpm\\\\global\\\\5\\\\node_modules\\\\.pnpm\\\\{}@{}\\\\node_modules\\\\{}\"\n      }}",
            sep, n, n, v, n, n, v, n, v, n);
        // Each yarn entry sits between the "yarn global" header line and the "Done" trailer added
        // after the loop.
        r.yarn += fmt::format("info \"{}@{}\" has binaries:\n   - {}\n", n, v, n);
        r.dotnet += fmt::format("{}      {}        {}\r\n", n, v, n);
        r.uv += fmt::format("{} v{}\n- {}\n", n, v, n);
        // A go text is built for every index, even when a caller uses fewer of them.
        r.go.push_back(fmt::format(
            "C:\\Users\\dev\\go\\bin\\{}.exe: go1.21.5\n\tpath\texample.com/{}/cmd/{}\n\tmod\texample.com/{}\tv{}\th1:"
            "sIw6vjZiuQ9S7s0auUUkHlWgsCkKZFWDHmrge8LYsnc=\n\tdep\tgolang.org/x/mod\tv0.14.0\th1:"
            "dGoOF9QVLYng8IHTm7BAyWqCqSheQ5pYWGhzW00YJr0=\n\tbuild\t-buildmode=exe\n\tbuild\t-compiler=gc\n"
            "\tbuild\tCGO_ENABLED=1\n\tbuild\tGOARCH=amd64\n\tbuild\tGOOS=windows\n",
            n, n, n, n, v));
    }
    // Closes the package array, the source object, the sources array and the root object opened at
    // the start.
    r.winget += R"(],"SourceDetails":{"Argument":"https://cdn.winget.microsoft.com/cache","Identifier":"Microsoft.Winget.Source_8wekyb3d8bbwe","Name":"winget","Type":"Microsoft.PreIndexed.Package"}}],"WinGetVersion":"1.6.3482"})";
    r.scoop += "]}";
    r.npm += "\n  }\n}\n";
    r.pip += "]";
    r.pipx += "\n    }\n}\n";
    r.pnpm += "\n    }\n  }\n]\n";
    // The trailer ends the yarn output as the header began it; the line formats need nothing more.
    r.yarn += "Done in 0.48s.\n";
    return r;
}

}  // namespace bench
