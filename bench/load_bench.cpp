// Reading large shader files, beside the floor of reading the same bytes and
// counting their line feeds. Prints each figure and its ratio to the floor.
#include "shader_manager/GlShaderMgr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file of blocks of about 1 KB each: a header, 20 source lines, an end line.
std::string make_shader_file(const std::string& path, std::size_t blocks) {
    std::string text;
    text.reserve(blocks * 1100);
    for (std::size_t i = 0; i < blocks; ++i) {
        // The running number gives every block in a file a name of its own.
        text += "#beginglsl fragmentshader block" + std::to_string(i) + "\n";
        for (int line = 0; line < 20; ++line)
            text += "    color = mix(color, vec4(0.25, 0.5, 0.75, 1.0), 0.5);\n";
        text += "#endglsl\n";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

std::string temp_path(const char* name) {
    return std::string("/tmp/orvanta-bench-") + name + ".glsl";
}

// Whole blocks, rounded down: 67,108,864 bytes give 61,851. The reported rates don't rest on this
// estimate, since file_size measures what was written.
std::size_t blocks_for_bytes(std::size_t bytes) {
    return bytes / 1085;
}

// Constructing this writes all three files and destroying it removes them, so it must live until
// the last benchmark has run. Each member keeps the path that make_shader_file hands back.
struct Files {
    std::string big = make_shader_file(temp_path("64MiB"), blocks_for_bytes(64u << 20));
    std::string small = make_shader_file(temp_path("20k"), 20000);
    std::string large = make_shader_file(temp_path("80k"), 80000);
    ~Files() {
        for (const auto* p : {&big, &small, &large})
            std::remove(p->c_str());
    }
};

// The benchmark lambdas capture nothing and reach the paths through this pointer. It refers to a
// local of main and must be set before the benchmarks run.
Files* files = nullptr;

// Seeks to the end and takes the offset as the length in bytes, so the contents are not read.
std::size_t file_size(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return static_cast<std::size_t>(n);
}

void load(benchmark::State& state, const std::string& path) {
    std::streambuf* saved = std::cerr.rdbuf(nullptr); // no reports expected; none printed
    for (auto _ : state) {
        state.PauseTiming();
        // Swapping with an empty vector gives up the storage as well, where clear() would keep the
        // capacity and spare later iterations the list's growth. With the clock paused, freeing
        // the previous result isn't counted.
        std::vector<ShdrInfo>().swap(GlShaderMgr::ShdrInfoList);
        state.ResumeTiming();
        if (!GlShaderMgr::LoadShaderSource(path)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(GlShaderMgr::ShdrInfoList.data());
    }
    // A stream without a buffer is in a failed state; setting the old buffer again also clears
    // that, so later messages to cerr appear.
    std::cerr.rdbuf(saved);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size(path)));
}

// The floor: the whole file read and its line feeds counted.
void read_and_count(benchmark::State& state, const std::string& path) {
    // Allocated once, outside the timed loop, and reused for each 1 MiB read, so the floor holds
    // no allocation of its own.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        // Opening and closing are timed here because load also starts from a path.
        int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t lines = 0;
        // The outer loop ends when read returns 0 at the end of the file, or -1 on an error.
        // Inside, memchr jumps from one line feed to the next and returns null when the chunk has
        // no more, even with zero bytes left.
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            for (const char *p = buffer.data(), *end = p + n;
                 (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
                ++lines;
        ::close(fd);
        // Without a use of the count the compiler could drop the counting and leave only the
        // reads.
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size(path)));
}

// Collects the median real time of each benchmark while printing as usual.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    // Keyed by the name given at registration, without the suffixes the library adds for
    // repetitions, so main can look up "load/64MiB" as it stands.
    std::map<std::string, double> medians; // name -> seconds
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the library also reports aggregates such as mean and median; only the
        // median is kept. Its time is in the run's own unit, so 250 ms divided by the multiplier
        // 1000 is stored as 0.25 s.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    Files generated;
    files = &generated;
    const std::size_t bigBytes = file_size(files->big);

    benchmark::RegisterBenchmark("load/64MiB", [](benchmark::State& s) { load(s, files->big); });
    benchmark::RegisterBenchmark("floor/64MiB",
                                 [](benchmark::State& s) { read_and_count(s, files->big); });
    benchmark::RegisterBenchmark("load/20000_blocks",
                                 [](benchmark::State& s) { load(s, files->small); });
    benchmark::RegisterBenchmark("load/80000_blocks",
                                 [](benchmark::State& s) { load(s, files->large); });

    // Repetitions interleaved at random, so a noisy moment hits every figure alike.
    std::vector<char*> args(argv, argv + argc);
    // These strings have to outlive Initialize, since args holds bare pointers to their
    // characters.
    std::string reps = "--benchmark_repetitions=9",
                interleave = "--benchmark_enable_random_interleaving=true",
                unit = "--benchmark_time_unit=ms",
                aggregates = "--benchmark_report_aggregates_only=true";
    // Each goes in right after the program name, ahead of the user's own arguments. Flags are read
    // in order, so a repetition count given on the command line still wins over the 9 here.
    for (std::string* a : {&reps, &interleave, &unit, &aggregates})
        args.insert(args.begin() + 1, a->data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto& m = reporter.medians;
    // A filter on the command line can leave a benchmark out. Testing first matters because
    // operator[] would insert a time of 0 and the division would mean nothing.
    if (m.count("load/64MiB") && m.count("floor/64MiB")) {
        // Megabytes of 1,000,000 bytes. The last figure divides times, not rates: 0.3 s against a
        // floor of 0.1 s prints 3.00.
        double mb = bigBytes / 1e6;
        std::printf(
            "\nparser    %7.1f MB/s, floor %7.1f MB/s: %.2f x the floor's time (goal <= 3)\n",
            mb / m["load/64MiB"], mb / m["floor/64MiB"], m["load/64MiB"] / m["floor/64MiB"]);
    }
    // Four times the blocks should take about 4 times as long if loading is linear, so 4.4 allows
    // a tenth more; quadratic growth would come near 16.
    if (m.count("load/20000_blocks") && m.count("load/80000_blocks"))
        std::printf("growth    80,000 blocks take %.2f x the time of 20,000 (goal <= 4.4)\n",
                    m["load/80000_blocks"] / m["load/20000_blocks"]);
    benchmark::Shutdown();
    return 0;
}
