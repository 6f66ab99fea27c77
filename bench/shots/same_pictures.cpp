// SPDX-License-Identifier: MIT
// Whether two folders of PNG files hold the same pictures: the same names,
// and each pair decodes to the same pixels. Prints the count; status 1 when
// any differ.
//   korvex_same_pictures DIR_A DIR_B
#include "image/png.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvex_same_pictures DIR_A DIR_B\n");
        return 2;
    }
    const auto a = names(argv[1]), b = names(argv[2]);
    if (a != b) {
        std::printf("the folders hold other files\n");
        return 1;
    }
    int differ = 0;
    for (const std::string& n : a) {
        const auto pa = korvex::read_png(fs::path(argv[1]) / n);
        const auto pb = korvex::read_png(fs::path(argv[2]) / n);
        if (!pa || !pb || pa->width != pb->width || pa->height != pb->height ||
            pa->pixels != pb->pixels) {
            std::printf("%s differs\n", n.c_str());
            ++differ;
        }
    }
    std::printf("%zu pictures compared, %d differ\n", a.size(), differ);
    return differ ? 1 : 0;
}
