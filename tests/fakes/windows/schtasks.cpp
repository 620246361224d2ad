// Fake schtasks.exe for the Wine suite (Wine's own takes no /Create and
// answers every /Query with success). The task is kept as one line in the
// file %VELK_FAKE_SCHTASKS_STATE% names; the answers are those of the shell
// fake beside it, in English. Appends "schtasks" and each argument in
// brackets to %VELK_FAKE_LOG%, so a test sees how the arguments arrived.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string kept_name(const std::string& state) {
    std::ifstream file(state);
    std::string name;
    file >> name;
    return name;
}

int missing() {
    std::cerr << "ERROR: The system cannot find the file specified.\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string line = "schtasks";
    for (const auto& arg : args) line += " [" + arg + "]";
    if (const auto log = env("VELK_FAKE_LOG"); !log.empty()) std::ofstream(log, std::ios::app) << line << "\n";
    const std::string state = env("VELK_FAKE_SCHTASKS_STATE");

    std::string name;
    std::string schedule;
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "/TN") name = args[i + 1];
        if (args[i] == "/SC") schedule = args[i + 1];
    }
    const std::string op = args.empty() ? "" : args[0];
    if (op == "/Create") {
        std::ofstream(state) << name << " " << schedule << "\n";
        std::cout << "SUCCESS: The scheduled task \"" << name << "\" has successfully been created.\n";
        return 0;
    }
    if (op == "/Delete") {
        if (kept_name(state) != name || name.empty()) return missing();
        std::ofstream(state, std::ios::trunc);
        std::cout << "SUCCESS: The scheduled task \"" << name << "\" was successfully deleted.\n";
        return 0;
    }
    if (op == "/Query") {
        if (kept_name(state) != name || name.empty()) return missing();
        std::cout << "\nFolder: \\\nHostName:      DESKTOP-7Q2M4LK\nTaskName:      \\" << name
                  << "\nNext Run Time: 12/14/2026 9:00:00 AM\nStatus:        Ready\nLogon Mode:    Interactive only\n";
        return 0;
    }
    std::cerr << "ERROR: Invalid argument/option - '" << op << "'.\nType \"SCHTASKS /?\" for usage.\n";
    return 1;
}
