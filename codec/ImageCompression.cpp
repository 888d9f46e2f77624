// The codec drivers of cImageCompression: Compress (budget, transform, layout, header, coding
// loop) and Decompress (header, layout, decoding loop, inverse transform).
#include "codec/ImageCompression.h"

#include "image/NewArray.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr const char* kNoMemory = "There is not enough memory to ";

} // namespace

void cImageCompression::FreeSymbols() {
    Symbols.reset();
    SymbolRoom = 0;
}

bool cImageCompression::LayOut() {
    return Params.Partition > 0
               ? LayoutBlockGrid(Params.Partition, Params.ChromaShift)
               : LayoutDyadic(TransformLevels + Params.Partition, Params.ChromaShift);
}

bool cImageCompression::SymbolBuffer() {
    // Zeroed, so that every symbol a decoder takes is one it wrote or 0, whatever the stream.
    const int64_t needed = int64_t(SymbolCapacity) + 1;
    if (needed > SymbolRoom || !Symbols) {
        Symbols = NewArray<uint8_t>(needed);
        SymbolRoom = Symbols ? needed : 0;
        if (!Symbols) return false;
    }
    std::fill_n(Symbols.get(), needed, uint8_t(0));
    return true;
}

void cImageCompression::RefuseCompress(std::string reason) {
    CompressError = std::move(reason);
    Allocate(0);
    FreeSymbols();
}

void cImageCompression::WriteHeader() {
    PutBits(static_cast<uint32_t>(Capacity) & 0xFFFFu, 16);
    PutBits(static_cast<uint32_t>(Width), 16);
    PutBits(static_cast<uint32_t>(Height), 16);
    PutBit(Params.Color);
    PutBits(static_cast<uint32_t>(Params.ChromaShift), 3);
    PutBits(static_cast<uint32_t>(Params.Levels), 4);
    PutBits(static_cast<uint32_t>(Params.SigLimit), 4);
    PutBits(static_cast<uint32_t>(Params.Partition) & 0xFFu, 8);
}

void cImageCompression::CodingLoop(cImage& picture) {
    if (ThreadsFor(picture.PlaneSamples()) > 1 && CodingLoopSideBySide(picture)) return;
    const bool color = Params.Color == 1;
    for (int32_t pass = 0; pass < LayoutLevels + 8; ++pass) {
        for (int32_t j = 0; j < BandCount; ++j) {
            // Tested only at the start of a band: the chroma visits of the band in which the
            // stream filled still run, and write nothing.
            if (Full) return;
            EncodeBand(*this, picture.Plane0.get(), BandsY.get()[j], Symbols.get());
            if (!color) continue;
            EncodeBand(*this, picture.Plane1.get(), BandsU.get()[j], Symbols.get());
            EncodeBand(*this, picture.Plane2.get(), BandsV.get()[j], Symbols.get());
        }
    }
}

bool cImageCompression::TransformPlanes(cImage& picture, bool forward) {
    const int32_t levels = TransformLevels;
    if (ThreadsFor(picture.PlaneSamples()) < 2 || picture.Format != FORMAT_YUV ||
        picture.PlaneCount() != 3)
        return forward ? CodecFilter.ForwardImage(picture, levels)
                       : CodecFilter.InverseImage(picture, levels);
    const auto plane = [&](cWavelet& filter, int p) {
        int16_t* samples = picture.PlanePointer(p);
        const int32_t width = p == 0 ? picture.Width : picture.HalfWidth;
        return forward ? filter.ForwardPlane(samples, width, picture.Height, levels)
                       : filter.InversePlane(samples, width, picture.Height, levels);
    };
    bool luma = false, chroma = false;
    try {
        std::jthread beside([&] { chroma = plane(ChromaFilter, 1) && plane(ChromaFilter, 2); });
        luma = plane(CodecFilter, 0);
    } catch (const std::system_error&) {
        // No thread: nothing was transformed yet.
        return forward ? CodecFilter.ForwardImage(picture, levels)
                       : CodecFilter.InverseImage(picture, levels);
    }
    return luma && chroma;
}

