// Runs a fuzz entry point without libFuzzer: "oz_fuzz_replay <target> [files
// or folders...]". Every file named on the command line (or found in a named
// folder) is fed to the target's entry as is, then in a fixed number of
// deterministic mutations (truncations, bit flips, byte runs), so the reader's
// error paths are exercised in every test run under the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <cstring>
#include <vector>

#include "platform/testing/FuzzEntries.h"

namespace {

int64_t g_fed = 0;
int (*g_entry)(const uint8_t*, size_t) = nullptr;

void feed(const std::vector<uint8_t>& bytes)
{
    // Copy into an exact-size heap block so reads past the end are caught.
    std::vector<uint8_t> copy(bytes);
    ++g_fed;
    g_entry(copy.empty() ? nullptr : copy.data(), copy.size());
}

void run(const std::vector<uint8_t>& seed, std::mt19937& rng)
{
    feed(seed);
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64)
        feed(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (int i = 0; i < 300 && !seed.empty(); ++i) {
        std::vector<uint8_t> m(seed);
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % m.size();
            switch (rng() % 4) {
            case 0: m[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: m[at] = 0xFF; break;
            case 2: m[at] = 0x00; break;
            default: m[at] = static_cast<uint8_t>(rng()); break;
            }
        }
        feed(m);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (size_t i = 0; argc > 1 && i < kOzFuzzEntryCount; ++i)
        if (std::strcmp(argv[1], kOzFuzzEntries[i].name) == 0)
            g_entry = kOzFuzzEntries[i].entry;
    if (!g_entry) {
        std::fprintf(stderr, "usage: %s <target> [seed files or folders...]\nno target named %s; the targets:\n",
                     argv[0], argc > 1 ? argv[1] : "(none)");
        for (size_t i = 0; i < kOzFuzzEntryCount; ++i)
            std::fprintf(stderr, "  %s\n", kOzFuzzEntries[i].name);
        return 2;
    }
    std::mt19937 rng(12345);
    int inputs = 0;
    std::vector<std::filesystem::path> paths;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    paths.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            paths.push_back(p);
        }
    }
    std::sort(paths.begin(), paths.end());
    feed({});
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(bytes, rng);
        ++inputs;
    }
    // Random inputs of a few sizes, for targets without seeds.
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> r(rng() % 512);
        for (auto& b : r)
            b = static_cast<uint8_t>(rng());
        feed(r);
    }
    std::printf("fuzz driver: %d seed files, %lld inputs, all inputs handled\n", inputs,
                static_cast<long long>(g_fed));
    return 0;
}
