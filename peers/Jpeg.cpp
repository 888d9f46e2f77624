// cJpeg: JPEG through the TurboJPEG API.
#include "peers/Jpeg.h"

#include <turbojpeg.h>

void cJpeg::HandleCloser::operator()(void* handle) const {
    // Frees a compressor or decompressor handle when the unique_ptr holding it lets it go.
    tjDestroy(handle);
}

// Either handle may come back null. Encode and Decode each test theirs before use and put the
// reason in Error.
cJpeg::cJpeg() : Compressor(tjInitCompress()), Decompressor(tjInitDecompress()) {}

bool cJpeg::Encode(const RgbPicture& picture, int quality) {
    // Reset first, so that Stream is empty on any failure below.
    StreamSize = 0;
    if (!Compressor) {
        Error = "TurboJPEG could not make a compressor.";
        return false;
    }
    const unsigned long worst = tjBufSize(picture.Width, picture.Height, TJSAMP_422);
    // tjBufSize signals an error by returning unsigned long -1.
    if (worst == static_cast<unsigned long>(-1)) {
        Error = tjGetErrorStr2(nullptr);
        return false;
    }
    // The buffer only grows, so a run over pictures of one size allocates once. With
    // TJFLAG_NOREALLOC, TurboJPEG writes into it and sets size to the bytes it used.
    if (Buffer.size() < worst) Buffer.resize(worst);
    unsigned char* out = Buffer.data();
    unsigned long size = Buffer.size();
    // A pitch of 0 lets TurboJPEG take Width times 3 bytes a row, which matches the packed rows of
    // RgbPicture.
    if (tjCompress2(Compressor.get(), picture.Pixels.data(), picture.Width, 0, picture.Height,
                    TJPF_RGB, &out, &size, TJSAMP_422, quality, TJFLAG_NOREALLOC) != 0) {
        Error = tjGetErrorStr2(Compressor.get());
        return false;
    }
    StreamSize = size;
    return true;
}

bool cJpeg::Decode(std::span<const uint8_t> stream, RgbPicture& picture) {
    if (!Decompressor) {
        Error = "TurboJPEG could not make a decompressor.";
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(Decompressor.get(), stream.data(), stream.size(), &width, &height,
                            &subsampling, &colourspace) != 0) {
        Error = tjGetErrorStr2(Decompressor.get());
        return false;
    }
    // The header gives the size, so the picture is sized before tjDecompress2 writes width times 3
    // bytes a row into it.
    picture.Resize(width, height);
    if (tjDecompress2(Decompressor.get(), stream.data(), stream.size(), picture.Pixels.data(),
                      width, 0, height, TJPF_RGB, 0) != 0) {
        Error = tjGetErrorStr2(Decompressor.get());
        return false;
    }
    return true;
}

JpegQuality FitJpegQuality(cJpeg& jpeg, const RgbPicture& picture, size_t targetBytes) {
    JpegQuality best;
    JpegQuality smallest;
    // Qualities are tried upward, so among equal fitting sizes the higher quality wins through >=,
    // while smallest keeps the first through strict <. With a target of 5000, q40 at 4900, q41 at
    // 5100 and q42 at 4950, the answer is q42.
    for (int quality = 1; quality <= 100; ++quality) {
        if (!jpeg.Encode(picture, quality)) return {};
        const size_t bytes = jpeg.Stream().size();
        if (smallest.Quality == 0 || bytes < smallest.Bytes) smallest = {quality, bytes};
        if (bytes <= targetBytes && (best.Quality == 0 || bytes >= best.Bytes))
            best = {quality, bytes};
    }
    return best.Quality != 0 ? best : smallest;
}
