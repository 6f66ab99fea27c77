// SPDX-License-Identifier: MIT
// The magazine folder's files: bare names matched without regard to case, in a
// folder or in memory.
#include "platform/pc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace korvex {

namespace {

// Finds files by name without regard to case and serves them through OpenFile, from a folder or
// from memory. Both stores compare names with same_name, and both report a file they cannot
// provide as a null pointer. Reads name their position each time, and one at or past the end gives
// 0 bytes.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Owns the stream passed in and closes it on destruction. The size is the one measured when the
// file was opened.
class HostFile : public OpenFile {
  public:
    HostFile(std::FILE* f, std::uint32_t size) : f_(f), size_(size) {}
    ~HostFile() override { std::fclose(f_); }
    std::uint32_t size() const override { return size_; }
    std::size_t read_at(std::uint32_t position, std::uint8_t* dst, std::size_t count) override {
        if (position >= size_) return 0;
        if (std::fseek(f_, static_cast<long>(position), SEEK_SET) != 0) return 0;
        return std::fread(dst, 1, count, f_);
    }

  private:
    std::FILE* f_;
    std::uint32_t size_;
};

// Refers to the store's bytes without copying them, so the MemoryStore entry must outlive every
// file opened from it.
class MemoryFile : public OpenFile {
  public:
    explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes_.size()); }
    std::size_t read_at(std::uint32_t position, std::uint8_t* dst, std::size_t count) override {
        if (position >= bytes_.size()) return 0;
        // Clips the read to what is left: with 10 bytes, position 8 and count 5, it copies 2. The
        // check above keeps this subtraction from wrapping.
        const std::size_t n = std::min(count, bytes_.size() - position);
        std::copy_n(bytes_.begin() + position, n, dst);
        return n;
    }

  private:
    const std::vector<std::uint8_t>& bytes_;
};

} // namespace

std::optional<std::filesystem::path> DirectoryStore::find(const std::filesystem::path& dir,
                                                          std::string_view name) {
    std::error_code ec;
    // An exact match first, then any entry that differs only in case.
    const auto exact = dir / std::string(name);
    if (std::filesystem::exists(exact, ec)) return exact;
    // The error_code forms make a folder that cannot be listed end the loop, so the name counts as
    // not found. If several entries differ only in case, the first one listed wins.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (same_name(it->path().filename().string(), name)) return it->path();
    return std::nullopt;
}

std::unique_ptr<OpenFile> DirectoryStore::open(std::string_view name) {
    const auto path = find(dir_, name);
    if (!path) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return nullptr;
    const auto size = std::filesystem::file_size(*path, ec);
    // OpenFile reports sizes in 32 bits, so a file of 4 GiB or more is refused before the cast
    // below could cut its size short.
    if (ec || size > 0xFFFFFFFFu) return nullptr;
    std::FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<HostFile>(f, static_cast<std::uint32_t>(size));
}

std::unique_ptr<OpenFile> MemoryStore::open(std::string_view name) {
    for (const auto& [stored, bytes] : files)
        if (same_name(stored, name)) return std::make_unique<MemoryFile>(bytes);
    return nullptr;
}

} // namespace korvex
