// A small seeded mutator standing in for libFuzzer where clang is not used: it feeds the
// target its corpus files and then mutated copies of them, deterministically for a given seed.
// Usage: TARGET [--runs=N] [--seed=S] [corpus files or folders...]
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

}  // namespace

int main(int argc, char** argv) {
    long runs = 10000;
    uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::atol(arg.c_str() + 7);
        } else if (arg.rfind("--seed=", 0) == 0) {
            seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) addFile(entry.path(), seeds);
        } else if (std::filesystem::is_regular_file(arg)) {
            addFile(arg, seeds);
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N] [--seed=S] [corpus...]\n", argv[0]);
            return 2;
        }
    }
    if (const char* env = std::getenv("MV_FUZZ_RUNS")) runs = std::atol(env);
    if (seeds.empty()) seeds.emplace_back();

    // The empty input first, as libFuzzer tries it first: no target may skip it.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(&kNothing, 0);
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937_64 rng(seed);
    for (long i = 0; i < runs; ++i) {
        Bytes input = seeds[rng() % seeds.size()];
        mutate(input, rng, seeds);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("fuzz: %ld inputs, 0 crashes\n", runs + long(seeds.size()) + 1);
    return 0;
}
