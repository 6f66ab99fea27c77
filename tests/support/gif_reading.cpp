// SPDX-License-Identifier: MIT
// Reading a recording back: giflib's decoder, each frame drawn over the
// last as a viewer draws it, the picture taken at the asked-for times.
#include "support/gif_reading.h"

#include <gif_lib.h>

#include <cstring>

namespace korvex::test {

// Decodes the whole GIF at once, then replays it on one canvas, copying the canvas into shown for
// each asked-for time that falls within the frame just drawn. A file that cannot be opened or
// decoded returns early with error set and no frames. Frames are drawn over what is there whatever
// disposal they record, so callers check that field themselves. Times at or past the end get no
// entry, which leaves shown shorter than at_cs.
PlayedGif play_gif(const std::filesystem::path& file, const std::vector<std::uint64_t>& at_cs) {
    PlayedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.string().c_str(), &error);
    if (!gif) {
        out.error = GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The message is taken before the close, which frees gif.
        out.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // The loop extension stands before the first frame, so giflib files it with that frame.
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // giflib keeps each sub-block as its own entry, so the name and its data are neighbours:
        // 11 bytes of name, then a 1 and a two-byte count, where zero means loop forever.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = first.ExtensionBlocks[i];
            const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
                out.loops = true;
        }
    }

    RgbaImage canvas(out.width, out.height);
    std::size_t next = 0;
    std::uint64_t t = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        GifFrameInfo f;
        f.left = im.ImageDesc.Left;
        f.top = im.ImageDesc.Top;
        f.width = im.ImageDesc.Width;
        f.height = im.ImageDesc.Height;
        GraphicsControlBlock gcb{};
        // Without a control block the defaults stay: no delay and no transparent index.
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            f.delay_cs = gcb.DelayTime;
            f.disposal = gcb.DisposalMode;
            f.transparent = gcb.TransparentColor;
        }
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        f.local_table = im.ImageDesc.ColorMap != nullptr;
        f.colours = map ? map->ColorCount : 0;
        f.start_cs = t;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const int v = im.RasterBits[y * f.width + x];
                if (v == f.transparent || !map || v >= map->ColorCount) continue;
                const int cx = f.left + x, cy = f.top + y;
                if (cx >= out.width || cy >= out.height) continue;
                std::uint8_t* p =
                    &canvas.pixels[(static_cast<std::size_t>(cy) * out.width + cx) * 4];
                p[0] = map->Colors[v].Red;
                p[1] = map->Colors[v].Green;
                p[2] = map->Colors[v].Blue;
                p[3] = 0xFF;
            }
        t += static_cast<std::uint64_t>(f.delay_cs);
        // This frame is shown from f.start_cs up to t.
        while (next < at_cs.size() && at_cs[next] < t) {
            // The empty picture keeps shown in step with at_cs, index by index.
            if (at_cs[next] >= f.start_cs)
                out.shown.push_back(canvas);
            else
                out.shown.push_back(RgbaImage(0, 0)); // asked for out of order
            ++next;
        }
        out.frames.push_back(f);
    }
    out.duration_cs = t;
    out.last = std::move(canvas);
    DGifCloseFile(gif, &error);
    return out;
}

} // namespace korvex::test
