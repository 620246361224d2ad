// The command line: the input split at NUL bytes into arguments after the
// program's path, parsed against the whole command table. The environment
// holds one variable a flag may fall back to.

#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "main/command_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    std::vector<std::string> args{"velk"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    const cli::EnvLookup env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "VELK_DIR") return "/nonexistent/velk";
        if (name == "VELK_PLATFORM_URL") return "https://platform.example";
        return std::nullopt;
    };
    fuzz::refusals_allowed([&] { app::parse(args, env); });
    return 0;
}
