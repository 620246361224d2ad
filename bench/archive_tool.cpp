// Runs one folder-archive operation, for timing against GNU tar:
//   archive_tool create SOURCE ARCHIVE
//   archive_tool extract ARCHIVE DESTINATION
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/error.hpp"
#include "services/archive_service.hpp"

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "create") != 0 && std::strcmp(argv[1], "extract") != 0)) {
        std::fprintf(stderr, "usage: %s create SOURCE ARCHIVE | extract ARCHIVE DESTINATION\n", argv[0]);
        return 2;
    }
    try {
        if (std::strcmp(argv[1], "create") == 0) {
            velk::archive_service::create_archive(argv[2], argv[3]);
        } else {
            velk::archive_service::extract_archive(argv[2], argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", velk::format_error_report(e).c_str());
        return 1;
    }
    return 0;
}
