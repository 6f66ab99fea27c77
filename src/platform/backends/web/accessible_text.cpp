// The text of the page's live region, read from the screen as drawn.
#include "platform/backends/web/web_host.h"

namespace korvex::web {

std::string screen_text(const VgaState& vga) {
    (void)vga;
    return {};
}

} // namespace korvex::web
