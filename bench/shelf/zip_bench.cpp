// SPDX-License-Identifier: MIT
// Opening an issue as the reader does (open_magazine, then the three archive
// files read whole through the store, as a run's loads would touch them) from
// its folder and from its zip, written by korvex-pack's own zip writer.
#include "front/run.h"
#include "zip/issue_zip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path MAGAZINE = fs::path(KORVEX_BINARY_DIR) / "magazine";

fs::path sample_zip() {
    static const fs::path zip = [] {
        const fs::path z = fs::temp_directory_path() / "korvex-zip-bench.zip";
        if (const korvex::Status s = korvex::write_issue_zip(MAGAZINE, z); !s)
            std::fprintf(stderr, "%s\n", s.message().c_str());
        return z;
    }();
    return zip;
}

void open_and_read(benchmark::State& state, const fs::path& where) {
    std::vector<std::uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        auto store = korvex::open_magazine(where);
        if (!store) {
            state.SkipWithError(store.message().c_str());
            return;
        }
        std::size_t total = 0;
        for (const char* name : {"korvex1.dat", "korvex2.dat", "korvex3.dat"}) {
            auto file = (*store)->open(name);
            buffer.resize(file->size());
            total += file->read_at(0, buffer.data(), buffer.size());
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_open_folder(benchmark::State& state) {
    open_and_read(state, MAGAZINE);
}
void BM_open_zip(benchmark::State& state) {
    open_and_read(state, sample_zip());
}

BENCHMARK(BM_open_folder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_open_zip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
