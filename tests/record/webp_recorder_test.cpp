// SPDX-License-Identifier: MIT
// The WebP recorder: pictures in, read back with libwebp's animation decoder
// as a browser plays them; and whole runs at the three detail levels, every
// frame of the file against the screens of the run and their times.
#include "app/program.h"
#include "backends/headless/headless.h"
#include "display/font.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/render.h"
#include "record/indexed_picture.h"
#include "record/recording.h"
#include "record/webp_recorder.h"
#include "state/context.h"
#include "support/harness.h"
#include "support/webp_reading.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace korvex::test {
namespace {

using record::WebpRecorder;

constexpr std::uint64_t F = cost::FRAME_NS;

RgbaImage filled(int w, int h, std::uint32_t rgb) {
    RgbaImage im(w, h);
    for (int i = 0; i < w * h; ++i) {
        im.pixels[i * 4] = static_cast<std::uint8_t>(rgb >> 16);
        im.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
        im.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
        im.pixels[i * 4 + 3] = 0xFF;
    }
    return im;
}

void paint(RgbaImage& im, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            std::uint8_t* p = &im.pixels[(y * im.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
        }
}

struct Played {
    WebpInfo info;
    std::vector<RgbaImage> pictures;
    std::vector<int> ends_ms;
};

Played play(const std::filesystem::path& file) {
    Played p;
    p.info = read_webp(file, [&](const RgbaImage& im, int end_ms) {
        p.pictures.push_back(im);
        p.ends_ms.push_back(end_ms);
    });
    return p;
}

TEST(WebpRecorder, StoresThePicturesThatChangedAtTheirMilliseconds) {
    const auto file = scratch_dir("webp_changes") / "run.webp";
    RgbaImage a = filled(64, 40, 0x000000);
    paint(a, 4, 4, 20, 10, 0xFFFFFF);
    RgbaImage b = a;
    paint(b, 10, 12, 13, 15, 0xFF0000);
    RgbaImage c = b; // a whole colour changed, as a fade step does
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            if (c.rgb(x, y) == 0xFFFFFF) paint(c, x, y, x, y, 0x808080);
    // Frames 0 (a), 3 (b), 4 (b again: folds), 5 (c), 9 (a again), end in frame 12.
    const std::vector<std::pair<const RgbaImage*, std::uint64_t>> given = {
        {&a, 0}, {&b, 3 * F}, {&b, 4 * F}, {&c, 5 * F}, {&a, 9 * F}};
    const std::uint64_t end = 12 * F + F / 2;
    for (const record::Effort effort : {record::Effort::Smallest, record::Effort::Live}) {
        SCOPED_TRACE(effort == record::Effort::Live ? "live" : "smallest");
        {
            auto r = WebpRecorder::create(file, 64, 40, effort);
            ASSERT_TRUE(r) << r.message();
            for (const auto& [im, t] : given) ASSERT_TRUE((*r)->add(*im, t));
            ASSERT_TRUE((*r)->finish(end));
            EXPECT_EQ((*r)->summary().frames_given, 5u);
            EXPECT_EQ((*r)->summary().frames_stored, 4u);
            EXPECT_EQ((*r)->summary().bytes, std::filesystem::file_size(file));
            EXPECT_EQ((*r)->summary().duration_ms, 178u); // 12.5 frames
        }
        const Played p = play(file);
        ASSERT_EQ(p.info.error, "");
        EXPECT_EQ(p.info.loop_count, 0);
        ASSERT_EQ(p.pictures.size(), 4u);
        const RgbaImage* want[] = {&a, &b, &c, &a};
        const std::uint64_t ends[] = {3 * F, 5 * F, 9 * F, end};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.pictures[i].pixels, want[i]->pixels) << i;
            EXPECT_EQ(p.ends_ms[i], static_cast<int>((ends[i] + 500'000) / 1'000'000)) << i;
        }
    }
}

// Every frame changes at 70.086 Hz: each duration is 14 or 15 ms and the
// rounding never drifts, however long the run.
TEST(WebpRecorder, DurationsCarryTheirRoundingSoTheLengthIsTheRunsTime) {
    const auto file = scratch_dir("webp_durations") / "run.webp";
    const int frames = 500;
    const std::uint64_t start = 7 * F; // a recording need not start at frame 0
    for (const record::Effort effort : {record::Effort::Smallest, record::Effort::Live}) {
        SCOPED_TRACE(effort == record::Effort::Live ? "live" : "smallest");
        {
            auto r = WebpRecorder::create(file, 8, 8, effort);
            ASSERT_TRUE(r);
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE((*r)->add(filled(8, 8, i % 2 ? 0xFFFFFF : 0x0000AA), start + i * F));
            ASSERT_TRUE((*r)->finish(start + frames * F));
        }
        const Played p = play(file);
        ASSERT_EQ(p.pictures.size(), static_cast<std::size_t>(frames));
        int before = 0;
        for (int i = 0; i < frames; ++i) {
            const int d = p.ends_ms[static_cast<std::size_t>(i)] - before;
            ASSERT_TRUE(d == 14 || d == 15) << "frame " << i;
            before = p.ends_ms[static_cast<std::size_t>(i)];
            ASSERT_NEAR(before, static_cast<double>((i + 1) * F) / 1e6, 0.5) << "frame " << i;
        }
    }
}

// A picture shown longer than a frame's 24 bits of
// milliseconds hold (about 4.7 hours) goes on in frames that change
// nothing; pictures of 1 to 256 colours (bundled 8, 4, 2 and 1 to a
// byte), noise and runs, each as given.
TEST(WebpRecorder, KeepsLongStillsAndPicturesOfAnyColourCount) {
    const auto file = scratch_dir("webp_own") / "run.webp";
    std::vector<RgbaImage> given;
    std::uint32_t seed = 29;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const int colours : {1, 2, 3, 4, 5, 16, 17, 200, 256}) {
        RgbaImage im = filled(37, 23, 0); // odd sizes: a partial bundle at each row's end
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                // Runs, repeated rows and noise.
                const int n = y % 3 == 0   ? (x / 5) % colours
                              : y % 3 == 1 ? static_cast<int>(next() >> 8) % colours
                                           : (x * 7 + y) % colours;
                const std::uint32_t rgb = static_cast<std::uint32_t>(n) * 0x010305u + 0x102000u;
                paint(im, x, y, x, y, rgb & 0xFFFFFF);
            }
        given.push_back(im);
    }
    const std::uint64_t hours5 = 5ull * 3600 * 1'000'000'000;
    {
        auto r = WebpRecorder::create(file, 37, 23, record::Effort::Smallest);
        ASSERT_TRUE(r);
        for (std::size_t i = 0; i < given.size(); ++i) ASSERT_TRUE((*r)->add(given[i], i * F));
        ASSERT_TRUE((*r)->finish(given.size() * F + hours5));
        EXPECT_EQ((*r)->summary().bytes, std::filesystem::file_size(file));
    }
    const Played p = play(file);
    ASSERT_EQ(p.info.error, "");
    ASSERT_EQ(p.pictures.size(), given.size() + 1); // the last one in two frames
    for (std::size_t i = 0; i < given.size(); ++i)
        EXPECT_EQ(p.pictures[i].pixels, given[i].pixels) << i;
    EXPECT_EQ(p.pictures.back().pixels, given.back().pixels);
    EXPECT_EQ(p.ends_ms.back(),
              static_cast<int>((given.size() * F + hours5 + 500'000) / 1'000'000));
}

// Pictures given as colour numbers with the rows each changed: areas
// renumbered, colours changed (fade steps), two pictures in the same
// millisecond (the first never seen), the same picture again; each frame
// read back is the last picture of its millisecond.
TEST(WebpRecorder, PicturesAsColourNumbersPlayBackAsGiven) {
    constexpr int W = 80, H = 48;
    const auto file = scratch_dir("webp_numbers") / "run.webp";
    std::mt19937 rng(29);
    record::IndexedPicture p(W, H);
    for (int i = 0; i < 16; ++i)
        p.colours[static_cast<std::size_t>(i)] =
            record::rgba_word(static_cast<std::uint32_t>(i) * 0x0F0B07u + 0x102030u);
    std::vector<RgbaImage> want; // the last picture of each millisecond, changes only
    std::vector<std::uint64_t> want_ms;
    RgbaImage im(W, H);
    std::uint64_t t = 0;
    {
        auto r = WebpRecorder::create(file, W, H);
        ASSERT_TRUE(r);
        for (int step = 0; step < 200; ++step) {
            p.changed_first = p.changed_end = 0;
            const auto what = static_cast<unsigned>(rng() % 6);
            if (what <= 2) {
                const int x0 = static_cast<int>(rng() % W), y0 = static_cast<int>(rng() % H);
                const int x1 = std::min(W, x0 + 1 + static_cast<int>(rng() % 30));
                const int y1 = std::min(H, y0 + 1 + static_cast<int>(rng() % 20));
                const auto n = static_cast<std::uint8_t>(rng() % 16);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        p.indices[static_cast<std::size_t>(y * W + x)] = n;
                p.changed_first = y0;
                p.changed_end = y1;
            } else if (what == 3) {
                for (auto& c : p.colours) c = record::rgba_word(rng() & 0xFFFFFF);
            } else if (what == 4) {
                p.colours[rng() % 16] = p.colours[rng() % 16];
            }
            // Now and then the next picture a tenth of a millisecond on,
            // often in the same (rounded) millisecond.
            t += step == 0 ? 0 : rng() % 5 == 0 ? 100'000 : F;
            const std::uint64_t ms = (t + 500'000) / 1'000'000;
            ASSERT_TRUE((*r)->add(p, t));
            record::expand(p, im);
            if (!want.empty() && want_ms.back() == ms) {
                want.pop_back();
                want_ms.pop_back();
            }
            if (want.empty() || want.back().pixels != im.pixels) {
                want.push_back(im);
                want_ms.push_back(ms);
            }
        }
        ASSERT_TRUE((*r)->finish(t + F));
    }
    const Played played = play(file);
    ASSERT_EQ(played.info.error, "");
    for (std::size_t i = 0; i < std::min(want.size(), played.pictures.size()); ++i)
        ASSERT_EQ(played.pictures[i].pixels, want[i].pixels) << "frame " << i;
    ASSERT_EQ(played.pictures.size(), want.size());
}

// A file that cannot be written back into (a pipe): the same recording,
// written whole at the end.
TEST(WebpRecorder, WritesIntoAPipe) {
    const auto dir = scratch_dir("webp_pipe");
    const auto pipe = dir / "pipe.webp";
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::vector<char> got;
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    RgbaImage a = filled(32, 20, 0x000000), b = a;
    paint(b, 3, 4, 9, 12, 0xFFFF00);
    auto record = [&](const std::filesystem::path& file) {
        auto r = WebpRecorder::create(file, 32, 20);
        ASSERT_TRUE(r) << r.message();
        ASSERT_TRUE((*r)->add(a, 0));
        ASSERT_TRUE((*r)->add(b, 5 * F));
        ASSERT_TRUE((*r)->finish(9 * F));
    };
    record(pipe);
    reader.join();
    record(dir / "file.webp");
    std::ifstream in(dir / "file.webp", std::ios::binary);
    const std::vector<char> want{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, want);
    const Played p = play(dir / "file.webp");
    ASSERT_EQ(p.pictures.size(), 2u);
    EXPECT_EQ(p.pictures[1].pixels, b.pixels);
}

TEST(WebpRecorder, RefusesWhatItCannotMake) {
    const auto dir = scratch_dir("webp_errors");
    EXPECT_FALSE(WebpRecorder::create(dir / "missing" / "run.webp"));
    auto r = WebpRecorder::create(dir / "run.webp", 32, 32);
    ASSERT_TRUE(r);
    EXPECT_FALSE((*r)->add(filled(16, 16, 0), 0)); // another size
    EXPECT_FALSE((*r)->finish(F));                 // no frame
    // The recorder for a name: .webp in any case.
    EXPECT_TRUE(record::is_webp_name("a/RUN.WebP"));
    EXPECT_FALSE(record::is_webp_name("run.gif"));
    EXPECT_FALSE(record::is_webp_name("webp"));
}

// A picture's fingerprint: the runs hold hundreds of distinct screens.
std::uint64_t fingerprint(const RgbaImage& im) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i + 8 <= im.pixels.size(); i += 8) {
        std::uint64_t v;
        std::memcpy(&v, &im.pixels[i], 8);
        h = (h ^ v) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

struct RunCase {
    const char* level;
    record::Effort effort;
};

class WebpRun : public ::testing::TestWithParam<RunCase> {};

// The run records itself while its screens are drawn beside it, frame by
// frame: the file holds exactly the screens that differ from the one before,
// each ending where the next began on the display clock (within 1 ms), the
// last at the end of the run.
TEST_P(WebpRun, EveryFrameIsTheRunsScreenForItsTime) {
    const std::filesystem::path magazine = built_magazine_dir();
    if (magazine.empty()) GTEST_SKIP() << "the sample issue was not built";
    const std::string level = GetParam().level;
    const record::Effort effort = GetParam().effort;
    const auto file =
        scratch_dir("webp_run_" + level + (effort == record::Effort::Live ? "_live" : "")) /
        "run.webp";
    auto keys = parse_key_script(level + " Enter Down Esc Esc");
    ASSERT_TRUE(keys);
    auto recording = record::Recording::start(file, GetParam().effort);
    ASSERT_TRUE(recording) << recording.message();

    struct Screen {
        std::uint64_t fingerprint, start_ns;
    };
    std::vector<Screen> screens;
    RgbaImage image;
    std::vector<std::uint8_t> last;
    std::uint64_t last_frame = 0;
    bool any = false;
    auto draw = [&](const EmulatedPc& pc, std::uint64_t frame) {
        render_screen(pc.vga(), FONT, frame, image);
        if (!any || image.pixels != last) screens.push_back({fingerprint(image), frame * F});
        last = image.pixels;
        last_frame = frame;
        any = true;
    };
    headless::HeadlessHost host(*keys);
    host.set_key_delay(300'000'000);
    host.set_frame_hook([&](EmulatedPc& pc, std::uint64_t frame) {
        (*recording)->frame_done(pc, frame);
        draw(pc, frame);
    });
    DirectoryStore files(magazine);
    EmulatedPc pc(host, files);
    pc.trace().enabled = true;
    Context k(pc);
    (void)run_magazine(k);
    // The frame under way at the end, as the recording takes it.
    if (pc.frame() > last_frame && pc.now_ns() > pc.frame() * F) draw(pc, pc.frame());
    ASSERT_TRUE((*recording)->stop(pc));
    ASSERT_FALSE(pc.trace().events.empty());
    const std::uint64_t end_ns = pc.trace().events.back().time_ns;
    EXPECT_EQ(end_ns, pc.now_ns()); // the run ends with its last service call

    std::vector<std::uint64_t> got;
    std::vector<int> ends;
    const WebpInfo info = read_webp(file, [&](const RgbaImage& im, int end_ms) {
        got.push_back(fingerprint(im));
        ends.push_back(end_ms);
    });
    ASSERT_EQ(info.error, "");
    EXPECT_EQ(info.width, SCREEN_WIDTH);
    EXPECT_EQ(info.loop_count, 0);
    ASSERT_EQ(got.size(), screens.size());
    EXPECT_GT(got.size(), 20u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], screens[i].fingerprint) << "frame " << i;
        const std::uint64_t until = i + 1 < screens.size() ? screens[i + 1].start_ns : end_ns;
        ASSERT_NEAR(ends[i], static_cast<double>(until - screens[0].start_ns) / 1e6, 1.0)
            << "frame " << i;
    }
}

// The three levels as --record makes them, and level 2 as the window does.
INSTANTIATE_TEST_SUITE_P(Levels, WebpRun,
                         ::testing::Values(RunCase{"1", record::Effort::Smallest},
                                           RunCase{"2", record::Effort::Smallest},
                                           RunCase{"3", record::Effort::Smallest},
                                           RunCase{"2", record::Effort::Live}),
                         [](const auto& p) {
                             return std::string("level") + p.param.level +
                                    (p.param.effort == record::Effort::Live ? "Live" : "");
                         });

} // namespace
} // namespace korvex::test
