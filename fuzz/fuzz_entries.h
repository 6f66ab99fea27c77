// SPDX-License-Identifier: MIT
// The entry points of the fuzz targets, one per fuzz/<name>_fuzz.cpp. Each
// takes one input as libFuzzer gives it, runs it through the code under
// test, checks what must hold (fuzz_support.h reports a failed check) and
// returns 0. The regression tests call them with the inputs that once
// failed.
#pragma once

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

namespace korvex::fuzz {

int decrunch_one(const std::uint8_t* data, std::size_t size);
int load_item_one(const std::uint8_t* data, std::size_t size);
int decode_picture_one(const std::uint8_t* data, std::size_t size);
int draw_crunched_screen_one(const std::uint8_t* data, std::size_t size);
int article_one(const std::uint8_t* data, std::size_t size);
int crunch_one(const std::uint8_t* data, std::size_t size);
int contents_one(const std::uint8_t* data, std::size_t size);
int codepage_one(const std::uint8_t* data, std::size_t size);
int png_one(const std::uint8_t* data, std::size_t size);
int sheet_one(const std::uint8_t* data, std::size_t size);
int screen_source_one(const std::uint8_t* data, std::size_t size);
int read_directory_one(const std::uint8_t* data, std::size_t size);
int key_script_one(const std::uint8_t* data, std::size_t size);
int hwreport_one(const std::uint8_t* data, std::size_t size);
int article_source_one(const std::uint8_t* data, std::size_t size);
int text_art_one(const std::uint8_t* data, std::size_t size);

// The whole reader over an issue, driven by the input's keys. The issue is
// set once before the first input (set_reader_issue); reader_one fails a
// check when none is set.
void set_reader_issue(std::map<std::string, Bytes> files);
bool reader_issue_ready();
int reader_one(const std::uint8_t* data, std::size_t size);

} // namespace korvex::fuzz
