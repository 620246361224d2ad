#pragma once
// Blanks out values that look like credentials before a snapshot is uploaded.
// Pure text functions: nothing else in velk redacts (the vault on disk and
// every printed output keep their values).

#include <array>
#include <string>
#include <string_view>

namespace velk::redact {

inline constexpr std::array<std::string_view, 13> SENSITIVE_KEYWORDS = {
    "TOKEN", "SECRET", "PASSWORD", "PASSWD", "PWD",  "APIKEY", "API_KEY",
    "ACCESS_KEY", "CREDENTIAL", "PRIVATE", "AUTH", "PAT", "KEY",
};

inline constexpr std::string_view REDACTED = "***redacted***";

// The name, upper-cased in ASCII, contains a sensitive fragment.
bool is_sensitive_name(std::string_view name);

// The token, trimmed, has the shape of a known kind of credential.
bool looks_like_secret(std::string_view token);

// One line without its line end, redacted or unchanged.
std::string redact_line(std::string_view line);

// Every line of the text through redact_line, joined with "\n" (no final one).
std::string redact_secrets(std::string_view text);

}  // namespace velk::redact
