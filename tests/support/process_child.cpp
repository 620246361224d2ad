// A small program the runner tests start on both systems. Its arguments are
// a list of steps carried out in order:
//   out N / err N      write N bytes to standard output / error
//   stdout T / stderr T  write the text T
//   hex H              write the bytes given in hexadecimal to standard output
//   sleep MS           wait
//   exit C             end with exit code C (on Windows any 32-bit value)
//   args …             write every following argument in hexadecimal, one a line
//   stdin              write "<" what standard input holds in hexadecimal ">" and a line end
//   report FILE …      write into FILE (whole, at once) the current folder, the
//                      variable VELK_PROBE and every following argument in
//                      hexadecimal, one a line: for a child whose streams are
//                      not connected to its starter
// Without any step it exits with 2.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_child_output.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

using velk::test::hex;

void write_all(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

int run(const std::vector<std::string>& argv) {
    if (argv.size() < 2) return 2;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& step = argv[i];
        if (step == "args") {
            for (size_t j = i + 1; j < argv.size(); ++j) write_all(stdout, "[" + hex(argv[j]) + "]\n");
            return 0;
        }
        if (step == "stdin") {
            std::string input;
            char buffer[4096];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) input.append(buffer, n);
            write_all(stdout, "<" + hex(input) + ">\n");
            continue;
        }
        if (step == "report" && i + 1 < argv.size()) {
            const std::filesystem::path file = std::filesystem::path(argv[i + 1]);
            const char* probe = std::getenv("VELK_PROBE");
            std::string text = std::filesystem::current_path().string() + "\n" + (probe ? probe : "(unset)") + "\n";
            for (size_t j = i + 2; j < argv.size(); ++j) text += "[" + hex(argv[j]) + "]\n";
            std::filesystem::path partial = file;
            partial += ".part";
            std::ofstream(partial, std::ios::binary) << text;
            std::filesystem::rename(partial, file);
            return 0;
        }
        if (i + 1 >= argv.size()) return 90;
        const std::string& value = argv[++i];
        if (step == "out" || step == "err") {
            std::string chunk(std::stoul(value), step == "out" ? 'o' : 'e');
            write_all(step == "out" ? stdout : stderr, chunk);
        } else if (step == "stdout") {
            write_all(stdout, value);
        } else if (step == "stderr") {
            write_all(stderr, value);
        } else if (step == "hex") {
            write_all(stdout, unhex(value));
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(value)));
        } else if (step == "exit") {
            auto code = static_cast<uint32_t>(std::stoll(value));
#ifdef _WIN32
            ExitProcess(code);
#else
            std::exit(static_cast<int>(code));
#endif
        } else {
            return 91;
        }
    }
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> argv;
    for (int i = 0; i < argc; ++i) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, arg.data(), bytes, nullptr, nullptr);
        argv.push_back(arg);
    }
    // Binary streams: the tests check the exact bytes, "\n" included.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return run(argv);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
