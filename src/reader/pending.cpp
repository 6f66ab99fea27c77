// Stand-ins until the article viewer lands.
#include "app/context.h"
#include "reader/viewer.h"

namespace korvex {

void show_article(Context& k, std::uint16_t id) { (void)k; (void)id; }
void load_article(Context& k, std::uint16_t id) { (void)k; (void)id; }
void view_article(Context& k) { (void)k; }
bool present_page(Context& k) { (void)k; return false; }

} // namespace korvex
