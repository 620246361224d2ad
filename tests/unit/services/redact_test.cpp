#include "services/redact.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::redact {
namespace {

const std::string k_classic = "ghp_" + std::string(20, 'a');
const std::string k_slack = "xoxb-1234567890";  // 15 characters
const std::string k_jwt = "eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl";

TEST(RedactTest, SensitiveNames) {
    for (const char* name : {"GITHUB_TOKEN", "db_password", "AWS_SECRET_ACCESS_KEY", "NPM_AUTH", "PATHEXT",
                             "PSModulePath", "AUTHOR_NAME", "my_pwd", "ApiKey"}) {
        EXPECT_TRUE(is_sensitive_name(name)) << name;
    }
    for (const char* name : {"USERNAME", "TEMP", "JAVA_HOME", "EDITOR", ""}) {
        EXPECT_FALSE(is_sensitive_name(name)) << name;
    }
}

TEST(RedactTest, SecretShapes) {
    struct Case {
        std::string token;
        bool secret;
    };
    const Case cases[] = {
        {k_classic, true},
        {"  " + k_classic + "\t", true},
        {"ghp_" + std::string(19, 'a'), false},
        {"ghp_" + std::string(19, 'a') + "-", false},
        {"ghs_" + std::string(10, 'a') + "_" + std::string(9, '0'), true},
        {"ghx_" + std::string(20, 'a'), false},
        {"github_pat_" + std::string(20, '!'), true},
        {"github_pat_" + std::string(19, 'a'), false},
        {"sk-" + std::string(16, 'a'), true},
        {"sk-" + std::string(15, 'a'), false},
        {"sk-abc-def_ghi-jklm", true},
        {"sk-abc.def_ghi-jklm", false},
        {"AKIA" + std::string(16, 'Q') + "lower case", true},
        {"AKIA" + std::string(15, 'Q'), false},
        {"AKIA" + std::string(15, 'Q') + "q", false},
        {k_slack, true},
        {"xoxb-123456789", false},
        {"xoxs-" + std::string(30, 'x'), true},
        {"xoxz-" + std::string(30, 'x'), false},
        {"-----BEGIN RSA PRIVATE KEY-----", true},
        {"x-----BEGIN OPENSSH key PRIVATE KEY", true},
        {"-----BEGIN PUBLIC KEY-----", false},
        {k_jwt, true},
        {"eyJhbGciOi.eyJzdWIiOi", false},
        {"eyJhbGciOi.eyJzd.c2lnbmF0dXJl", false},
        {"eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl.more12", false},
        {"eyJhbGciOi.eyJz+WIiOi.c2lnbmF0dXJl", false},
        {"", false},
        {" \t\xe3\x80\x80", false},
        {"\xc2\xa0" + k_classic + "\xe2\x80\x83", true},
        {"code", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_secret(c.token), c.secret) << c.token;
}

TEST(RedactTest, Lines) {
    struct Case {
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        // Lines with "=": a sensitive fragment decides alone; otherwise the pieces of the value.
        {"$env:GITHUB_TOKEN = \"whatever\"", "$env:GITHUB_TOKEN = ***redacted***"},
        {"$x=1; $env:TOKEN=2", "$x= ***redacted***"},
        {"$editor = \"code\"", "$editor = \"code\""},
        {"$x = 'plain words here'", "$x = 'plain words here'"},
        {"$hook = \"" + k_slack + "\"", "$hook = ***redacted***"},
        {"$hook = \"xoxb-123456789\"", "$hook = \"xoxb-123456789\""},
        {"$v =\xe3\x80\x80" + k_jwt, "$v = ***redacted***"},
        // Lines without "=": secret-shaped pieces and quoted values after a quoted sensitive name.
        {"[Environment]::SetEnvironmentVariable('GITHUB_TOKEN', 'my-own-value', 'User')",
         "[Environment]::SetEnvironmentVariable('GITHUB_TOKEN', '***redacted***', 'User')"},
        {"[Environment]::SetEnvironmentVariable(\"NPM_AUTH\",\"x y\", \"User\")",
         "[Environment]::SetEnvironmentVariable(\"NPM_AUTH\",\"***redacted***\", \"User\")"},
        {"[Environment]::SetEnvironmentVariable('API_KEY', 'it''s-all', 'User')",
         "[Environment]::SetEnvironmentVariable('API_KEY', '***redacted***', 'User')"},
        {"[Environment]::SetEnvironmentVariable('EDITOR', 'code', 'User')",
         "[Environment]::SetEnvironmentVariable('EDITOR', 'code', 'User')"},
        {"Write-Host 'TOKEN' 'not after a comma'", "Write-Host 'TOKEN' 'not after a comma'"},
        {"Write-Host 'TOKEN' + 'other'", "Write-Host 'TOKEN' + 'other'"},
        {"Set-Item env:GH " + k_classic, "Set-Item env:GH ***redacted***"},
        {"gh auth login --with-token '" + k_classic + "'", "gh auth login --with-token '***redacted***'"},
        {"Invoke-Thing -Header \"Bearer " + k_jwt + "\"", "Invoke-Thing -Header \"Bearer ***redacted***\""},
        // Everyday lines stay.
        {"Set-Location -Path \"C:\\src\"", "Set-Location -Path \"C:\\src\""},
        {"Set-PSReadLineKeyHandler -Key Tab -Function MenuComplete",
         "Set-PSReadLineKeyHandler -Key Tab -Function MenuComplete"},
        {"Set-PSReadLineKeyHandler -Chord 'Ctrl+d', 'Ctrl+z' -Function DeleteCharOrExit",
         "Set-PSReadLineKeyHandler -Chord 'Ctrl+d', 'Ctrl+z' -Function DeleteCharOrExit"},
        {"Set-Alias ll Get-ChildItem", "Set-Alias ll Get-ChildItem"},
        {"# remember to rotate the token", "# remember to rotate the token"},
        {"Import-Module posh-git", "Import-Module posh-git"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_line(c.line), c.expected) << c.line;
}

TEST(RedactTest, WholeTextsJoinLinesWithoutFinalEnd) {
    EXPECT_EQ(redact_secrets("Set-Alias g git\r\n$env:API_KEY = 'x'\r\nSet-Location C:\\\r\n"),
              "Set-Alias g git\n$env:API_KEY = ***redacted***\nSet-Location C:\\");
    EXPECT_EQ(redact_secrets(""), "");
    EXPECT_EQ(redact_secrets("\n"), "");
    EXPECT_EQ(redact_secrets("a\n\nb\n"), "a\n\nb");
    EXPECT_EQ(redact_secrets("a\rb\r"), "a\rb\r");
}

}  // namespace
}  // namespace velk::redact
