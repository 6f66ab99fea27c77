// SPDX-License-Identifier: MIT
// What the browser page's announcements need of a run's state
// (backends/web/accessible_text.h), read from its Context.
#pragma once

#include "backends/web/accessible_text.h"
#include "state/context.h"

namespace korvex {

// Valid while `k` lives and until its next key wait.
web::ReaderView web_reader_view(const Context& k);

} // namespace korvex
