// SPDX-License-Identifier: MIT
// The cruncher: the smallest stream of the format for an item, found by an
// optimal parse over (position, bits mod 16) states with matches found
// ahead on a second thread.
//
// Why it is built this way: the parse gives the smallest stream the format
// allows, and the two-state keys, the four-lane updates and the match thread
// pay for its cost (korvex_bench: about 12-14 MB/s with the match thread and
// 7-8 MB/s on one thread, where the plain parse ran at about 6 MB/s). What
// fences it: every stream is decoded back by the fast decoder and the
// bit-serial reference in the tests and in the crunch fuzz target, which
// also checks that the one-thread cruncher gives the same stream as the
// two-thread one and that no stream is longer than the item as literals.
//
// The optimal parse.
//
// A stream's size is its data bytes plus two bytes for each of its
// 1 + bits / 16 bit words (stream_size), so the cost of a parse is not a
// plain sum of its codes' costs: the last, partly filled word costs as much
// as a full one. The parse therefore runs over states (position, bits mod
// 16) with the cost so far counted as data bytes + 2 * (full words so far);
// a code of b bits and d data bytes takes (c, r) to
// (c + d + 2 * ((r + b) / 16), (r + b) mod 16).
//
// Of two states at one position, (c1, r1) is never worse than (c2, r2) when
// c1 <= c2 and r1 <= r2, or when c1 + 2 <= c2 (the fuller word can cost at
// most one word more, whatever follows). So at most two states per position
// matter: the cheapest with the fewest spare bits, and one costing a byte
// more with fewer bits. From each, every code is tried: the literal, the
// pair, and every match length with the nearest distance for that length,
// which is the cheapest way to code it since the cost of a copy depends on
// its distance only through the distance's class.
#include "authoring/crunch.h"

#include "archive/stream_format.h"
#include "authoring/match_finder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace korvex {

StreamWriter::StreamWriter() : out_(2, 0) {}

