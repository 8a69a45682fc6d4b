// A small seeded mutator standing in for libFuzzer where clang is not used: it feeds the
// target its corpus files and then mutated copies of them, deterministically for a given seed.
// Usage: TARGET [--runs=N] [--seed=S] [-malloc_limit_mb=M] [-rss_limit_mb=R] [corpus files or folders...]
// The two limits are libFuzzer's: an input that makes one allocation of more than M megabytes,
// or leaves the process's peak resident memory above R megabytes, fails the run.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as in libFuzzer: the target may add flags (its memory limits) before they are read.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// The sanitizers' allocation hooks, which libFuzzer's malloc limit uses too; absent without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*)) __attribute__((weak));
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

void addFile(const std::filesystem::path& path, std::vector<Bytes>& seeds) {
    std::ifstream in(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void mutate(Bytes& b, std::mt19937_64& rng, const std::vector<Bytes>& seeds) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : size_t(rng() % n); };
    static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '"', '\\', '<', '>', '{', '[', '%', '\n'};
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 8) {
        case 0:
            if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty()) b[pick(b.size())] = interesting[pick(sizeof interesting)];
            break;
        case 2:
            b.insert(b.begin() + long(pick(b.size() + 1)), uint8_t(rng()));
            break;
        case 3:
            if (!b.empty()) b.erase(b.begin() + long(pick(b.size())));
            break;
        case 4:
            if (!b.empty()) b.resize(pick(b.size()));
            break;
        case 5: {
            if (b.empty()) break;
            const size_t from = pick(b.size());
            const size_t len = 1 + pick(std::min<size_t>(b.size() - from, 64));
            Bytes chunk(b.begin() + long(from), b.begin() + long(from + len));
            b.insert(b.begin() + long(pick(b.size() + 1)), chunk.begin(), chunk.end());
            break;
        }
        case 6: {
            const Bytes& other = seeds[pick(seeds.size())];
            if (other.empty()) break;
            const size_t from = pick(other.size());
            b.insert(b.begin() + long(pick(b.size() + 1)), other.begin() + long(from), other.end());
            break;
        }
        default:
            if (b.size() >= 4) {
                const size_t at = pick(b.size() - 3);
                const uint32_t v = (rng() % 2) ? 0xFFFFFFFFu : uint32_t(rng());
                std::memcpy(&b[at], &v, 4);
            }
            break;
        }
        if (b.size() > (1u << 20)) b.resize(1u << 20);
    }
}

size_t mallocLimit = 0;  // bytes; 0: none
const Bytes* currentInput = nullptr;

// Writes the input that broke a limit into the working folder, as libFuzzer does.
void saveCurrentInput() {
    if (currentInput == nullptr) return;
    FILE* out = std::fopen("oom-input", "wb");
    if (out == nullptr) return;
    std::fwrite(currentInput->data(), 1, currentInput->size(), out);
    std::fclose(out);
    std::fprintf(stderr, "fuzz: the input was written to oom-input\n");
}

// Called by the allocator after each allocation; the limit is lifted first, so that reporting
// may allocate.
void checkAllocation(const volatile void*, size_t size) {
    const size_t limit = mallocLimit;
    if (limit == 0 || size <= limit) return;
    mallocLimit = 0;
    std::fprintf(stderr, "==%d== ERROR: fuzz: out-of-memory (malloc(%zu)), more than the limit of %zu MB\n",
                 int(getpid()), size, limit >> 20);
    if (__sanitizer_print_stack_trace != nullptr) __sanitizer_print_stack_trace();
    saveCurrentInput();
    std::_Exit(1);
}

void noteFree(const volatile void*) {}

void checkResidentMemory(long limitMB) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (limitMB <= 0 || usage.ru_maxrss / 1024 <= limitMB) return;
    std::fprintf(stderr, "==%d== ERROR: fuzz: out-of-memory (used: %ld MB; exceeds: %ld MB)\n", int(getpid()),
                 long(usage.ru_maxrss / 1024), limitMB);
    saveCurrentInput();
    std::_Exit(1);
}

void runOne(const Bytes& input, long rssLimitMB) {
    static const uint8_t kNothing = 0;  // the empty input still gets a valid pointer, as in libFuzzer
    currentInput = &input;
    LLVMFuzzerTestOneInput(input.empty() ? &kNothing : input.data(), input.size());
    currentInput = nullptr;
    checkResidentMemory(rssLimitMB);
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    long runs = 10000, mallocLimitMB = 0, rssLimitMB = 0;
    uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::atol(arg.c_str() + 7);
        } else if (arg.rfind("--seed=", 0) == 0) {
            seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
        } else if (arg.rfind("-malloc_limit_mb=", 0) == 0) {
            mallocLimitMB = std::atol(arg.c_str() + 17);
        } else if (arg.rfind("-rss_limit_mb=", 0) == 0) {
            rssLimitMB = std::atol(arg.c_str() + 14);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) addFile(entry.path(), seeds);
        } else if (std::filesystem::is_regular_file(arg)) {
            addFile(arg, seeds);
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--seed=S] [-malloc_limit_mb=M] [-rss_limit_mb=R] [corpus...]\n", argv[0]);
            return 2;
        }
    }
    if (const char* env = std::getenv("MV_FUZZ_RUNS")) runs = std::atol(env);
    if (seeds.empty()) seeds.emplace_back();
    if (mallocLimitMB > 0) {
        if (__sanitizer_install_malloc_and_free_hooks != nullptr) {
            mallocLimit = size_t(mallocLimitMB) << 20;
            __sanitizer_install_malloc_and_free_hooks(checkAllocation, noteFree);
        } else {
            std::fprintf(stderr, "fuzz: no sanitizer, so the malloc limit is not enforced\n");
        }
    }

    // The empty input first, as libFuzzer tries it first: no target may skip it.
    runOne(Bytes(), rssLimitMB);
    for (const Bytes& s : seeds) runOne(s, rssLimitMB);
    std::mt19937_64 rng(seed);
    for (long i = 0; i < runs; ++i) {
        Bytes input = seeds[rng() % seeds.size()];
        mutate(input, rng, seeds);
        runOne(input, rssLimitMB);
    }
    std::printf("fuzz: %ld inputs, 0 crashes\n", runs + long(seeds.size()) + 1);
    return 0;
}
