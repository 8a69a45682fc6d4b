#pragma once
// What the program writes to the system log while it lives, read from a terminal that stands in
// for standard error (the log is copied there when it is a terminal).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace mv::test {

class LogCapture {
public:
    LogCapture() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        const int terminal = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        EXPECT_GE(terminal, 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(terminal, STDERR_FILENO);
        ::close(terminal);
    }
    ~LogCapture() {
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(master_);
    }
    // Everything written so far.
    const std::string& text() {
        char buffer[4096];
        for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) text_.append(buffer, size_t(got));
        return text_;
    }

private:
    int master_ = -1, saved_ = -1;
    std::string text_;
};

}  // namespace mv::test