bool cImageCompression::CodingLoopSideBySide(cImage& picture) {
    if (Params.Color != 1) return false;
    const int64_t visits = int64_t(LayoutLevels + 8) * BandCount;
    // A bit lands in the stream no earlier than in its own record, so bits past the stream's
    // room never reach it: each record is as large as the stream, and coding into it stops once
    // it holds that many bits.
    const int64_t room = (int64_t(Capacity) - 1) * 32;
    const int64_t words = int64_t(Capacity) + 1;
    if (words > INT32_MAX) return false;
    LumaBits.Allocate(static_cast<int32_t>(words));
    ChromaBits.Allocate(static_cast<int32_t>(words));
    const int64_t symbols = int64_t(SymbolCapacity) + 1;
    if (symbols > ChromaSymbolRoom || !ChromaSymbols) {
        ChromaSymbols = NewArray<uint8_t>(symbols);
        ChromaSymbolRoom = ChromaSymbols ? symbols : 0;
    }
    if (2 * visits > VisitRoom || !VisitEnds) {
        VisitEnds = NewArray<int64_t>(2 * visits);
        VisitRoom = VisitEnds ? 2 * visits : 0;
    }
    if (!LumaBits.Words || !ChromaBits.Words || !ChromaSymbols || !VisitEnds) return false;
    int64_t* lumaEnds = VisitEnds.get();
    int64_t* chromaEnds = lumaEnds + visits;
    std::fill_n(lumaEnds, 2 * visits, int64_t(-1));

    // The visits each side has coded, published after their ends. Once both sides have coded
    // a visit and their bits up to its end fill the stream, no later visit reaches it: neither
    // side codes on past that, so the records hold little more than the stream.
    std::atomic<int64_t> lumaDone{0}, chromaDone{0};
    const auto code = [&](bool luma) {
        cBitRecord& out = luma ? LumaBits : ChromaBits;
        int64_t* ends = luma ? lumaEnds : chromaEnds;
        const int64_t* others = luma ? chromaEnds : lumaEnds;
        std::atomic<int64_t>& done = luma ? lumaDone : chromaDone;
        const std::atomic<int64_t>& othersDone = luma ? chromaDone : lumaDone;
        for (int64_t visit = 0; visit < visits && out.BitsWritten() <= room; ++visit) {
            if (visit > 0 && othersDone.load(std::memory_order_acquire) >= visit &&
                ends[visit - 1] + others[visit - 1] >= room)
                break;
            const auto j = static_cast<int32_t>(visit % BandCount);
            if (luma) {
                EncodeBand(out, picture.Plane0.get(), BandsY.get()[j], Symbols.get());
            } else {
                EncodeBand(out, picture.Plane1.get(), BandsU.get()[j], ChromaSymbols.get());
                EncodeBand(out, picture.Plane2.get(), BandsV.get()[j], ChromaSymbols.get());
            }
            ends[visit] = out.BitsWritten();
            done.store(visit + 1, std::memory_order_release);
        }
    };
    try {
        std::jthread chroma(code, false);
        code(true);
    } catch (const std::system_error&) {
        // No thread: nothing was coded yet.
        return false;
    }
    LumaBits.Finish();
    ChromaBits.Finish();
    // The visits in the stream's order, until it is full.
    int64_t lumaAt = 0, chromaAt = 0;
    for (int64_t visit = 0;
         visit < visits && HasRoom() && lumaEnds[visit] >= 0 && chromaEnds[visit] >= 0; ++visit) {
        AppendBits(LumaBits, lumaAt, lumaEnds[visit] - lumaAt);
        lumaAt = lumaEnds[visit];
        AppendBits(ChromaBits, chromaAt, chromaEnds[visit] - chromaAt);
        chromaAt = chromaEnds[visit];
    }
    return true;
}

void cImageCompression::Compress(cImage& picture) {
    std::string fault = CheckCompressInput(Params, picture.Width, picture.Height);
    if (fault.empty() && picture.PlaneCount() == 0) fault = "The picture holds no samples.";
    if (!fault.empty()) return RefuseCompress(std::move(fault));

    // Everything the coding needs is allocated before the picture is touched, so that a
    // refusal leaves it as it was.
    Width = picture.Width;
    HalfWidth = HalfOf(Width);
    Height = picture.Height;
    TransformLevels = Params.Levels;
    const auto budget = static_cast<int32_t>(BudgetWords(Params, Width, Height));
    // Allocate rather than Resize: a stream that was never given a buffer gets one too.
    Allocate(budget);
    if (!Words)
        return RefuseCompress(std::string(kNoMemory) + "hold a stream of " +
                              std::to_string(budget) + " words.");
    if (!LayoutAndSymbols()) return RefuseCompress(std::string(kNoMemory) + "lay out the bands.");
    picture.ConvertToYUV();
    if (picture.Format != FORMAT_YUV)
        return RefuseCompress(std::string(kNoMemory) + "convert the picture to YUV.");
    CompressError.clear();

    picture.ShiftDown(1);
    // Coefficients left untransformed would decode as another picture than the one coded.
    if (!TransformPlanes(picture, true))
        return RefuseCompress(std::string(kNoMemory) + "transform the picture.");
    Reset();
    WriteHeader();
    CodingLoop(picture);
    Finish();
}

