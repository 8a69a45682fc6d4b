#pragma once
// A program's standard output, without its last line break, for tests that read files with the
// desktop's own tools (soxi, pdftotext); the test fails when the program does not exit with 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace mv::test {

inline std::string programOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace mv::test
