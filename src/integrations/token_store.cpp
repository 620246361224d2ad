/*
 * Checks token keys and secrets against the Credential Manager's size limits and wraps every
 * failure in an operation-specific message before handing the work to the active backend. A key k
 * becomes the entry with service "velk-cli", user k and target "k.velk-cli". The backend is the
 * system one unless set_backend installed another.
 */
#include "integrations/token_store.hpp"

#include <fmt/format.h>

#include <atomic>

#include "base/utf8.hpp"

namespace velk::token_store {
namespace {

// The Credential Manager's limits, applied on every system so that a key or
// token that works on one works on all.
constexpr std::size_t k_max_user = 513;
constexpr std::size_t k_max_target = 32767;
constexpr std::size_t k_max_secret_bytes = 2560;  // as UTF-16

// Atomic, so one thread can swap the backend while another runs an operation. The pointer is not
// owned: a backend passed to set_backend must outlive its use, and nullptr falls back to
// system_backend.
std::atomic<Backend*> g_backend = nullptr;

Backend& backend() {
    Backend* chosen = g_backend.load();
    return chosen ? *chosen : system_backend();
}

Error too_long(std::string_view attribute, std::size_t limit) {
    return Error(fmt::format("Attribute '{}' is longer than platform limit of {} chars", attribute, limit));
}

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    // A code point above U+FFFF takes a surrogate pair: "a😀" counts 1 + 2 = 3 units, which is 6
    // bytes.
    for (std::size_t pos = 0; pos < text.size();) units += utf8::next_code_point(text, pos) > 0xFFFF ? 2 : 1;
    return units;
}

}  // namespace

void set_backend(Backend* backend) { g_backend = backend; }

CredentialEntry open_credential_entry(const std::string& key) {
    return with_context("failed to open OS credential store", [&] {
        CredentialEntry entry{std::string(k_service), key, key + "." + std::string(k_service)};
        // The sizes are compared in UTF-8 bytes, not in characters.
        if (entry.user.size() > k_max_user) throw too_long("user", k_max_user);
        if (entry.target.size() > k_max_target) throw too_long("target", k_max_target);
        return entry;
    });
}

std::string load_token(const std::string& key) {
    const CredentialEntry entry = open_credential_entry(key);
    return with_context("token was not found in OS credential store", [&] { return backend().read(entry); });
}

void store_token(const std::string& key, const std::string& token) {
    const CredentialEntry entry = open_credential_entry(key);
    with_context("failed to store token in OS credential store", [&] {
        // 2560 bytes is 1280 UTF-16 units, so a token of 1281 ASCII characters is refused before
        // the backend is asked.
        if (utf16_units(token) * 2 > k_max_secret_bytes) {
            throw too_long("password encoded as UTF-16", k_max_secret_bytes);
        }
        backend().write(entry, token);
    });
}

void delete_token(const std::string& key) {
    const CredentialEntry entry = open_credential_entry(key);
    with_context("failed to delete token", [&] {
        // NoEntry is caught inside with_context, so an absent entry is neither wrapped nor
        // reported.
        try {
            backend().remove(entry);
        } catch (const NoEntry&) {
            // Already gone: what a delete wants.
        }
    });
}

}  // namespace velk::token_store
