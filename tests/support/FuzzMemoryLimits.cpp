// A fuzz target's memory limits, added to its command line as libFuzzer's own flags: libFuzzer
// (make fuzz) and the project's seeded driver both call this before they read their flags. A
// limit given on the command line is kept.
#include <cstring>
#include <string>
#include <vector>

#define MV_FUZZ_TEXT(x) #x
#define MV_FUZZ_NUMBER(x) MV_FUZZ_TEXT(x)

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> limits;
    static std::vector<char*> arguments;
    const auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::strncmp((*argv)[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    if (!given("-malloc_limit_mb=")) limits.push_back("-malloc_limit_mb=" MV_FUZZ_NUMBER(MV_FUZZ_MALLOC_LIMIT_MB));
    if (!given("-rss_limit_mb=")) limits.push_back("-rss_limit_mb=" MV_FUZZ_NUMBER(MV_FUZZ_RSS_LIMIT_MB));
    arguments.assign(*argv, *argv + *argc);
    for (std::string& limit : limits) arguments.push_back(limit.data());
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}
