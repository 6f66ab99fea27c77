// SPDX-License-Identifier: MIT
// Decrunching and crunching the sample issue's articles (each one an item,
// as in the archive files), next to memcpy, zlib and LZ4 on the same items.
// Without the articles, generated text stands in.
//
//   korvex_bench [--benchmark_filter=decode]
//
// bytes_per_second counts unpacked bytes, for packing and unpacking alike,
// per second of wall time (crunch/korvex finds matches on a second thread;
// crunch/korvex-one-thread does not); "packed" is the total packed size and
// "ratio" packed / unpacked. verify/checksums counts the archive file's bytes.
#include "archive/decrunch.h"
#include "authoring/archive_file.h"
#include "authoring/crunch.h"
#include "oracle/reference_decoder.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The items next to their packed forms. korvex, zlib and lz4 each hold one entry per item, in the
// order of items, and the *_size fields are the sums of those entries' sizes. total and largest
// count unpacked bytes; largest sizes the output buffers that the decoders share between items.
struct Corpus {
    std::string name;
    std::vector<Bytes> items;
    std::size_t total = 0;
    std::size_t largest = 0;
    std::vector<Bytes> korvex, zlib, lz4;
    std::size_t korvex_size = 0, zlib_size = 0, lz4_size = 0;
};

// Strings words together until at least size bytes are there, then cuts to exactly size. The same
// seed gives the same text on each run, since the sequence of mt19937 is fixed by the C++ standard
// and the word is picked by a plain remainder, not by a library distribution.
Bytes generated_text(std::size_t size, unsigned seed) {
    static const char* const words[] = {
        "the ",  "disk ",  "magazine ", "reader ", "of ",  "and ",  "a ",     "screen ",
        "page ", "text ",  "menu ",     "item ",   "in ",  "to ",   "with ",  "\r\n",
        "    ",  "is ",    "for ",      "that ",   "it ",  "demo ", "scene ", "party ",
        "code ", "music ", "graphics ", "we ",     "our ", "you "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[rng() % std::size(words)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The last word may run past size, so the text can end in the middle of a word.
    out.resize(size);
    return out;
}

// Reads or generates the items, then packs each one with all three packers, so that the unpacking
// benchmarks find their input ready and time nothing but unpacking.
Corpus load_corpus() {
    Corpus c;
    const auto dir = std::filesystem::path(KORVEX_SOURCE_DIR) / "magazine" / "articles";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overloads do not throw: if the directory is missing, ec is set, the loop does
    // not run and the generated text takes over. An error on the way ends the listing and keeps
    // the files found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".txt") files.push_back(it->path());
    // A directory is listed in no particular order; sorting keeps the items in the same order from
    // run to run, which also settles which ones verify_checksums takes.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.size() > 65535) b.resize(65535); // what an article can hold
        // Empty files are dropped, so a directory holding nothing else also falls back to
        // generated text.
        if (!b.empty()) c.items.push_back(std::move(b));
    }
    c.name = "articles";
    if (c.items.empty()) {
        c.name = "text";
        // Sizes run from 4000 bytes (i = 0) to 23500 (i = 39), 550000 bytes in all, each item with
        // its own seed.
        for (unsigned i = 0; i < 40; ++i) c.items.push_back(generated_text(4000 + 500 * i, i));
    }
    for (const Bytes& item : c.items) {
        c.total += item.size();
        c.largest = std::max(c.largest, item.size());

        Bytes k = korvex::crunch(item);
        // The size is added before the move, as the vector's contents are gone after it.
        c.korvex_size += k.size();
        c.korvex.push_back(std::move(k));

        // zn goes in as the room available, the worst case for this input, and comes back from
        // compress2 as the packed size, to which the buffer is then cut.
        uLongf zn = compressBound(static_cast<uLong>(item.size()));
        Bytes z(zn);
        compress2(z.data(), &zn, item.data(), static_cast<uLong>(item.size()), 9);
        z.resize(zn);
        c.zlib_size += z.size();
        c.zlib.push_back(std::move(z));

        // With a buffer of LZ4_compressBound bytes the packer cannot run out of room; it returns
        // the number of bytes written.
        Bytes l(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(item.size()))));
        const int ln = LZ4_compress_HC(
            reinterpret_cast<const char*>(item.data()), reinterpret_cast<char*>(l.data()),
            static_cast<int>(item.size()), static_cast<int>(l.size()), LZ4HC_CLEVEL_MAX);
        l.resize(static_cast<std::size_t>(ln));
        c.lz4_size += l.size();
        c.lz4.push_back(std::move(l));
    }
    return c;
}

// Loaded on the first call and shared from then on. main makes that call before a benchmark runs,
// which keeps reading and packing out of the timings.
const Corpus& corpus() {
    static const Corpus c = load_corpus();
    return c;
}

// Called after the timing loop, when the iteration count is final. With 550000 bytes of items, 10
// iterations count as 5500000 bytes processed, however small the packed form is.
void set_counters(benchmark::State& state, std::size_t packed) {
    const Corpus& c = corpus();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
    state.counters["packed"] = static_cast<double>(packed);
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(c.total);
}

// --- Unpacking ------------------------------------------------------------

void decode_memcpy(benchmark::State& state) {
    const Corpus& c = corpus();
    // Allocated once, outside the loop, with room for the largest item, so no allocation is timed.
    Bytes out(c.largest);
    for (auto _ : state)
        for (const Bytes& item : c.items) {
            std::memcpy(out.data(), item.data(), item.size());
            benchmark::DoNotOptimize(out.data());
            // Makes the compiler treat the copied bytes as read; otherwise it could drop the
            // memcpy.
            benchmark::ClobberMemory();
        }
    set_counters(state, c.total);
}

