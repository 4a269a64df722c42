// Writes a system of order n as a pasted block would come: n rows of n + 1 tab-separated
// integers, A with a strong diagonal (so the row check passes and the elimination runs to its
// end) and B in the last column. The same n and stream give the same block.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s order [stream]\n", argv[0]);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    const unsigned stream =
        argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    if (n < 1 || n > 100000) return 2;
    std::mt19937 rng(stream);
    std::uniform_int_distribution<int> digit(-9, 9);
    const std::string diagonal = std::to_string(10 * n);
    std::string line;
    for (long r = 0; r < n; ++r) {
        line.clear();
        for (long c = 0; c <= n; ++c) {
            if (c) line += '\t';
            line += c == r ? diagonal : std::to_string(digit(rng));
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::ferror(stdout) ? 1 : 0;
}