void StreamWriter::put_bit(unsigned bit) {
    word_ = static_cast<std::uint16_t>(word_ | (bit & 1u) << count_);
    ++bits_;
    if (++count_ == 16) {
        out_[word_at_] = static_cast<std::uint8_t>(word_);
        out_[word_at_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
        word_at_ = out_.size();
        out_.resize(out_.size() + 2);
        ++words_;
        word_ = 0;
        count_ = 0;
    }
}

void StreamWriter::put_bits(unsigned value, unsigned count) {
    while (count--) put_bit(value >> count);
}

void StreamWriter::put_byte(std::uint8_t byte) {
    out_.push_back(byte);
}

void StreamWriter::literal(std::uint8_t byte) {
    put_bit(1);
    put_byte(byte);
}

void StreamWriter::copy(unsigned length, unsigned distance) {
    assert(copy_codable(length, distance));
    if (length == 2) {
        put_bits(0, 2);
        if (distance <= stream::NEAR_PAIR_MAX) {
            put_byte(static_cast<std::uint8_t>(256 - distance));
            put_bit(0);
        } else {
            const unsigned t = stream::FAR_PAIR_MAX - distance;
            put_byte(static_cast<std::uint8_t>(t));
            put_bit(1);
            put_bits(t >> 8, 3);
        }
        return;
    }
    const unsigned offset = 65536 - distance; // 256 H + B
    const unsigned h = offset >> 8;
    put_bit(0);
    put_bit(1);
    put_byte(static_cast<std::uint8_t>(offset));
    // The high code: its value bits interleaved with the class marks.
    if (h >= 254) {
        put_bit(h - 254);
        put_bit(1);
    } else if (h >= 252) {
        put_bit(h - 252);
        put_bits(0b01, 2);
    } else if (h >= 248) {
        const unsigned v = h - 248;
        put_bit(v >> 1);
        put_bits(0b00, 2);
        put_bit(v);
        put_bit(1);
    } else if (h >= 240) {
        const unsigned v = h - 240;
        put_bit(v >> 2);
        put_bits(0b00, 2);
        put_bit(v >> 1);
        put_bit(0);
        put_bit(v);
        put_bit(1);
    } else {
        const unsigned v = h - 224;
        put_bit(v >> 3);
        put_bits(0b00, 2);
        put_bit(v >> 2);
        put_bit(0);
        put_bit(v >> 1);
        put_bit(0);
        put_bit(v);
    }
    // The length code.
    if (length <= 6) {
        put_bits(1, length - 2);
    } else if (length <= 8) {
        put_bits(0b00001, 5);
        put_bit(length - 7);
    } else if (length <= 16) {
        put_bits(0b000000, 6);
        put_bits(length - 9, 3);
    } else {
        put_bits(0b000001, 6);
        put_byte(static_cast<std::uint8_t>(length - 17));
    }
}

std::vector<std::uint8_t> StreamWriter::finish() {
    put_bits(0b00, 2);
    put_byte(stream::END_BYTE);
    put_bit(0);
    out_[word_at_] = static_cast<std::uint8_t>(word_);
    out_[word_at_ + 1] = static_cast<std::uint8_t>(word_ >> 8);
    assert(out_.size() == stream_size(data_bytes(), bits_));
    return std::move(out_);
}

namespace {

constexpr std::uint32_t UNREACHED = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t RING = 512; // more than the longest step, a power of two
constexpr std::size_t RING_MASK = RING - 1;
constexpr unsigned LONG_MATCH = 17; // from here on a length costs the same: 6 bits and byte L

// A state kept at a position (at most two per position).
struct Kept {
    std::uint16_t length = 0;
    std::uint16_t distance = 0;
    std::uint8_t from = 0;
};

// The states worth keeping at the positions ahead (a ring of RING), kept up
// to date as codes reach them: at each, the cheapest state with the fewest
// bits, and the one costing a byte more with the fewest bits (kept on only
// if it has fewer bits than the first). A state is the key cost * 16 +
// bits mod 16, so that the first is the smallest key; each remembers the
// first code that reached it (length | distance << 9 | slot << 23). The
// matches of one length class reach several positions in a row, which are
// updated four at a time.
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

inline U32x4 load4(const std::uint32_t* p) {
    U32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(std::uint32_t* p, U32x4 v) {
    std::memcpy(p, &v, sizeof v);
}

inline U32x4 select4(U32x4 mask, U32x4 a, U32x4 b) {
    return (a & mask) | (b & ~mask);
}

// The key of the state that a code of `bits` control bits and `bytes` data
// bytes reaches from the state (cost, rest); for one state or four lanes.
template <class T> T key_after(std::uint32_t cost, unsigned rest, T bits, unsigned bytes) {
    const T t = bits + rest;
    return (cost + bytes + ((t >> 4) << 1)) << 4 | (t & 15);
}

constexpr std::uint32_t code_of(unsigned length, unsigned distance, unsigned slot) {
    return length | distance << 9 | slot << 23;
}

constexpr Kept kept_of(std::uint32_t code) {
    return {static_cast<std::uint16_t>(code & 0x1FF),
            static_cast<std::uint16_t>(code >> 9 & 0x3FFF),
            static_cast<std::uint8_t>(code >> 23 & 1)};
}

struct States {
    alignas(64) std::array<std::uint32_t, RING> best_key;
    alignas(64) std::array<std::uint32_t, RING> best_code;
    alignas(64) std::array<std::uint32_t, RING> second_key; // UNREACHED, or costing one more
    alignas(64) std::array<std::uint32_t, RING> second_code;

    States() { clear(); }

    void clear() {
        best_key.fill(UNREACHED);
        second_key.fill(UNREACHED);
    }

    void clear(std::size_t j) { best_key[j] = second_key[j] = UNREACHED; }

    void offer(std::size_t j, std::uint32_t key, std::uint32_t code) {
        const std::uint32_t best = best_key[j];
        if (key < best) {
            const std::uint32_t was = best >> 4;
            const std::uint32_t now = key >> 4;
            if (now != was) {
                second_key[j] = now + 1 == was ? best : UNREACHED;
                second_code[j] = best_code[j];
            }
            best_key[j] = key;
            best_code[j] = code;
        } else if ((key >> 4) == (best >> 4) + 1 && key < second_key[j]) {
            second_key[j] = key;
            second_code[j] = code;
        }
    }

    // offer() at j .. j+3 (j a multiple of 4), for the lanes of `active`.
    void offer4(std::size_t j, U32x4 key, U32x4 code, U32x4 active) {
        const U32x4 bk = load4(&best_key[j]), bc = load4(&best_code[j]);
        const U32x4 sk = load4(&second_key[j]), sc = load4(&second_code[j]);
        const U32x4 cost = key >> 4, best_cost = bk >> 4;
        const U32x4 better = (U32x4)(key < bk) & active;
        const U32x4 same = (U32x4)(cost == best_cost);
        const U32x4 demoted_key =
            select4(same, sk, select4((U32x4)(cost + 1 == best_cost), bk, ~U32x4{}));
        const U32x4 demoted_code = select4(same, sc, bc);
        const U32x4 second_better =
            (U32x4)(cost == best_cost + 1) & (U32x4)(key < sk) & active & ~better;
        store4(&second_key[j], select4(better, demoted_key, select4(second_better, key, sk)));
        store4(&second_code[j], select4(better, demoted_code, select4(second_better, code, sc)));
        store4(&best_key[j], select4(better, key, bk));
        store4(&best_code[j], select4(better, code, bc));
    }
};

// Long matches from one state at one distance: every length from 17 up
// costs the same, so they reach a range of positions [start, end] with one
// cost and one bit residue. Rather than relaxing each, such a sweep is kept
// while the parse passes through its range.
struct Sweep {
    std::uint32_t cost;
    std::uint32_t end;
    std::uint32_t source;
    std::uint16_t distance;
    std::uint8_t from;
    std::uint8_t rest; // bits mod 16 after the match
};

// The sweeps that reach the current position, per bit residue. Each list
// holds only sweeps that no other beats (lower cost and reaching as far), so
// sorted by end it is also sorted by cost, and its front is the best.
class Sweeps {
  public:
    void add(const Sweep& s) {
        auto& list = active_[s.rest];
        for (const Sweep& e : list)
            if (e.cost <= s.cost && e.end >= s.end) return;
        std::erase_if(list, [&](const Sweep& e) { return e.cost >= s.cost && e.end <= s.end; });
        list.insert(std::upper_bound(list.begin(), list.end(), s,
                                     [](const Sweep& a, const Sweep& b) { return a.end < b.end; }),
                    s);
        used_ |= 1u << s.rest;
    }

    // Offers each residue's best sweep through position i to the states there.
    void offer(std::size_t i, States& states) {
        for (unsigned mask = used_; mask;) {
            const unsigned r = static_cast<unsigned>(std::countr_zero(mask));
            mask &= mask - 1;
            auto& list = active_[r];
            std::size_t gone = 0;
            while (gone < list.size() && list[gone].end < i) ++gone;
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(gone));
            if (list.empty()) {
                used_ &= ~(1u << r);
                continue;
            }
            const Sweep& s = list.front();
            states.offer(i & RING_MASK, s.cost << 4 | r,
                         code_of(static_cast<unsigned>(i - s.source), s.distance, s.from));
        }
    }

    void clear() {
        for (auto& list : active_) list.clear();
        used_ = 0;
    }

  private:
    std::array<std::vector<Sweep>, 16> active_;
    unsigned used_ = 0;
};

constexpr auto LENGTH_BITS = [] {
    std::array<std::uint8_t, stream::MAX_MATCH + 1> t{};
    for (unsigned n = stream::MIN_MATCH; n <= stream::MAX_MATCH; ++n)
        t[n] = static_cast<std::uint8_t>(stream::length_code_bits(n));
    return t;
}();

// The matches of the positions ahead, found on a second thread while the
// parse goes on: the finder runs up to AHEAD positions in front of the
// parse. The finder writes the matches of all positions one after another
// into one ring, each position's in one piece, and a record per position
// says where its own begin, so that the parse reads both in order, a cache
// line serving several positions. Items shorter than PIPELINE_MIN are not
// worth a thread.
class MatchPipe {
  public:
    static constexpr std::size_t AHEAD = 512; // a power of two
    static constexpr std::size_t PIPELINE_MIN = 2048;
    static constexpr std::size_t STEP = 64; // positions between two reports of either side
    static constexpr unsigned IDLE_SPINS = 2000;
    // Room for the matches of AHEAD positions, however many each has, and
    // the end of the ring left unused when a position's would not fit there.
    static constexpr std::size_t ENTRIES = std::bit_ceil((AHEAD + 1) * stream::MAX_MATCH);

    struct Record {
        std::uint32_t first; // in the ring of matches
        std::uint16_t count;
        std::uint16_t pair;
    };

    MatchPipe() = default;
    MatchPipe(const MatchPipe&) = delete;
    MatchPipe& operator=(const MatchPipe&) = delete;
    ~MatchPipe() {
        if (!worker_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

    // Starts finding the matches of positions 0 .. n-1 of the finder's data
    // on the pipe's thread, which is started the first time and then waits
    // for the next item. Returns false when no thread could be started (the
    // caller finds them itself).
    bool start(MatchFinder& finder, std::size_t n) {
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        produced_.store(0, std::memory_order_relaxed);
        consumed_.store(0, std::memory_order_relaxed);
        stop_.store(false, std::memory_order_relaxed);
        busy_.store(true, std::memory_order_relaxed);
        seen_produced_ = 0;
        {
            const std::lock_guard lock(mutex_);
            finder_ = &finder;
            n_ = n;
            job_.store(true, std::memory_order_release);
        }
        wake_.notify_one();
        return true;
    }

    // Waits until the thread is done with the item. If the parse ends early
    // (it does not, unless something throws), the thread stops where it is.
    void finish() {
        stop_.store(true, std::memory_order_release);
        wait([&] { return !busy_.load(std::memory_order_acquire); });
    }

    // The matches of position i once they are there, valid until the next
    // take; sets count and pair. Taking i says that the parse is done with
    // the positions before it. Each side looks at the other's counter only
    // when it has caught up with what it saw last, and reports its own every
    // STEP positions, so that the two threads seldom touch the same cache
    // line.
    const Match* take(std::size_t i, std::size_t& count, unsigned& pair) {
        if (i % STEP == 0) consumed_.store(i, std::memory_order_release);
        if (i >= seen_produced_)
            wait([&] { return (seen_produced_ = produced_.load(std::memory_order_acquire)) > i; });
        const Record r = records_[i & (AHEAD - 1)];
        count = r.count;
        pair = r.pair;
        return &entries_[r.first];
    }

  private:
    // Items mostly come one after another, and waking a sleeping thread can
    // take longer than a short item's parse: after an item the thread looks
    // out for the next one for a while (IDLE_SPINS yields) before it sleeps.
    void serve() {
        for (;;) {
            for (unsigned spins = 0; spins < IDLE_SPINS && !job_.load(std::memory_order_acquire);
                 ++spins)
                std::this_thread::yield();
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return job_.load(std::memory_order_relaxed) || quit_; });
            if (quit_) return;
            job_.store(false, std::memory_order_relaxed);
            MatchFinder& finder = *finder_;
            const std::size_t n = n_;
            lock.unlock();
            produce(finder, n);
            busy_.store(false, std::memory_order_release);
        }
    }

    void produce(MatchFinder& finder, std::size_t n) {
        std::size_t seen_consumed = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i >= AHEAD && seen_consumed <= i - AHEAD) {
                wait([&] {
                    return (seen_consumed = consumed_.load(std::memory_order_acquire)) >
                               i - AHEAD ||
                           stop_.load(std::memory_order_acquire);
                });
                if (seen_consumed <= i - AHEAD) return; // stopped
            }
            if (next + stream::MAX_MATCH > ENTRIES) next = 0;
            const std::size_t count = finder.find(i, &entries_[next]);
            records_[i & (AHEAD - 1)] = {static_cast<std::uint32_t>(next),
                                         static_cast<std::uint16_t>(count),
                                         static_cast<std::uint16_t>(finder.pair_distance())};
            next += count;
            if ((i + 1) % STEP == 0 || i + 1 == n)
                produced_.store(i + 1, std::memory_order_release);
        }
    }

    template <class Ready> static void wait(Ready ready) {
        for (unsigned spins = 0; !ready(); ++spins)
            if (spins >= 64) std::this_thread::yield();
    }

    std::unique_ptr<Record[]> records_ = std::make_unique<Record[]>(AHEAD);
    std::unique_ptr<Match[]> entries_ = std::make_unique<Match[]>(ENTRIES);
    alignas(64) std::atomic<std::size_t> produced_{0};
    alignas(64) std::atomic<std::size_t> consumed_{0};
    alignas(64) std::size_t seen_produced_ = 0; // the parse's last look at produced_
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    MatchFinder* finder_ = nullptr; // the next item, under mutex_
    std::size_t n_ = 0;
    std::atomic<bool> job_{false}; // set under mutex_
    bool quit_ = false;
    std::thread worker_;
};

