// The plain driver of a fuzz target for builds without libFuzzer (GCC):
//   fuzz_<target> FILE|DIR...          runs every file given or found below a folder
//   fuzz_<target> --random N [--seed S] [--seconds T] [--max-len L] [--slow MS]
//                                      runs N random inputs (0: no limit), for at
//                                      most T seconds
// It stops with the target's own abort or sanitizer report on a finding. A
// random input that runs longer than MS milliseconds (default 10000) counts
// as one too: it is written to slow-input and the run stops.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

namespace fs = std::filesystem;

// Zero for inputs or seconds means no limit of that kind; with both at zero the run goes on until
// a finding ends it.
struct RandomRun {
    uint64_t inputs = 0;
    uint64_t seed = 1;
    double seconds = 0;
    std::size_t maxLength = 512;
    double slowMilliseconds = 10000;
};

std::vector<uint8_t> readFile(const fs::path &path) {
    // Binary mode keeps the bytes exact on platforms that translate line ends in text files.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void runOne(const std::vector<uint8_t> &bytes) {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Returns 0 after at least one input, 1 when the paths held no files, and 2 at the first path that
// is neither a file nor a folder. Paths ahead of that one have already been run by then.
int replay(const std::vector<fs::path> &paths) {
    std::size_t count = 0;
    for (const auto &path : paths) {
        std::vector<fs::path> files;
        if (fs::is_directory(path)) {
            for (const auto &entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (fs::is_regular_file(path)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", path.c_str());
            return 2;
        }
        // Directory iteration has no specified order, so sorting makes the replay order
        // repeatable. It sorts within one argument only; the arguments themselves run in the order
        // given.
        std::sort(files.begin(), files.end());
        for (const auto &file : files) {
            runOne(readFile(file));
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count ? 0 : 1;
}

// The seed and maximum length alone determine the sequence of inputs; the time limit only decides
// how far the run gets into it. Repeating a run with the same two values therefore meets the same
// inputs again.
int random(const RandomRun &run) {
    scope::fuzz::SplitMix generator(run.seed);
    const auto start = std::chrono::steady_clock::now();
    uint64_t done = 0;
    for (; run.inputs == 0 || done < run.inputs; ++done) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Checked between inputs only, so an input already running is finished even when it passes
        // the limit.
        if (run.seconds > 0 && elapsed.count() >= run.seconds) break;
        // The + 1 makes the maximum itself reachable: with 512 the remainder of 513 gives lengths
        // 0 to 512, the empty input included.
        std::vector<uint8_t> bytes(generator.next() % (run.maxLength + 1));
        for (auto &byte : bytes) byte = generator.byte();
        const auto before = std::chrono::steady_clock::now();
        runOne(bytes);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - before;
        // The time is known only after the target returns, so this catches slow inputs, not ones
        // that never finish.
        if (took.count() > run.slowMilliseconds) {
            // The temporary stream closes at the end of this statement, so the file is written out
            // before the message names it. It lands in the current directory and replaces an
            // earlier one.
            std::ofstream("slow-input", std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            std::fprintf(stderr, "fuzz finding: an input ran %.0f ms (written to slow-input)\n",
                         took.count());
            return 1;
        }
    }
    std::printf("ran %llu random inputs\n", static_cast<unsigned long long>(done));
    return 0;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: fuzz_<target> FILE|DIR...\n"
        "       fuzz_<target> --random N [--seed S] [--seconds T] [--max-len L] [--slow MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<fs::path> paths;
    RandomRun run;
    bool randomMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option given last has no value, fails its own test below and ends in the branch for
        // unknown options, which prints the usage.
        const bool hasValue = i + 1 < argc;
        if (argument == "--random" && hasValue) {
            randomMode = true;
            run.inputs = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--seed" && hasValue) {
            run.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--seconds" && hasValue) {
            run.seconds = std::strtod(argv[++i], nullptr);
        } else if (argument == "--slow" && hasValue) {
            run.slowMilliseconds = std::strtod(argv[++i], nullptr);
        } else if (argument == "--max-len" && hasValue) {
            run.maxLength = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument.starts_with("--")) {
            return usage();
        } else {
            paths.emplace_back(argument);
        }
    }
    // Random mode takes precedence, and any paths given along with it are not replayed. Without
    // --random the other options are accepted but have no effect on a replay.
    if (randomMode) return random(run);
    if (paths.empty()) return usage();
    return replay(paths);
}
