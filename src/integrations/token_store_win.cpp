// The Credential Manager: one generic credential per token, target
// "{key}.velk-cli", user name the key, the token as UTF-16 without a
// terminator, persisted with the roaming profile.

#include "base/win32_text.hpp"

#include <wincred.h>

#include <fmt/format.h>

#include <memory>

#include "integrations/token_store.hpp"
#include "model/version.hpp"

namespace velk::token_store {
namespace {

// ERROR_NOT_FOUND becomes NoEntry, which delete_token takes as success. Four common codes get
// their names in the message, and any other code shows only its number.
[[noreturn]] void throw_system_error(DWORD code) {
    if (code == ERROR_NOT_FOUND) throw NoEntry();
    std::string name;
    switch (code) {
        case ERROR_NO_SUCH_LOGON_SESSION: name = "Windows ERROR_NO_SUCH_LOGON_SESSION"; break;
        case ERROR_BAD_USERNAME: name = "Windows ERROR_BAD_USERNAME"; break;
        case ERROR_INVALID_FLAGS: name = "Windows ERROR_INVALID_FLAGS"; break;
        case ERROR_INVALID_PARAMETER: name = "Windows ERROR_INVALID_PARAMETER"; break;
        default: name = fmt::format("Windows error code {}", code); break;
    }
    throw Error(fmt::format("Platform secure storage failure: {}", name));
}

struct CredentialDeleter {
    void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};

class CredentialManagerBackend : public Backend {
public:
    std::string read(const CredentialEntry& entry) override {
        const std::wstring target = win32::widen(entry.target);
        PCREDENTIALW raw = nullptr;
        // On failure nothing is owned yet; after success the unique_ptr frees the credential with
        // CredFree on every return or throw.
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) throw_system_error(GetLastError());
        std::unique_ptr<CREDENTIALW, CredentialDeleter> credential(raw);
        const DWORD bytes = credential->CredentialBlobSize;
        // The blob holds UTF-16 without a terminator, so an odd byte count cannot be that text.
        if (bytes % 2 != 0) throw Error("Data is not UTF-8 encoded");
        std::wstring secret(bytes / 2, L'\0');
        // The copy is skipped for an empty blob, so its pointer is never read.
        if (bytes > 0) memcpy(secret.data(), credential->CredentialBlob, bytes);
        // Fails for UTF-16 that does not convert; that case and the odd count both raise the same
        // message.
        auto text = win32::narrow_strict(secret.data(), static_cast<int>(secret.size()));
        if (!text) throw Error("Data is not UTF-8 encoded");
        return *text;
    }

    void write(const CredentialEntry& entry, const std::string& token) override {
        std::wstring target = win32::widen(entry.target);
        std::wstring user = win32::widen(entry.user);
        std::wstring secret = win32::widen(token);
        std::wstring comment = win32::widen(fmt::format("velk-cli token store {}", k_version));
        std::wstring alias;
        CREDENTIALW credential{};
        credential.Flags = 0;
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.Comment = comment.data();
        // The byte count is units × sizeof(wchar_t): "abc" gives 6. The string's terminator is not
        // stored, and store_token checked this size against 2560 beforehand.
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
        credential.Persist = CRED_PERSIST_ENTERPRISE;
        credential.AttributeCount = 0;
        credential.Attributes = nullptr;
        // An empty alias string is passed through its own buffer, which stays alive until
        // CredWriteW returns.
        credential.TargetAlias = alias.data();
        credential.UserName = user.data();
        // Writing a generic credential whose target already exists replaces it, so storing a token
        // again overwrites the old one.
        if (!CredWriteW(&credential, 0)) throw_system_error(GetLastError());
    }

    void remove(const CredentialEntry& entry) override {
        const std::wstring target = win32::widen(entry.target);
        // An absent target fails with ERROR_NOT_FOUND, which throw_system_error turns into
        // NoEntry.
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) throw_system_error(GetLastError());
    }
};

}  // namespace

Backend& system_backend() {
    static CredentialManagerBackend backend;
    return backend;
}

}  // namespace velk::token_store
