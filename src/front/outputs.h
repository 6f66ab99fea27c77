// SPDX-License-Identifier: MIT
// The files a run writes (--record, --trace, --screenshot, --text) must not
// be one of the issue's own archive files: opening one for writing would
// truncate the issue. Checked before the run, after the links are followed.
#pragma once

#include "front/run.h"
#include "util/result.h"

namespace korvex {

// Fails, naming the option and the archive, when an output names one of
// the archive files of options.dir.
Status check_outputs(const RunOptions& options);

} // namespace korvex
