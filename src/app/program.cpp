// SPDX-License-Identifier: MIT
// The spine: init_program, magazine_main (the start-up steps in their fixed
// order and the main loop), exit_program and run_magazine, the one place that
// catches RunEnded.
#include "app/program.h"

#include "display/buffers.h"
#include "display/palette.h"
#include "display/picture.h"
#include "display/screen.h"
#include "hwreport/hwreport.h"
#include "menu/menu.h"
#include "menu/strip.h"
#include "state/context.h"
#include "textmode/screens.h"

#include <cstdlib>

namespace korvex {

void init_program(Context& k) {
    // 2125 paragraphs, 34,000 bytes: the program's own block. The work
    // buffers live in the Context, built before the run.
    k.pc.dos_resize_memory(2125);
    set_text_mode(k);
}

void magazine_main(Context& k) {
    init_program(k);
    detect_hardware(k);
    report_hardware(k);
    ask_detail_level(k);
    set_graphics_mode(k);
    load_graphics(k);
    // The issue's own menu and closing screen, where its archives carry them
    // (the sheet's record says so): nothing is opened for an issue without.
    load_menu_pages(k);
    load_closing_screen(k);
    prepare_palette(k);
    draw_backdrop(k);
    if (k.detail_level == 1) {
        // The one text fade at the lowest level: the text colour is raised
        // to white at level 2's pace and stays white for the whole run.
        k.detail_level = 2;
        fade_text_in(k);
        k.detail_level = 1;
    }
    build_page_table(k);
    for (;;) {
        select_page(k);
        refresh_row_markers(k);
        run_menu(k);
    }
}

void exit_program(Context& k) {
    slide_strip_out(k);
    clear_column(k);
    fade_to_backdrop(k);
    fade_to_black(k);
    set_text_mode(k);
    show_closing_screen(k);
    k.pc.dos_exit(0);
    std::abort(); // dos_exit does not return
}

RunOutcome run_magazine(Context& k) {
    // Called through a pointer the optimiser cannot see through: the
    // browser build compiles the frames below without exceptions
    // (cmake/web.cmake), and this catch must stay however much of them link
    // time optimisation can prove about.
    void (*volatile entry)(Context&) = magazine_main;
    try {
        entry(k);
        std::abort(); // magazine_main does not return
    } catch (const RunEnded& end) {
        return {end.reason, end.code};
    }
}

} // namespace korvex
