// SPDX-License-Identifier: MIT
// The preview's loop on the sample issue: a whole build for reference, and
// save -> new screen with one article changed.
#include "authoring/issue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path sample_copy() {
    const fs::path dir = fs::path(KORVEX_BINARY_DIR) / "bench-preview" / "issue";
    fs::remove_all(dir.parent_path());
    fs::create_directories(dir.parent_path());
    fs::copy(fs::path(KORVEX_SOURCE_DIR) / "magazine", dir, fs::copy_options::recursive);
    return dir;
}

void BM_WholeSampleBuild(benchmark::State& state) {
    const fs::path src = sample_copy();
    for (auto _ : state) {
        korvex::Warnings warnings;
        auto issue = korvex::read_issue_source(src, warnings);
        auto archives = korvex::pack_issue(issue->items);
        benchmark::DoNotOptimize(archives);
    }
}
BENCHMARK(BM_WholeSampleBuild)->Unit(benchmark::kMillisecond);

// One article saved: built again with the memos, written, shown headless.
void BM_SaveToNewScreen(benchmark::State& state) {
    const fs::path src = sample_copy();
    const fs::path out = src.parent_path() / "cache";
    korvex::CrunchMemo crunched;
    korvex::SourceMemo sources;
    korvex::Warnings warnings;
    auto first = korvex::read_issue_source(src, warnings, {}, &sources);
    (void)korvex::pack_issue(first->items, &crunched);
    const fs::path article = src / "articles" / "172.txt";
    const std::string show = std::string("'") + KORVEX_READER + "' --headless -C '" + out.string() +
                             "' --open 172:1 --text '" + (out / "screen.txt").string() +
                             "' >/dev/null 2>&1";
    int n = 0;
    for (auto _ : state) {
        std::ofstream(article, std::ios::app) << "x" << ++n << "\n";
        korvex::Warnings w;
        auto issue = korvex::read_issue_source(src, w, {}, &sources);
        auto archives = korvex::pack_issue(issue->items, &crunched);
        crunched.keep_only_used();
        (void)korvex::write_issue(out, *archives);
        benchmark::DoNotOptimize(std::system(show.c_str()));
    }
}
BENCHMARK(BM_SaveToNewScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
