// From the items of an issue to its three archive files on disk.
#include "authoring/issue.h"

#include "archive/crunch.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// The archive files in the order they are built and reported.
constexpr std::array<const char*, 3> ARCHIVE_NAMES = {"korvex1.dat", "korvex2.dat", "korvex3.dat"};
constexpr std::array<ArchiveItemId, 3> ARCHIVE_BASES = {200, 0, 100};

int archive_slot(ArchiveItemId id) {
    return id <= 99 ? 1 : id <= 199 ? 2 : 0;
}

constexpr std::array<std::uint8_t, 8> ARCHIVE_MAGIC = {'K', 'O', 'R', 'V', 'E', 'X', 0x1A, 0};
constexpr std::size_t DIRECTORY_START = 24;
constexpr std::size_t RECORD_STRIDE = 32;
// A packed stream that is only the end mark.
constexpr std::array<std::uint8_t, 3> EMPTY_STREAM = {0x00, 0x00, 0xFF};

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

Result<std::array<ArchiveImage, 3>>
pack_issue(const std::map<ArchiveItemId, std::vector<std::uint8_t>>& items) {
    using R = Result<std::array<ArchiveImage, 3>>;
    std::array<std::map<std::uint16_t, const std::vector<std::uint8_t>*>, 3> by_file;
    for (const auto& [id, bytes] : items) {
        if (id == STORED_ITEM && bytes.size() > 0xFFFF)
            return R::failure(std::string(archive_file_for(id)) + ": item 32: the stored item is " +
                              std::to_string(bytes.size()) +
                              " bytes; the loader reads 16 bits of its length");
        by_file[archive_slot(id)].emplace(archive_index_for(id), &bytes);
    }

    std::array<ArchiveImage, 3> out;
    for (int f = 0; f < 3; ++f) {
        ArchiveImage& a = out[f];
        a.name = ARCHIVE_NAMES[f];
        const auto& held = by_file[f];
        const std::size_t slots = held.empty() ? 0 : held.rbegin()->first + 1u;
        a.bytes.assign(DIRECTORY_START + RECORD_STRIDE * slots, 0);
        std::copy(ARCHIVE_MAGIC.begin(), ARCHIVE_MAGIC.end(), a.bytes.begin());
        std::size_t empty_at = 0; // the shared empty item, once written
        for (std::size_t index = 0; index < slots; ++index) {
            const ArchiveItemId id = static_cast<ArchiveItemId>(ARCHIVE_BASES[f] + index);
            const auto it = held.find(static_cast<std::uint16_t>(index));
            std::vector<std::uint8_t> data;
            if (it == held.end()) {
                if (id != STORED_ITEM) {
                    if (empty_at == 0) {
                        empty_at = a.bytes.size();
                        a.bytes.insert(a.bytes.end(), EMPTY_STREAM.begin(), EMPTY_STREAM.end());
                    }
                    put_u32(a.bytes, DIRECTORY_START + RECORD_STRIDE * index, empty_at);
                    put_u32(a.bytes, DIRECTORY_START + RECORD_STRIDE * index + 4,
                            EMPTY_STREAM.size());
                    continue;
                }
            } else {
                ++a.items;
                a.unpacked += it->second->size();
                data = id == STORED_ITEM ? *it->second : crunch(*it->second);
                a.packed += data.size();
            }
            put_u32(a.bytes, DIRECTORY_START + RECORD_STRIDE * index, a.bytes.size());
            put_u32(a.bytes, DIRECTORY_START + RECORD_STRIDE * index + 4, data.size());
            a.bytes.insert(a.bytes.end(), data.begin(), data.end());
        }
    }
    return out;
}

Status write_issue(const fs::path& out, const std::array<ArchiveImage, 3>& archives) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return Status::failure(out.string() + ": cannot create the folder: " + ec.message());

    std::vector<fs::path> written;
    const auto discard = [&] {
        for (const fs::path& p : written) fs::remove(p, ec);
    };
    for (const ArchiveImage& a : archives) {
        const fs::path temp = out / ("." + a.name + ".partial");
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (f) {
            written.push_back(temp);
            f.write(reinterpret_cast<const char*>(a.bytes.data()),
                    static_cast<std::streamsize>(a.bytes.size()));
            f.close();
        }
        if (!f) {
            discard();
            return Status::failure(temp.string() + ": cannot write the archive");
        }
    }
    for (std::size_t i = 0; i < archives.size(); ++i) {
        fs::rename(written[i], out / archives[i].name, ec);
        if (ec) {
            const std::string message = (out / archives[i].name).string() +
                                        ": cannot put the archive in place: " + ec.message();
            discard();
            return Status::failure(message);
        }
    }
    return {};
}

Result<std::array<ArchiveImage, 3>> build_issue(const fs::path& src, const fs::path& out,
                                                Warnings& warnings) {
    using R = Result<std::array<ArchiveImage, 3>>;
    auto issue = read_issue_source(src, warnings);
    if (!issue) return R::failure(issue.message());
    auto archives = pack_issue(issue->items);
    if (!archives) return archives;
    if (const Status s = write_issue(out, *archives); !s) return R::failure(s.message());
    return archives;
}

std::string describe_build(const std::array<ArchiveImage, 3>& archives) {
    std::string out;
    char line[128];
    const auto add = [&](const char* name, std::size_t items, std::size_t unpacked,
                         std::size_t packed, std::size_t file) {
        const double percent =
            unpacked == 0 ? 0.0
                          : 100.0 * static_cast<double>(packed) / static_cast<double>(unpacked);
        std::snprintf(line, sizeof line,
                      "%-11s %4zu items %8zu bytes, crunched %7zu (%5.1f%%), file %7zu bytes\n",
                      name, items, unpacked, packed, percent, file);
        out += line;
    };
    std::size_t items = 0, unpacked = 0, packed = 0, file = 0;
    for (const ArchiveImage& a : archives) {
        add(a.name.c_str(), a.items, a.unpacked, a.packed, a.bytes.size());
        items += a.items, unpacked += a.unpacked, packed += a.packed, file += a.bytes.size();
    }
    add("total", items, unpacked, packed, file);
    return out;
}

} // namespace korvex
