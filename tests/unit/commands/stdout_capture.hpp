#pragma once
// Standard output of the test process sent to a file for a while, so that a
// command handler can run in the test and its printed text be compared.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/test_support.hpp"

namespace velk::test {

class StdoutCapture {
public:
    StdoutCapture() {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        int fd = ::open((m_dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    ~StdoutCapture() { restore(); }

    // Everything printed since the capture began; standard output is back.
    std::string finish() {
        restore();
        return read_text(m_dir / "stdout");
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    TempDir m_dir;
    int m_saved = -1;
};

}  // namespace velk::test