void cImageCompression::DecodingLoop(cImage& picture) {
    const bool color = Params.Color == 1;
    for (int32_t pass = 0; pass < LayoutLevels + 8; ++pass) {
        for (int32_t j = 0; j < BandCount; ++j) {
            DecodeBand(picture.Plane0.get(), BandsY.get()[j], Symbols.get());
            if (!color) continue;
            DecodeBand(picture.Plane1.get(), BandsU.get()[j], Symbols.get());
            DecodeBand(picture.Plane2.get(), BandsV.get()[j], Symbols.get());
        }
    }
}

void cImageCompression::ReadHeader() {
    RewindRead();
    GetBits(16); // the budget, which decoding does not need
    Width = GetBits(16);
    HalfWidth = HalfOf(Width);
    Height = GetBits(16);
    Params.Color = static_cast<uint8_t>(GetBits(1));
    Params.ChromaShift = GetBits(3);
    Params.Levels = GetBits(4);
    Params.SigLimit = GetBits(4);
    Params.Partition = GetSignedBits(8);
    TransformLevels = Params.Levels;
    DecompressError = CheckStreamHeader(Params, Width, Height, MaxPixels);
}

int64_t cImageCompression::UsableWords() const {
    // A visit of a band of n coefficients reads at most n refinement bits, the flag, k and
    // 17 bits a symbol (1, r in up to 15 bits, the sign); a band is visited with a threshold
    // of 1 to 64 at most 7 times.
    int64_t bands;
    if (Params.Partition > 0) {
        const int64_t side = BlockGridOf(Width, HalfWidth, Height, Params.Partition).Side;
        bands = side * side;
    } else {
        bands = 3 * int64_t(Params.Levels + Params.Partition) + 1;
    }
    const int64_t planes = Params.Color == 1 ? 3 : 1;
    const int64_t samples =
        int64_t(Width) * Height + (Params.Color == 1 ? 2 * int64_t(HalfWidth) * Height : 0);
    const int64_t bits = 68 + 7 * (18 * samples + 6 * planes * bands);
    // Word 0, the words the bits fill, and one for a field that straddles the last of them.
    return 1 + (bits + 31) / 32 + 1;
}

bool cImageCompression::LoadStreamFile(const char* name) {
    DecompressError.clear();
    FileWords = 0;
    ExpectedWords = 0;
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    FileWords = FileWordCount(file);
    bool read = FileWords >= 0 &&
                LoadFileWords(file, static_cast<int32_t>(std::min(FileWords, kMinBudgetWords)));
    if (read && FileWords >= kMinBudgetWords) {
        ReadHeader();
        if (DecompressError.empty()) {
            // Word 0 is the budget when the stream filled (its low 16 bits are then the
            // header's budget field), otherwise the count of the words after it.
            RewindRead();
            const auto budget = static_cast<uint32_t>(GetBits(16));
            const uint32_t word0 = Words.get()[0];
            ExpectedWords = int64_t(word0) + ((word0 & 0xFFFFu) == budget ? 0 : 1);
            const int64_t words = std::min({FileWords, UsableWords(), int64_t(INT32_MAX)});
            read = LoadFileWords(file, static_cast<int32_t>(words));
        } else {
            read = false;
        }
    }
    // Keep the cause of a failed read; closing must not overwrite it.
    const int readError = errno;
    std::fclose(file);
    if (!read) Allocate(0);
    errno = readError;
    return read;
}

void cImageCompression::Decompress(cImage& picture) {
    ReadHeader();
    if (DecompressError.empty()) {
        picture.AllocateYUV(Width, Height);
        if (picture.PlaneCount() == 0 || !LayoutAndSymbols())
            DecompressError = std::string(kNoMemory) + "decode a " + std::to_string(Width) + " x " +
                              std::to_string(Height) + " picture.";
    }
    if (!DecompressError.empty()) {
        picture = cImage();
        FreeSymbols();
        return;
    }

    picture.Clear();
    // Runs to its end: past the end of the stream every read yields 0, and a run-length group
    // cut short is completed with 0 bits.
    DecodingLoop(picture);
    if (!TransformPlanes(picture, false)) {
        DecompressError = std::string(kNoMemory) + "transform the decoded picture back.";
        picture = cImage();
        FreeSymbols();
        return;
    }
    picture.ShiftUp(1);
}
