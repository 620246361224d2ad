#pragma once
// Access tokens live in the system's credential store, never in a file of
// the velk directory: one entry per token, addressed by service "velk-cli"
// and a token key as user name. The limits and the messages are checked and
// written here, before any backend is asked; a backend only reads, writes
// and removes (token_store_win.cpp: the Credential Manager;
// token_store_posix.cpp: the desktop keyring through libsecret).

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velk::token_store {

inline constexpr std::string_view k_service = "velk-cli";

struct CredentialEntry {
    std::string service;
    std::string user;    // the token key
    std::string target;  // "{user}.{service}"
};

// A backend's report that the entry does not exist.
class NoEntry : public Error {
public:
    NoEntry() : Error("No matching entry found in secure storage") {}
};

// A backend throws NoEntry for an absent entry and velk::Error, with the
// store's own description, for every other failure.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string read(const CredentialEntry& entry) = 0;
    virtual void write(const CredentialEntry& entry, const std::string& token) = 0;
    virtual void remove(const CredentialEntry& entry) = 0;
};

// The system's store.
Backend& system_backend();

// Replaces the backend the four operations use (nullptr: the system's).
void set_backend(Backend* backend);

// "failed to open OS credential store" over the limit that the key breaks.
CredentialEntry open_credential_entry(const std::string& key);

// "token was not found in OS credential store" over the store's description.
std::string load_token(const std::string& key);

// "failed to store token in OS credential store" over the cause.
void store_token(const std::string& key, const std::string& token);

// An absent entry is success; otherwise "failed to delete token".
void delete_token(const std::string& key);

}  // namespace velk::token_store
