#pragma once
// A token store in memory, installed for the life of the object, that can be
// told to fail the way an unreachable keyring does.

#include <map>
#include <optional>
#include <string>

#include "integrations/token_store.hpp"

namespace velk::test {

class MemoryTokenStore : public token_store::Backend {
public:
    MemoryTokenStore() { token_store::set_backend(this); }
    ~MemoryTokenStore() override { token_store::set_backend(nullptr); }
    MemoryTokenStore(const MemoryTokenStore&) = delete;
    MemoryTokenStore& operator=(const MemoryTokenStore&) = delete;

    std::map<std::string, std::string> entries;  // by token key
    std::optional<std::string> failure;          // every call fails with it

    std::string read(const token_store::CredentialEntry& entry) override {
        fail_if_asked();
        auto it = entries.find(entry.user);
        if (it == entries.end()) throw token_store::NoEntry();
        return it->second;
    }
    void write(const token_store::CredentialEntry& entry, const std::string& token) override {
        fail_if_asked();
        entries[entry.user] = token;
    }
    void remove(const token_store::CredentialEntry& entry) override {
        fail_if_asked();
        if (entries.erase(entry.user) == 0) throw token_store::NoEntry();
    }

private:
    void fail_if_asked() {
        if (failure) throw Error(*failure);
    }
};

}  // namespace velk::test
