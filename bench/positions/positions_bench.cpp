// SPDX-License-Identifier: MIT
// Positions: opening the last page of the sample's longest article against
// a plain start to the detail prompt, and find over the whole issue.
#include "app/program.h"
#include "backends/headless/headless.h"
#include "front/find.h"
#include "front/position.h"
#include "state/context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace korvex;

std::filesystem::path sample() {
    return std::filesystem::path(KORVEX_BINARY_DIR) / "magazine";
}

// The last page of the longest article, at the default level.
Position last_page_of_longest(IssueMap& issue) {
    Position p{Position::Kind::Article, DEFAULT_LEVEL, 0, 0, 0, 0};
    for (const auto& [page, row] : issue.article_rows()) {
        const int item = issue.row_item(page, row);
        const int pages = static_cast<int>(issue.article(item).page_starts.size());
        if (pages > p.page) p.item = item, p.page = pages;
    }
    return p;
}

void run_keys(DirectoryStore& files, const std::vector<KeyStroke>& keys) {
    headless::HeadlessHost host(keys);
    EmulatedPc pc(host, files);
    Context k(pc);
    benchmark::DoNotOptimize(run_magazine(k));
}

// In the process: the run alone.
void BM_PlainStartToThePrompt(benchmark::State& state) {
    DirectoryStore files(sample());
    for (auto _ : state) run_keys(files, {});
}
BENCHMARK(BM_PlainStartToThePrompt)->Unit(benchmark::kMillisecond);

// In the process: the issue checked, the script made and replayed.
void BM_OpenTheLastPageOfTheLongestArticle(benchmark::State& state) {
    DirectoryStore files(sample());
    for (auto _ : state) {
        IssueMap issue(files);
        const Position p = last_page_of_longest(issue);
        if (!issue.check(p)) state.SkipWithError("refused");
        run_keys(files, issue.script(p));
    }
    IssueMap issue(files);
    state.SetLabel(to_string(last_page_of_longest(issue)));
}
BENCHMARK(BM_OpenTheLastPageOfTheLongestArticle)->Unit(benchmark::kMillisecond);

// korvex as a process, its children's processor time per run.
double child_cpu_s(const std::string& args) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const std::string cmd = std::string("'") + KORVEX_READER + "' --headless -C '" +
                            sample().string() + "' " + args + " >/dev/null 2>&1";
    benchmark::DoNotOptimize(std::system(cmd.c_str()));
    getrusage(RUSAGE_CHILDREN, &after);
    const auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(after.ru_utime) - s(before.ru_utime) + s(after.ru_stime) - s(before.ru_stime);
}

void BM_ProcessPlainStartToThePrompt(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) cpu += child_cpu_s("");
    state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProcessPlainStartToThePrompt)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProcessOpenTheLastPageOfTheLongestArticle(benchmark::State& state) {
    DirectoryStore files(sample());
    IssueMap issue(files);
    const std::string where = to_string(last_page_of_longest(issue));
    double cpu = 0;
    for (auto _ : state) cpu += child_cpu_s("--open " + where);
    state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
    state.SetLabel(where);
}
BENCHMARK(BM_ProcessOpenTheLastPageOfTheLongestArticle)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Find over the whole issue, the issue read afresh each time (as --find does).
void BM_FindOverTheSampleIssue(benchmark::State& state) {
    DirectoryStore files(sample());
    for (auto _ : state) {
        IssueMap issue(files);
        benchmark::DoNotOptimize(find_words(issue, "plane haunted"));
    }
}
BENCHMARK(BM_FindOverTheSampleIssue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