void decode_korvex(benchmark::State& state) {
    const Corpus& c = corpus();
    Bytes out(c.largest);
    for (auto _ : state)
        for (const Bytes& s : c.korvex) {
            const korvex::DecrunchReport r = korvex::decrunch_into(s, out);
            benchmark::DoNotOptimize(r.written);
            if (!r.ok()) state.SkipWithError("damaged stream");
        }
    set_counters(state, c.korvex_size);
}

// Unpacks the same streams as decode_korvex but through reference_decrunch, so the two rates
// compare directly.
void decode_korvex_bit_serial(benchmark::State& state) {
    const Corpus& c = corpus();
    Bytes out(c.largest);
    for (auto _ : state)
        for (const Bytes& s : c.korvex) {
            const korvex::DecrunchReport r = korvex::reference_decrunch(s, out);
            benchmark::DoNotOptimize(r.written);
        }
    set_counters(state, c.korvex_size);
}

void decode_zlib(benchmark::State& state) {
    const Corpus& c = corpus();
    Bytes out(c.largest);
    for (auto _ : state)
        for (const Bytes& z : c.zlib) {
            // Set afresh for each item, because uncompress overwrites it with the unpacked size.
            // Left alone, a short item would leave too little room for a longer one after it.
            uLongf n = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(n);
        }
    set_counters(state, c.zlib_size);
}

void decode_lz4(benchmark::State& state) {
    const Corpus& c = corpus();
    Bytes out(c.largest);
    for (auto _ : state)
        for (const Bytes& l : c.lz4) {
            const int n = LZ4_decompress_safe(
                reinterpret_cast<const char*>(l.data()), reinterpret_cast<char*>(out.data()),
                static_cast<int>(l.size()), static_cast<int>(out.size()));
            benchmark::DoNotOptimize(n);
        }
    set_counters(state, c.lz4_size);
}

// --- Packing --------------------------------------------------------------

void crunch_korvex(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        for (const Bytes& item : c.items) {
            // The packed vector is made anew by each call, so its allocation is part of the time,
            // whereas the zlib and LZ4 benchmarks write to one reused buffer.
            const Bytes s = korvex::crunch(item);
            benchmark::DoNotOptimize(s.data());
        }
    set_counters(state, c.korvex_size);
}

void crunch_korvex_single(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        for (const Bytes& item : c.items) {
            const Bytes s = korvex::crunch(item, korvex::Threading::Single);
            benchmark::DoNotOptimize(s.data());
        }
    set_counters(state, c.korvex_size);
}

void crunch_zlib9(benchmark::State& state) {
    const Corpus& c = corpus();
    // The bound grows with the input size, so the one for the largest item is enough for the
    // others too.
    Bytes z(compressBound(static_cast<uLong>(c.largest)));
    for (auto _ : state)
        for (const Bytes& item : c.items) {
            uLongf n = static_cast<uLongf>(z.size());
            compress2(z.data(), &n, item.data(), static_cast<uLong>(item.size()), 9);
            benchmark::DoNotOptimize(n);
        }
    set_counters(state, c.zlib_size);
}

void crunch_lz4hc(benchmark::State& state) {
    const Corpus& c = corpus();
    Bytes l(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(c.largest))));
    for (auto _ : state)
        for (const Bytes& item : c.items) {
            const int n = LZ4_compress_HC(
                reinterpret_cast<const char*>(item.data()), reinterpret_cast<char*>(l.data()),
                static_cast<int>(item.size()), static_cast<int>(l.size()), LZ4HC_CLEVEL_MAX);
            benchmark::DoNotOptimize(n);
        }
    set_counters(state, c.lz4_size);
}

// The checksums verify checks: every record and item of an archive file
// holding the corpus (at most 100 items, as korvex2.dat holds), per byte of
// the file.
void verify_checksums(benchmark::State& state) {
    const Corpus& c = corpus();
    // Static because the library may call this function several times while it settles the
    // iteration count; the archive is built once, before the timing loop.
    static const Bytes file = [&] {
        std::vector<korvex::ArchiveItem> items;
        for (std::size_t i = 0; i < c.items.size() && i < 100; ++i)
            items.push_back({static_cast<korvex::ArchiveItemId>(i), c.items[i]});
        return korvex::write_archive(items, 2).value();
    }();
    for (auto _ : state) {
        const korvex::ChecksumCheck check = korvex::check_archive_checksums(file, 2);
        benchmark::DoNotOptimize(check.records);
        if (!check.faults.empty()) state.SkipWithError("the checksums do not match");
    }
    // The bytes here are those of the archive file, not of the unpacked items, so set_counters
    // does not fit.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file"] = static_cast<double>(file.size());
}

} // namespace

int main(int argc, char** argv) {
    const Corpus& c = corpus();
    std::printf("corpus: %s, %zu items, %zu bytes\n", c.name.c_str(), c.items.size(), c.total);
    const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
        {"decode/memcpy", decode_memcpy},
        {"decode/korvex", decode_korvex},
        {"decode/korvex-bit-serial", decode_korvex_bit_serial},
        {"decode/zlib", decode_zlib},
        {"decode/lz4", decode_lz4},
        {"crunch/korvex", crunch_korvex},
        {"crunch/korvex-one-thread", crunch_korvex_single},
        {"crunch/zlib-9", crunch_zlib9},
        {"crunch/lz4-hc", crunch_lz4hc},
        {"verify/checksums", verify_checksums},
    };
    // Real time matters for crunch/korvex: the main thread's processor time would leave out the
    // work of the second thread.
    for (const auto& [name, fn] : all)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
