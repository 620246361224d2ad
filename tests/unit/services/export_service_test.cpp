// The generated PowerShell scripts: golden texts with hostile values, and
// writing them from a snapshot folder.
#include "services/export_service.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "model/errors.hpp"
#include "services/storage.hpp"
#include "support/test_support.hpp"

namespace velk::export_service {
namespace {

namespace stdfs = std::filesystem;

// Every script built by build_restore_script starts with this text. Its helper echoes each command
// and then runs it through Invoke-Expression, so a command is parsed twice: first as the outer
// literal, then again when it is evaluated. That is why the expected lines quote each word and
// then double every quote a second time for the outer literal.
const std::string k_head =
    "$ErrorActionPreference = 'Stop'\n"
    "\n"
    "function Invoke-VelkCommand([string]$Command) {\n"
    "  Write-Host \"> $Command\" -ForegroundColor Cyan\n"
    "  Invoke-Expression $Command\n"
    "}\n"
    "\n";

// The UTF-8 byte order mark that export_scripts writes before each script. The builders' own
// return values never carry it, as the ExportScripts tests compare k_bom plus the built text.
const std::string k_bom = "\xEF\xBB\xBF";

const std::string k_bootstrap =
    "$ErrorActionPreference = 'Stop'\n"
    "if (-not (Get-Command winget -ErrorAction SilentlyContinue)) {\n"
    "\tWrite-Warning 'winget was not found. Install App Installer from Microsoft Store first.'\n"
    "}\n"
    "powershell -ExecutionPolicy Bypass -File (Join-Path $PSScriptRoot 'restore.ps1')\n";

// The id fills both of the first two fields and the third stays empty, so these packages differ
// only in id, source and captured command.
InstalledPackage package(std::string id, PackageManagerKind source, std::optional<std::string> command) {
    return {id, id, std::nullopt, source, std::move(command)};
}

// A snapshot whose every value tries to leave its literal.
struct Hostile {
    // The manual package has no command, so it must produce no line at all. The npm command
    // carries quotes and semicolons that would end the literal and start new statements if they
    // were passed through unchanged.
    PackageSnapshot packages{{
        package("Git.Git", PackageManagerKind::winget,
                "winget install --id Git.Git --exact --accept-source-agreements --accept-package-agreements"),
        package("x", PackageManagerKind::npm, "npm install -g x'; Remove-Item C:\\ -Recurse; '"),
        package("manual-tool", PackageManagerKind::manual, std::nullopt),
        package("ripgrep", PackageManagerKind::cargo, "cargo install ripgrep --version 14.1.0"),
    }};
    // Path among the process variables and the machine-scoped OS are never written; the script's
    // Path line is built from the two path entries instead, one of which holds a single quote.
    // GREETING and Q‘ mix backticks, variables, subexpressions and typographic quotes, NAME checks
    // that non-ASCII text passes through unchanged, and the profile body holds here-string
    // markers.
    EnvironmentSnapshot env{
        {
            {"EDITOR", "code --wait", VariableScope::process},
            {"Path", "C:\\never\\written", VariableScope::process},
            {"GREETING", "it\u2019s `n $env:USERNAME $(calc)", VariableScope::process},
            {"Q\u2018", "\u201Alow\u201Bhigh\"double\"", VariableScope::process},
            {"NAME", "Ñoño Ærø 日本", VariableScope::process},
        },
        {{"OS", "Windows_NT", VariableScope::machine}},
        {
            {"%SystemRoot%\\system32", true, VariableScope::process},
            {"C:\\Tools\\it's here", false, VariableScope::user},
        },
        ProfileSnapshot{"C:\\Users\\Ñoño\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1",
                        "Set-Alias ll Get-ChildItem\n'@\nWrite-Host \u2018hi\u2019 `$x\n@'\n", "0"},
        std::nullopt,
    };
    // The second extension id holds a single quote and a trailing backtick. Versions never reach
    // the script.
    VsCodeExtensionsSnapshot vscode{{{"esbenp.prettier-vscode", "10.1.0"}, {"o'neil.ext`", std::nullopt}}};
    // user.name holds a typographic quote, and alias.lg holds plain quotes and a subexpression.
    // The third field of an entry is not written.
    GitConfigSnapshot git{{
        {"user.name", "Ñoño O\u2019Brien", "file:C:/Users/me/.gitconfig"},
        {"alias.lg", "log --pretty=format:'%h %s' $(whoami)", std::nullopt},
    }};
};

TEST(BuildRestoreScript, HeadThenOneQuotedLinePerPackageWithACommand) {
    Hostile h;
    // Traced for npm: the word x'; becomes 'x'';' inside the command, and the whole command is
    // then wrapped once more, so every ' turns into ''. The manual package adds no line, and
    // 14.1.0 is quoted while Git.Git stays bare.
    EXPECT_EQ(build_restore_script(h.packages),
              k_head +
                  "Invoke-VelkCommand 'winget install --id Git.Git --exact --accept-source-agreements "
                  "--accept-package-agreements'\n"
                  "Invoke-VelkCommand 'npm install -g ''x'''';'' Remove-Item ''C:\\'' ''-Recurse;'' '''''''''\n"
                  "Invoke-VelkCommand 'cargo install ripgrep --version ''14.1.0'''\n");
    // An empty snapshot still yields the header, so the helper function is defined in every case.
    EXPECT_EQ(build_restore_script({}), k_head);
}

// Captured commands are plain text; each word must reach the program as one
// argument however hostile it is, and nothing of it may run as code.
TEST(BuildRestoreScript, EveryWordOfACommandStaysOneArgument) {
    struct Case {
        std::string command;
        std::string line;  // empty: no line at all
    };
    const Case cases[] = {
        {"npm install -g $(calc)", "Invoke-VelkCommand 'npm install -g ''$(calc)'''"},
        {"npm install -g a;b", "Invoke-VelkCommand 'npm install -g ''a;b'''"},
        {"npm install -g 'quote", "Invoke-VelkCommand 'npm install -g ''''''quote'''"},
        {"npm install -g @scope/pkg", "Invoke-VelkCommand 'npm install -g ''@scope/pkg'''"},
        {"npm install -g `n$x", "Invoke-VelkCommand 'npm install -g ''`n$x'''"},
        // The typographic single quotes close a literal too: doubled once for
        // the word's literal, and both again for the command's.
        {"npm install -g \u2018a\u2019b\u201Ac\u201B",
         "Invoke-VelkCommand 'npm install -g ''\u2018\u2018\u2018\u2018a\u2019\u2019\u2019\u2019b"
         "\u201A\u201A\u201A\u201Ac\u201B\u201B\u201B\u201B'''"},
        {"dotnet tool install --global dotnet-ef --version 8.0.0",
         "Invoke-VelkCommand 'dotnet tool install --global dotnet-ef --version ''8.0.0'''"},
        {"go install golang.org/x/tools/gopls@v0.14.2",
         "Invoke-VelkCommand 'go install golang.org/x/tools/gopls@v0.14.2'"},
        // Only dashes, then a letter, letters, digits and dashes make an
        // option word.
        {"npm install -g --% --x;calc -1 -- -",
         "Invoke-VelkCommand 'npm install -g ''--%'' ''--x;calc'' ''-1'' ''--'' ''-'''"},
        // A literal cannot start a command; "&" calls it.
        {"C:\\Tools\\pkg.exe install x", "Invoke-VelkCommand '& ''C:\\Tools\\pkg.exe'' install x'"},
        {"$(calc) install x", "Invoke-VelkCommand '& ''$(calc)'' install x'"},
        {"--id x", "Invoke-VelkCommand '& ''--id'' x'"},
        {"  cargo\tinstall   ripgrep \n", "Invoke-VelkCommand 'cargo install ripgrep'"},
        {"", ""},
        {" \t\n", ""},
    };
    // Each command runs as the only package, so the expected text is the head plus exactly one
    // line, or the head alone when the command holds no words.
    for (const auto& c : cases) {
        PackageSnapshot packages{{package("x", PackageManagerKind::npm, c.command)}};
        // Streaming the command into the failure message names the case that broke.
        EXPECT_EQ(build_restore_script(packages), k_head + (c.line.empty() ? "" : c.line + "\n")) << c.command;
    }
}

TEST(BuildFullRestoreScript, EveryValueStaysInsideItsLiteral) {
    Hostile h;
    // Traced: variables keep their order, except that Path is moved to the end of the section and
    // built from the path entries joined by ';'. Process-scoped values are set for 'User'. The
    // profile body stays one literal with its newlines, every ' and typographic quote doubled, so
    // '@ and @' cannot open a here-string. Versions and git origins are dropped. The closing
    // Write-Host line appears here, with a winget package listed, and is absent from the
    // cargo-only test below.
    const std::string expected =
        build_restore_script(h.packages) +
        "\n# Environment variables\n"
        "[Environment]::SetEnvironmentVariable('EDITOR', 'code --wait', 'User')\n"
        "[Environment]::SetEnvironmentVariable('GREETING', 'it\u2019\u2019s `n $env:USERNAME $(calc)', 'User')\n"
        "[Environment]::SetEnvironmentVariable('Q\u2018\u2018', '\u201A\u201Alow\u201B\u201Bhigh\"double\"', "
        "'User')\n"
        "[Environment]::SetEnvironmentVariable('NAME', 'Ñoño Ærø 日本', 'User')\n"
        "[Environment]::SetEnvironmentVariable('Path', '%SystemRoot%\\system32;C:\\Tools\\it''s here', 'User')\n"
        "\n# PowerShell profile\n"
        "New-Item -ItemType Directory -Force -Path (Split-Path "
        "'C:\\Users\\Ñoño\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1') | Out-Null\n"
        "'Set-Alias ll Get-ChildItem\n''@\nWrite-Host \u2018\u2018hi\u2019\u2019 `$x\n@''\n' | "
        "Set-Content -Encoding UTF8 -Path "
        "'C:\\Users\\Ñoño\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1'\n"
        "\n# VS Code extensions\n"
        "code --install-extension 'esbenp.prettier-vscode'\n"
        "code --install-extension 'o''neil.ext`'\n"
        "\n# Git global config\n"
        "git config --global 'user.name' 'Ñoño O\u2019\u2019Brien'\n"
        "git config --global 'alias.lg' 'log --pretty=format:''%h %s'' $(whoami)'\n"
        "\nWrite-Host 'winget packages were restored with source agreements accepted where required.'\n";
    EXPECT_EQ(build_full_restore_script(h.packages, h.env, h.vscode, h.git), expected);
}

TEST(BuildFullRestoreScript, EmptySectionsKeepTheirHeadingsOnly) {
    PackageSnapshot packages{{package("ripgrep", PackageManagerKind::cargo, "cargo install ripgrep")}};
    // A default environment has no profile, so the profile heading vanishes completely, while the
    // other three headings stay even with nothing under them.
    EnvironmentSnapshot env;
    // PATH has its own line; the machine's own variables stay the machine's.
    env.user_variables = {{"PATH", "x", VariableScope::process},
                          {"USERPROFILE", "C:\\Users\\other", VariableScope::process},
                          {"ProgramFiles(x86)", "C:\\Program Files (x86)", VariableScope::process},
                          {"processor_level", "6", VariableScope::process},
                          {"=C:", "C:\\", VariableScope::process}};
    // PATH, like Path before it, is skipped, as are USERPROFILE, ProgramFiles(x86),
    // processor_level and =C:. With no path entries, no Path line is written either.
    EXPECT_EQ(build_full_restore_script(packages, env, {}, {}),
              k_head +
                  "Invoke-VelkCommand 'cargo install ripgrep'\n"
                  "\n# Environment variables\n"
                  "\n# VS Code extensions\n"
                  "\n# Git global config\n");
}

// Saves the hostile documents into a temp folder, so export_scripts reads them back from disk. The
// machine document is default-built, as none of the builders takes it.
struct Vault {
    test::TempDir dir;
    Hostile h;
    Vault() {
        MachineSnapshot machine;
        storage::save_snapshot(dir.path(), machine, h.env, h.packages, h.vscode, h.git);
    }
    // Reads one file of the folder back as text for an exact byte comparison.
    std::string read(const std::string& name) const { return test::read_text(dir / name); }
};

TEST(ExportScripts, WritesTheThreeScriptsWithAByteOrderMark) {
    Vault v;
    // false turns force off. The folder holds no scripts yet, so all three are written.
    export_scripts(v.dir.path(), false);
    // restore.ps1 holds the full script, install.ps1 only the package part.
    EXPECT_EQ(v.read("restore.ps1"), k_bom + build_full_restore_script(v.h.packages, v.h.env, v.h.vscode, v.h.git));
    EXPECT_EQ(v.read("install.ps1"), k_bom + build_restore_script(v.h.packages));
    EXPECT_EQ(v.read("bootstrap.ps1"), k_bom + k_bootstrap);
}

TEST(ExportScripts, ExistingScriptsAreReplacedOnlyWithForce) {
    Vault v;
    test::write_text(v.dir / "install.ps1", "mine");
    // Without force, the existing install.ps1 is kept while the other two are still written, so
    // each script is decided on its own.
    export_scripts(v.dir.path(), false);
    EXPECT_EQ(v.read("install.ps1"), "mine");
    EXPECT_TRUE(v.read("restore.ps1").starts_with(k_bom + "$ErrorActionPreference"));

    test::write_text(v.dir / "restore.ps1", "old");
    test::write_text(v.dir / "bootstrap.ps1", "old");
    export_scripts(v.dir.path(), false);
    EXPECT_EQ(v.read("restore.ps1"), "old");
    EXPECT_EQ(v.read("bootstrap.ps1"), "old");

    // With force, all three are rewritten, including the hand-written one.
    export_scripts(v.dir.path(), true);
    EXPECT_EQ(v.read("install.ps1"), k_bom + build_restore_script(v.h.packages));
    EXPECT_EQ(v.read("bootstrap.ps1"), k_bom + k_bootstrap);
}

TEST(ExportScripts, AMissingDocumentWritesNothing) {
    test::TempDir empty;
    try {
        // Nothing exists yet, and packages.json is the one named, so it is the first document
        // looked for.
        export_scripts(empty.path(), true);
        FAIL() << "expected MissingSnapshot";
    } catch (const MissingSnapshot& e) {
        EXPECT_EQ(e.file(), "packages.json");
    }
    // The failed call leaves the folder empty.
    EXPECT_TRUE(stdfs::is_empty(empty.path()));

    Vault v;
    stdfs::remove(v.dir / "git_config.json");
    try {
        export_scripts(v.dir.path(), true);
        FAIL() << "expected MissingSnapshot";
    } catch (const MissingSnapshot& e) {
        EXPECT_EQ(e.file(), "git_config.json");
    }
    // Every document is read before any script is written, so one missing document leaves no
    // partial output, even with force on.
    EXPECT_FALSE(stdfs::exists(v.dir / "restore.ps1"));
}

TEST(ExportScripts, AWriteErrorStopsAtThatScript) {
    Vault v;
    // A folder where install.ps1 should go cannot be replaced by a file.
    stdfs::create_directory(v.dir / "install.ps1");
    // Even with force, a directory is not replaced, so writing install.ps1 throws.
    EXPECT_THROW(export_scripts(v.dir.path(), true), Error);
    // restore.ps1 is written first and stays. bootstrap.ps1 comes after install.ps1 and is never
    // reached.
    EXPECT_TRUE(stdfs::exists(v.dir / "restore.ps1"));
    EXPECT_FALSE(stdfs::exists(v.dir / "bootstrap.ps1"));
}

}  // namespace
}  // namespace velk::export_service
