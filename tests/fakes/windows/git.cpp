// Fake Git for Windows, a program as git.exe is (its NUL-separated listing
// would not survive cmd.exe's `type` under Wine): its version and the
// recorded global configuration listed with origins, from the recordings in
// %VELK_FAKE_DATA%, NUL-separated with -z. Appends "git <arguments>" to
// %VELK_FAKE_LOG%.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::string args;
    for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
    if (const char* log = std::getenv("VELK_FAKE_LOG")) std::ofstream(log, std::ios::app) << "git " << args << "\r\n";
    if (args == "--version") {
        std::cout << "git version 2.47.1.windows.1\n";
        return 0;
    }
    const std::string listing = "config --global --list --show-origin";
    if (args == listing || args == listing + " -z") {
        const char* data = std::getenv("VELK_FAKE_DATA");
        const char* name = args == listing ? "git-config-global.txt" : "git-config-global-z.txt";
        std::ifstream recording(std::string(data ? data : ".") + "\\" + name, std::ios::binary);
        std::cout << recording.rdbuf();
        return 0;
    }
    std::cerr << "git: '" << (argc > 1 ? argv[1] : "") << "' is not a git command. See 'git --help'.\n";
    return 1;
}
