// SPDX-License-Identifier: MIT
// The kitty and device-attribute queries and their answers.
#include "backends/terminal/terminal_detect.h"

#include <chrono>

namespace korvex::terminal {

std::string pixel_query() {
    return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
}

std::optional<Output> read_pixel_reply(std::string& reply) {
    bool kitty = false;
    // The kitty answer: ESC _ G i=31 ; OK ESC \ (or an error in its place).
    for (std::size_t at; (at = reply.find("\x1b_G")) != std::string::npos;) {
        const std::size_t end = reply.find("\x1b\\", at);
        // An answer still cut off stays in reply for the next call, which sees it with more bytes.
        if (end == std::string::npos) return std::nullopt;
        const std::string body = reply.substr(at + 3, end - at - 3);
        if (body.rfind("i=31;OK", 0) == 0) kitty = true;
        reply.erase(at, end + 2 - at);
    }
    // The attributes: ESC [ ? Ps ; ... c
    const std::size_t at = reply.find("\x1b[?");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = reply.find('c', at);
    if (end == std::string::npos) return std::nullopt;
    const std::string params = reply.substr(at + 3, end - at - 3);
    reply.erase(at, end + 1 - at);
    if (kitty) return Output::Kitty;
    std::size_t p = 0;
    while (p <= params.size()) {
        // Whole fields are compared: in "62;4;22" the second, from p = 3 to q = 4, matches, while
        // "14" would not. At the last field q is params.size(), so p ends past it and the loop
        // stops.
        const std::size_t q = std::min(params.find(';', p), params.size());
        if (params.compare(p, q - p, "4") == 0) return Output::Sixel;
        p = q + 1;
    }
    return Output::Text;
}

Output detect_pixels(Tty& tty, std::string& typed) {
    using clock = std::chrono::steady_clock;
    tty.write(pixel_query());
    // One deadline serves all rounds, so input arriving bit by bit cannot stretch the wait.
    const auto deadline = clock::now() + std::chrono::milliseconds(DETECT_TIMEOUT_MS);
    std::string reply;
    for (;;) {
        if (const auto found = read_pixel_reply(reply)) {
            // What the parser left in reply was typed by the user and goes on to the caller.
            typed += reply;
            return *found;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        // An event other than input also ends the wait, and the result is then text.
        if (left <= 0 || tty.wait(static_cast<int>(left)) != Tty::Event::Input) break;
        reply += tty.read_input();
        if (tty.hung_up()) break;
    }
    typed += reply;
    return Output::Text;
}

} // namespace korvex::terminal