// LENGTH_BITS widened, with room for a four-lane load from any length up to 16.
constexpr auto LENGTH_BITS_4 = [] {
    std::array<std::uint32_t, LONG_MATCH + 4> t{};
    for (unsigned n = stream::MIN_MATCH; n < LONG_MATCH; ++n) t[n] = LENGTH_BITS[n];
    return t;
}();

// The parse's tables, kept from one call to the next on a thread, since
// setting them up costs more than crunching a short item.
struct Workspace {
    std::unique_ptr<States> ring = std::make_unique<States>();
    std::vector<Kept> kept;
    std::array<std::vector<Sweep>, RING> starting; // sweeps by the position where they begin
    Sweeps sweeps;
    MatchFinder finder;
    MatchPipe pipe;
};

} // namespace

std::vector<std::uint8_t> crunch(std::span<const std::uint8_t> data, Threading threading) {
    const std::size_t n = data.size();
    static thread_local Workspace ws;
    States& ring = *ws.ring;
    auto& starting = ws.starting;
    auto& sweeps = ws.sweeps;
    auto& finder = ws.finder;
    ring.clear();
    for (auto& b : starting) b.clear();
    sweeps.clear();
    if (ws.kept.size() < 2 * (n + 1)) ws.kept.resize(2 * (n + 1));
    Kept* const kept = ws.kept.data();
    finder.reset(data);
    std::array<Match, stream::MAX_MATCH> own_matches;
    const bool piped = threading == Threading::Pipelined && n >= MatchPipe::PIPELINE_MIN &&
                       ws.pipe.start(finder, n);
    struct Finished {
        MatchPipe& pipe;
        bool piped;
        ~Finished() {
            if (piped) pipe.finish();
        }
    } finished{ws.pipe, piped};

    ring.offer(0, 0, 0);
    std::uint32_t final_cost[2] = {UNREACHED, UNREACHED};
    unsigned final_rest[2] = {0, 0};

    for (std::size_t i = 0;; ++i) {
        const std::size_t here = i & RING_MASK;
        auto& begin_here = starting[i & RING_MASK];
        for (const Sweep& s : begin_here) sweeps.add(s);
        begin_here.clear();
        sweeps.offer(i, ring);

        // Keep the states that no other state here beats: the cheapest with
        // the fewest bits, and one a byte dearer with fewer bits still.
        const std::uint32_t best_key = ring.best_key[here];
        const std::uint32_t second_key = ring.second_key[here];
        assert(best_key != UNREACHED);
        std::uint32_t cost[2] = {best_key >> 4, UNREACHED};
        unsigned rest[2] = {best_key & 15u, 0};
        kept[2 * i] = kept_of(ring.best_code[here]);
        if (second_key != UNREACHED && (second_key & 15u) < rest[0]) {
            cost[1] = second_key >> 4;
            rest[1] = second_key & 15u;
            kept[2 * i + 1] = kept_of(ring.second_code[here]);
        }
        ring.clear(here);

        if (i == n) {
            for (unsigned s = 0; s < 2; ++s) {
                final_cost[s] = cost[s];
                final_rest[s] = rest[s];
            }
            break;
        }

        const Match* matches = own_matches.data();
        std::size_t found = 0;
        unsigned pair = 0;
        if (piped) {
            matches = ws.pipe.take(i, found, pair);
        } else {
            found = finder.find(i, own_matches.data());
            pair = finder.pair_distance();
        }
        // Every code from both states. Each position ahead is reached by one
        // code length only, so taking the states together for each code
        // keeps the order in which codes reach a position.
        const unsigned states = cost[1] == UNREACHED ? 1 : 2;
        auto relax = [&](std::size_t length, unsigned bits, unsigned bytes, unsigned distance) {
            const std::size_t there = (i + length) & RING_MASK;
            for (unsigned s = 0; s < states; ++s)
                ring.offer(there, key_after(cost[s], rest[s], bits, bytes),
                           code_of(static_cast<unsigned>(length), distance, s));
        };
        // Matches of lengths first .. last (at most 16) at one distance, four
        // positions at a time. The groups of four are aligned in the ring, so
        // that the next position's groups read what this one's wrote whole.
        auto relax_run = [&](unsigned first, unsigned last, unsigned high, unsigned distance) {
            for (std::size_t at = (i + first) & ~std::size_t{3}; at <= i + last; at += 4) {
                const unsigned l = static_cast<unsigned>(at - i);
                const U32x4 lengths = U32x4{0, 1, 2, 3} + l;
                const U32x4 active = (U32x4)(lengths >= first) & (U32x4)(lengths <= last);
                const U32x4 bits = load4(&LENGTH_BITS_4[l]) + high;
                for (unsigned s = 0; s < states; ++s)
                    ring.offer4(at & RING_MASK, key_after(cost[s], rest[s], bits, 1),
                                lengths | code_of(0, distance, s), active);
            }
        };
        relax(1, stream::LITERAL_BITS, 1, 0);
        if (pair)
            relax(2, pair <= stream::NEAR_PAIR_MAX ? stream::NEAR_PAIR_BITS : stream::FAR_PAIR_BITS,
                  1, pair);
        unsigned length = stream::MIN_MATCH;
        for (std::size_t m = 0; m < found; ++m) {
            const unsigned distance = matches[m].distance;
            const unsigned high = stream::MATCH_PREFIX_BITS + stream::high_code_bits(distance);
            const unsigned top = matches[m].length;
            if (length <= top && length < LONG_MATCH) {
                const unsigned last = std::min(top, LONG_MATCH - 1);
                relax_run(length, last, high, distance);
                length = last + 1;
            }
            if (length <= top) {
                for (unsigned s = 0; s < states; ++s) {
                    const unsigned t = rest[s] + high + LENGTH_BITS[LONG_MATCH];
                    starting[(i + length) & RING_MASK].push_back(
                        {cost[s] + 2 + 2 * (t >> 4), static_cast<std::uint32_t>(i + top),
                         static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(distance),
                         static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(t & 15)});
                }
                length = top + 1;
            }
        }
    }

    // The end mark, after the better of the states at the end.
    unsigned best = 0;
    std::uint32_t best_total = UNREACHED;
    for (unsigned s = 0; s < 2; ++s) {
        if (final_cost[s] == UNREACHED) continue;
        const unsigned t = final_rest[s] + stream::END_BITS;
        const std::uint32_t total = final_cost[s] + 1 + 2 * (t >> 4);
        if (total < best_total) {
            best_total = total;
            best = s;
        }
    }

    // Walk back from the end to the codes of the parse.
    std::vector<Kept> codes;
    for (std::size_t i = n, s = best; i > 0;) {
        const Kept& k = kept[2 * i + s];
        codes.push_back(k);
        s = k.from;
        i -= k.length;
    }
    StreamWriter w;
    std::size_t at = 0;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        if (it->length == 1)
            w.literal(data[at]);
        else
            w.copy(it->length, it->distance);
        at += it->length;
    }
    std::vector<std::uint8_t> out = w.finish();
    assert(out.size() == best_total + 2u);
    return out;
}

const std::vector<std::uint8_t>& CrunchMemo::crunched(const std::vector<std::uint8_t>& data) {
    auto it = entries_.find(data);
    if (it == entries_.end()) {
        it = entries_.emplace(data, Entry{crunch(data), false}).first;
        ++crunched_;
    } else {
        ++kept_;
    }
    it->second.used = true;
    return it->second.stream;
}

void CrunchMemo::keep_only_used() {
    std::erase_if(entries_, [](const auto& e) { return !e.second.used; });
    for (auto& [data, e] : entries_) e.used = false;
    crunched_ = kept_ = 0;
}

} // namespace korvex
