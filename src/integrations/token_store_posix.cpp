// The Linux stand-in for the Credential Manager: the desktop keyring (the
// Secret Service on the session bus) through libsecret. The library brings
// GLib with it, so it is loaded when a token is first needed, never at start.
// Items carry the attributes `service` and `user`, so `secret-tool lookup
// service velk-cli user {key}` finds them.

#include <libsecret/secret.h>

#include <fmt/format.h>

#include "base/library_loader_posix.hpp"
#include "integrations/token_store.hpp"

namespace velk::token_store {
namespace {

#define VELK_SECRET_FUNCTIONS(X) \
    X(secret_password_store_sync) X(secret_password_lookup_sync) X(secret_password_clear_sync) X(secret_password_free)

struct SecretApi {
#define VELK_SECRET_MEMBER(name) decltype(&::name) name;
    VELK_SECRET_FUNCTIONS(VELK_SECRET_MEMBER)
#undef VELK_SECRET_MEMBER
    decltype(&::g_error_free) g_error_free;
};

const SecretApi& secret_api() {
    static const SecretApi api = [] {
        void* library = platform::open_library({"libsecret-1.so.0", "libsecret-1.so"});
        SecretApi table{};
#define VELK_SECRET_LOAD(name) \
    table.name = reinterpret_cast<decltype(table.name)>(platform::library_symbol(library, #name));
        VELK_SECRET_FUNCTIONS(VELK_SECRET_LOAD)
        VELK_SECRET_LOAD(g_error_free)
#undef VELK_SECRET_LOAD
        return table;
    }();
    return api;
}

// Items are matched by their attributes alone, whatever schema wrote them.
const SecretSchema* schema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return &schema;
}

const SecretApi& loaded_api() {
    try {
        return secret_api();
    } catch (const std::exception& e) {
        throw Error(fmt::format("Couldn't access platform secure storage: {}", e.what()));
    }
}

// Takes the error and throws its message as the store's description.
void throw_if_failed(const SecretApi& api, GError* error) {
    if (!error) return;
    std::string message = error->message ? error->message : "unknown error";
    api.g_error_free(error);
    throw Error(fmt::format("Couldn't access platform secure storage: {}", message));
}

class KeyringBackend : public Backend {
public:
    std::string read(const CredentialEntry& entry) override {
        const SecretApi& api = loaded_api();
        GError* error = nullptr;
        gchar* secret = api.secret_password_lookup_sync(schema(), nullptr, &error, "service", entry.service.c_str(),
                                                        "user", entry.user.c_str(), nullptr);
        throw_if_failed(api, error);
        if (!secret) throw NoEntry();
        std::string token(secret);
        api.secret_password_free(secret);
        return token;
    }

    void write(const CredentialEntry& entry, const std::string& token) override {
        const SecretApi& api = loaded_api();
        GError* error = nullptr;
        const std::string label = fmt::format("{}@{}", entry.user, entry.service);
        api.secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), token.c_str(), nullptr,
                                       &error, "service", entry.service.c_str(), "user", entry.user.c_str(),
                                       nullptr);
        throw_if_failed(api, error);
    }

    void remove(const CredentialEntry& entry) override {
        const SecretApi& api = loaded_api();
        GError* error = nullptr;
        gboolean removed = api.secret_password_clear_sync(schema(), nullptr, &error, "service",
                                                          entry.service.c_str(), "user", entry.user.c_str(), nullptr);
        throw_if_failed(api, error);
        if (!removed) throw NoEntry();
    }
};

}  // namespace

Backend& system_backend() {
    static KeyringBackend backend;
    return backend;
}

}  // namespace velk::token_store
