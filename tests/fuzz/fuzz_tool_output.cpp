// The readers of the other tools' output: git's configuration listing,
// VS Code's extension listing, `reg query`, `netstat -ano` and the start
// menu's JSON. The first byte picks the reader.

#include <unordered_map>

#include "asgard/start_apps.hpp"
#include "fuzz_support.hpp"
#include "integrations/git_cli.hpp"
#include "integrations/port_bindings.hpp"
#include "integrations/powershell.hpp"
#include "integrations/vscode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velk;
    const auto input = fuzz::split(data, size);
    fuzz::refusals_allowed([&] {
        switch (input.selector % 6) {
            case 0: git_cli::parse_git_config_listing(input.rest); break;
            case 1: vscode::parse_extension_listing(input.rest); break;
            case 2: powershell::parse_reg_query(input.rest, VariableScope::user); break;
            case 3: powershell::parse_reg_query(input.rest, VariableScope::machine); break;
            case 4: {
                static const std::unordered_map<std::uint32_t, std::string> names{{4, "System"}, {1234, "node.exe"}};
                ports::parse_netstat(input.rest, names);
                break;
            }
            case 5: asgard::parse_start_apps(input.rest); break;
        }
    });
    return 0;
}
