// The headless front end: the magazine on virtual time, keys from a script,
// the screen written at every key wait when --shots asks for it.
#include "display/font.h"
#include "front/run.h"
#include "image/png.h"
#include "platform/backends/headless/headless.h"
#include "platform/render.h"

#include <cstdio>
#include <system_error>

namespace korvex {

int run_headless(const RunOptions& options) {
    HeadlessHost host(options.keys);
    host.set_echo_stdout(true);
    if (options.shots_dir) {
        std::error_code ec;
        std::filesystem::create_directories(*options.shots_dir, ec);
        const auto dir = *options.shots_dir;
        host.set_hook([dir](EmulatedPc& pc, int index) -> std::optional<KeyStroke> {
            RgbaImage image;
            render_screen(pc.vga(), FONT, pc.frame(), image);
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", index);
            if (const Status s = write_png(dir / name, image); !s)
                std::fprintf(stderr, "korvex: %s\n", s.message().c_str());
            return std::nullopt;
        });
    }
    const std::size_t keys = options.keys.size();
    return run_on_host(host, options, [keys](EmulatedPc&, const RunOutcome& outcome) {
        if (outcome.reason != EndReason::KeysExhausted) return;
        // Status 3 says it too; the line says why.
        if (keys == 0)
            std::fprintf(stderr, "korvex: no keys were given (--keys or --keys-file), so the run "
                                 "stopped at its first key wait, the detail prompt\n");
        else
            std::fprintf(stderr,
                         "korvex: the key script ran out after %zu key%s; the run stopped at the "
                         "next key wait\n",
                         keys, keys == 1 ? "" : "s");
    });
}

} // namespace korvex
