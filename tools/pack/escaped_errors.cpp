// SPDX-License-Identifier: MIT
// The filter in front of korvex-pack's standard error (tools/pack/escaped_errors.h).
#include "tools/pack/escaped_errors.h"

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace korvex::pack {

namespace {

// Escapes one byte; `lead` is true while a C2 byte waits for the next one.
void escape_byte(unsigned char c, bool& lead, std::string& out) {
    char buf[8];
    if (lead) {
        lead = false;
        if (c >= 0x80 && c <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
            return;
        }
        out += '\xC2';
    }
    if (c == 0xC2) {
        lead = true;
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    } else {
        out += static_cast<char>(c);
    }
}

class EscapingBuffer : public std::streambuf {
  public:
    explicit EscapingBuffer(std::streambuf* to) : to_(to) {}

  protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        std::string out;
        escape_byte(static_cast<unsigned char>(c), lead_, out);
        return to_->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
                       static_cast<std::streamsize>(out.size())
                   ? c
                   : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::string out;
        for (std::streamsize i = 0; i < n; ++i)
            escape_byte(static_cast<unsigned char>(s[i]), lead_, out);
        return to_->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
                       static_cast<std::streamsize>(out.size())
                   ? n
                   : 0;
    }
    int sync() override {
        if (lead_) { // a C2 at the end of a message stands as it was
            lead_ = false;
            to_->sputc('\xC2');
        }
        return to_->pubsync();
    }

  private:
    std::streambuf* to_;
    bool lead_ = false;
};

} // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    bool lead = false;
    for (const char c : text) escape_byte(static_cast<unsigned char>(c), lead, out);
    if (lead) out += '\xC2';
    return out;
}

void escape_standard_error() {
    // Never destroyed: std::cerr is flushed after every static object of
    // the program is gone, and must still find its buffer.
    static EscapingBuffer* const buffer = new EscapingBuffer(std::cerr.rdbuf());
    std::cerr.rdbuf(buffer);
    std::cerr.setf(std::ios::unitbuf);
}

} // namespace korvex::pack
