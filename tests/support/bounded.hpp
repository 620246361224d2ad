#pragma once
// Bounds for tests of reads that must end at once: a FIFO with no writer
// would block them for good, a device like /dev/zero never ends. Under these
// bounds such a regression fails its test instead of hanging the run or
// filling the machine's memory: an alarm ends the process after ten seconds
// and, outside AddressSanitizer and ThreadSanitizer builds, it cannot take
// more than 1 GiB.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/error_chain.hpp"

namespace velk::test {

// The sanitizers that reserve terabytes of address space for themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool k_limit_address_space = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool k_limit_address_space = false;
#else
inline constexpr bool k_limit_address_space = true;
#endif
#else
inline constexpr bool k_limit_address_space = true;
#endif

inline constexpr unsigned k_bound_seconds = 10;
inline constexpr rlim_t k_bound_bytes = rlim_t{1} << 30;

// Puts the bounds on the calling process (a death test's child).
inline void bound_this_process() {
    ::alarm(k_bound_seconds);
    if (k_limit_address_space) {
        const rlimit limit{k_bound_bytes, k_bound_bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    }
}

// The command line that runs `argv` under the bounds.
inline std::vector<std::string> bounded_command(const std::vector<std::string>& argv) {
    std::vector<std::string> out{"/usr/bin/timeout", "--kill-after=5", std::to_string(k_bound_seconds)};
    if (k_limit_address_space) out.insert(out.end(), {"/usr/bin/prlimit", "--as=" + std::to_string(k_bound_bytes), "--"});
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// What stands in for a file in the reads these bounds guard: a FIFO with no
// writer, and a link to a device that never ends.
inline constexpr const char* k_not_files[] = {"fifo", "link to /dev/zero"};

// Puts `kind` (one of k_not_files) at `path` in place of whatever was there.
inline void put_not_a_file(const std::filesystem::path& path, const std::string& kind) {
    std::filesystem::remove(path);
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
        std::filesystem::create_symlink("/dev/zero", path);
    }
}

// Expects `call` to fail with exactly the error chain `chain`, run in a child
// process under the bounds.
inline void expect_bounded_failure(const std::function<void()>& call, const std::vector<std::string>& chain) {
    EXPECT_EXIT(
        {
            bound_this_process();
            const auto got = chain_of(call);
            if (got == chain) std::exit(0);
            std::cerr << "the error chain was:\n";
            for (const auto& line : got) std::cerr << "  " << line << "\n";
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace velk::test
