// SPDX-License-Identifier: MIT
// The recorder a file's name asks for.
#include "record/frame_recorder.h"

#include "record/gif_recorder.h"
#include "record/webp_recorder.h"

#include <cctype>

namespace korvex::record {

// Picks a recorder by the file name's extension and gives formats without a path of their own for
// indexed pictures a fallback through RGBA. That fallback hands the expanded image to the pure
// virtual add(), so a format has to implement just the RGBA one.
Status FrameRecorder::add(const IndexedPicture& picture, std::uint64_t start_ns) {
    RgbaImage image(picture.width, picture.height);
    expand(picture, image);
    return add(image, start_ns);
}

bool is_webp_name(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // std::tolower needs a value in unsigned char's range, hence the inner cast; a negative char
    // would be undefined behaviour.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".webp";
}

Result<std::unique_ptr<FrameRecorder>> create_recorder(const std::filesystem::path& file,
                                                       Effort effort, int width, int height) {
    using R = Result<std::unique_ptr<FrameRecorder>>;
    if (is_webp_name(file)) {
        auto r = WebpRecorder::create(file, width, height, effort);
        if (!r) return R::failure(r.message());
        // The pointer to the derived class is moved into one to the base, which the virtual
        // destructor lets the caller delete.
        return std::unique_ptr<FrameRecorder>(std::move(*r));
    }
    auto r = GifRecorder::create(file, width, height);
    if (!r) return R::failure(r.message());
    return std::unique_ptr<FrameRecorder>(std::move(*r));
}

} // namespace korvex::record
