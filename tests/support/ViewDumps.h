#pragma once
// The running program's view dumps as a test asks for them: MYVELTORA_VIEW_DUMP names the file,
// and each SIGUSR1 carries the request's number, which the dump answering it names on its first
// line, so that an answer to an earlier request that came late is never taken for this one's.
#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <string>

namespace mv::test {

class ViewDumps {
public:
    explicit ViewDumps(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }
    // Asks process `pid` for a dump and waits up to deadline(20) for it, or until `ended` says the
    // program is gone. When it gives up it says so on standard error and returns the last written.
    std::string request(qint64 pid, const std::function<bool()>& ended);
    // Whether the dump's key window has the keyboard focus, as the program last heard.
    static bool keyWindowHasFocus(const std::string& dump);

private:
    std::filesystem::path file_;
    unsigned requests_ = 0;
};

}  // namespace mv::test
