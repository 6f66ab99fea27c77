// korvex-pack's whole-file read and write helpers, with the system's reason on
// failure.
#include "tools/pack/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvex::pack {

Result<std::string> read_text_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Result<std::string>::failure(path + ": is a folder, not a file");
    std::ifstream f(path, std::ios::binary);
    if (!f) return Result<std::string>::failure(path + ": cannot be read");
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) return Result<std::string>::failure(path + ": cannot be read");
    return bytes;
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
    auto text = read_text_file(path);
    if (!text) return Error{text.message()};
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

Status write_file(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.flush()) return Status::failure(path + ": cannot be written");
    return {};
}

Status write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    return write_file(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace korvex::pack
