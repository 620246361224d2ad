#pragma once
// Loading a shared library on first use (Linux stand-in only). Libraries
// built with immediate binding cost a millisecond or more to load, so the
// ones that few commands need are opened when a command first needs them
// rather than at every start.

#include <dlfcn.h>

#include <initializer_list>
#include <string>

#include "base/error.hpp"

namespace velk::platform {

inline void* open_library(std::initializer_list<const char*> names) {
    std::string reason;
    for (const char* name : names) {
        if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
        if (const char* why = dlerror()) reason = why;
    }
    throw Error("could not load " + std::string(*names.begin()) + ": " + reason);
}

inline void* library_symbol(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol) throw Error(std::string("missing symbol ") + name);
    return symbol;
}

}  // namespace velk::platform
