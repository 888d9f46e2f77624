// ssim_probe A.pgm B.pgm: the structural similarity of two 8-bit grey pictures (binary PGM,
// P5, maxval 255) as cSsim and cMsSsim give it, for ssim_oracle.py to hold against SciPy and
// scikit-image. Prints one JSON object: "ssim", "cs" (the mean contrast-structure),
// "msssim" and "factors" (mcs_1 .. mcs_4 and mssim_5), null where there is no value.
#include "image/Ssim.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Grey {
    int32_t Width = 0, Height = 0;
    std::vector<float> Samples;
};

std::optional<Grey> ReadPgm(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P5" || maxval != 255 ||
        width <= 0 || height <= 0)
        return std::nullopt;
    in.get();
    std::vector<char> bytes(size_t(width) * size_t(height));
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return std::nullopt;
    Grey grey{width, height, std::vector<float>(bytes.size())};
    for (size_t i = 0; i < bytes.size(); ++i)
        grey.Samples[i] = float(uint8_t(bytes[i]));
    return grey;
}

std::string Number(const std::optional<double>& value) {
    if (!value) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ssim_probe A.pgm B.pgm\n");
        return 2;
    }
    const std::optional<Grey> a = ReadPgm(argv[1]), b = ReadPgm(argv[2]);
    if (!a || !b || a->Width != b->Width || a->Height != b->Height) {
        std::fprintf(stderr, "ssim_probe: two 8-bit PGM pictures of one size wanted\n");
        return 2;
    }
    cSsim ssim(a->Width, a->Height);
    cMsSsim msSsim(a->Width, a->Height);
    for (int32_t y = 0; y < a->Height; ++y) {
        const size_t at = size_t(y) * size_t(a->Width);
        ssim.AddRow(a->Samples.data() + at, b->Samples.data() + at);
        msSsim.AddRow(a->Samples.data() + at, b->Samples.data() + at);
    }
    std::string factors = "null";
    if (const auto f = msSsim.Factors()) {
        factors = "[";
        for (size_t j = 0; j < f->size(); ++j)
            factors += (j ? ", " : "") + Number((*f)[j]);
        factors += "]";
    }
    std::printf("{\"ssim\": %s, \"cs\": %s, \"msssim\": %s, \"factors\": %s}\n",
                Number(ssim.Mean()).c_str(), Number(ssim.MeanContrastStructure()).c_str(),
                Number(msSsim.Value()).c_str(), factors.c_str());
    return 0;
}
