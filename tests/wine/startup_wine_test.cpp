// velk.exe under Wine: what it links, how it starts, where it lays out the
// vault and how it reports a bad settings file.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// What a tool of the MinGW toolchain prints about velk.exe.
std::string mingw_tool(const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), "x86_64-w64-mingw32-" + tool);
    auto r = run_process(args, {{{"PATH", "/usr/bin:/bin"}}, std::nullopt, ""});
    if (r.status != 0) throw std::runtime_error(tool + " failed: " + r.err);
    return r.out;
}

TEST(WineStartup, ImportsOnlyDllsWindowsShips) {
    // A library linked through its import library (zlib's libz.dll.a, a
    // shared libarchive or libstdc++) would make velk.exe ask for a DLL that
    // a bare Windows does not have.
    const std::set<std::string> shipped = {"advapi32.dll", "bcrypt.dll",  "kernel32.dll", "msvcrt.dll",
                                           "ole32.dll",    "shell32.dll", "user32.dll",   "ws2_32.dll",
                                           "crypt32.dll",  "dwmapi.dll",  "shcore.dll",   "winhttp.dll",
                                           "secur32.dll",  "gdi32.dll",   "oleaut32.dll", "shlwapi.dll"};
    const std::string dump = mingw_tool("objdump", {"-p", wine::velk_exe().string()});
    std::istringstream lines(dump);
    std::set<std::string> imported;
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("DLL Name: ");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 10);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imported.insert(name);
    }
    EXPECT_TRUE(imported.count("kernel32.dll")) << dump;
    for (const auto& name : imported) EXPECT_TRUE(shipped.count(name)) << "velk.exe imports " << name;
}

TEST(WineStartup, ImportsNoFunctionNewerThanTheFirstWindows10) {
    // An imported function the system lacks stops the program before main
    // ("entry point not found"): these arrived after Windows 10 1507 and
    // Server 2016, so velk looks up the ones it uses when it needs them.
    const std::set<std::string> newer = {
        // user32, per-monitor DPI (1607 and 1703)
        "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
        "GetWindowDpiAwarenessContext", "GetAwarenessFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
        "IsValidDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem", "GetSystemMetricsForDpi",
        "AdjustWindowRectExForDpi", "SystemParametersInfoForDpi", "EnableNonClientDpiScaling",
        "GetDpiFromDpiAwarenessContext", "SetThreadDpiHostingBehavior", "GetDpiAwarenessContextForProcess",
        // kernel32 (1511 to Windows 11)
        "IsWow64Process2", "SetThreadDescription", "GetThreadDescription", "CreatePseudoConsole",
        "ResizePseudoConsole", "ClosePseudoConsole", "VirtualAlloc2", "MapViewOfFile3", "GetTempPath2W",
        "GetTempPath2A", "GetMachineTypeAttributes", "SetProcessDynamicEnforcedCetCompatibleRanges"};
    const std::string dump = mingw_tool("objdump", {"-p", wine::velk_exe().string()});
    // "\t<address>\t  <hint>  <name>" under each "DLL Name:".
    const std::regex member(R"(^\t[0-9a-f]+\t +[0-9]+ +(\S+)$)");
    std::istringstream lines(dump);
    int functions = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, member)) continue;
        ++functions;
        EXPECT_FALSE(newer.count(m[1])) << "velk.exe imports " << m[1];
    }
    EXPECT_GT(functions, 100) << dump;
}

TEST(WineStartup, CarriesAManifestForLongPathsAndTheWindowsVersions) {
    // windres reads the resources back out of the program, one quoted line
    // per line of the manifest ("" for a quote).
    const std::string rc = mingw_tool("windres", {"-i", wine::velk_exe().string(), "-O", "rc"});
    const auto at = rc.find("\n1 24 /* RT_MANIFEST */\nBEGIN\n");
    ASSERT_NE(at, std::string::npos) << rc;
    std::string manifest;
    std::istringstream lines(rc.substr(at));
    for (std::string line; std::getline(lines, line) && line != "END";) {
        const auto open = line.find('"');
        const auto close = line.rfind('"');
        if (open == std::string::npos || close == open) continue;
        std::string text = line.substr(open + 1, close - open - 1);
        for (auto q = text.find("\"\""); q != std::string::npos; q = text.find("\"\"", q + 1)) text.erase(q, 1);
        if (text.ends_with("\\n")) text.replace(text.size() - 2, 2, "\n");
        manifest += text;
    }
    EXPECT_NE(manifest.find("<windowsSettings>\n      <longPathAware "
                            "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos)
        << manifest;
    for (const char* os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
    }
    // A manifest that is not well-formed XML keeps Windows from starting the
    // program; Wine parses it too, and the other tests start velk.exe.
    EXPECT_TRUE(manifest.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n")) << manifest;
    EXPECT_TRUE(manifest.ends_with("</assembly>\n")) << manifest;
}

TEST(WineStartup, VersionHelpAndUsageError) {
    auto version = wine::velk({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "velk 0.13.1\n");
    EXPECT_EQ(version.err, "");

    auto help = wine::velk({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Developer workstation snapshot and restore manager"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    auto usage = wine::velk({"frobnicate"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("error: unrecognized subcommand 'frobnicate'\n", 0), 0u) << usage.err;
}

TEST(WineStartup, FirstRunLaysOutTheVaultInTheProfileFolder) {
    const stdfs::path vault = wine::profile_dir() / ".velk";
    stdfs::remove_all(vault);
    auto first = wine::velk({});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("  ○  no realm bound — run velk asgard to forge or bind one\n"), std::string::npos)
        << first.out;
    for (const char* folder : {"snapshots", "logs", "cache", "temp", "plugins"}) {
        EXPECT_TRUE(stdfs::is_directory(vault / folder)) << folder;
    }
    const std::string config = read_text(vault / "config.yaml");
    EXPECT_NE(config.find("keep_last: null"), std::string::npos) << config;

    // The second run reads the file the first one wrote and changes nothing.
    auto again = wine::velk({});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(read_text(vault / "config.yaml"), config);
}

TEST(WineStartup, DuplicateKeyInTheSettingsFails) {
    TempDir root;
    write_text(root / "vault/config.yaml", "storage_dir: null\nstorage_dir: null\nsnapshot: {}\n");
    auto r = wine::velk({"--velk-dir", wine::windows_path(root / "vault")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: duplicate field `storage_dir`", 0), 0u) << r.err;
    EXPECT_FALSE(stdfs::exists(root / "vault/snapshots")) << "nothing is repaired when config.yaml exists";
}

}  // namespace
}  // namespace velk::test
