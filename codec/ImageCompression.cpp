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

void cImageCompression::FreeGroups(int32_t plane) {
    Groups[plane].reset();
    Tops[plane].reset();
    GroupRoom[plane] = 0;
}

void cImageCompression::FreeGroups() {
    for (int32_t p = 0; p < 3; ++p)
        FreeGroups(p);
}

bool cImageCompression::LayOut() {
    const bool laid = Params.Partition > 0
                          ? LayoutBlockGrid(Params.Partition, Params.ChromaShift)
                          : LayoutDyadic(Params.Levels + Params.Partition, Params.ChromaShift);
    if (!laid) return false;
    // Each band's groups follow those of the band before it; U and V have one layout.
    LumaGroups = 0;
    ChromaGroups = 0;
    for (int32_t j = 0; j < BandCount; ++j) {
        BandDesc &y = BandsY.get()[j], &u = BandsU.get()[j], &v = BandsV.get()[j];
        y.FirstGroup = LumaGroups;
        LumaGroups += ::GroupsOf(y.Rect.Area());
        u.FirstGroup = v.FirstGroup = ChromaGroups;
        ChromaGroups += ::GroupsOf(u.Rect.Area());
    }
    Visits = {LayoutLevels + 8, BandCount, Params.Color == 1 ? 3 : 1};
    return true;
}

bool cImageCompression::GroupBuffer(int32_t plane, bool zeroed) {
    const int64_t needed = std::max<int64_t>(plane == 0 ? LumaGroups : ChromaGroups, 1);
    if (needed > GroupRoom[plane] || !Groups[plane]) {
        FreeGroups(plane);
        Groups[plane] = NewArray<BitPlaneGroup>(needed);
        Tops[plane] = NewArray<uint8_t>(needed);
        GroupRoom[plane] = Groups[plane] && Tops[plane] ? needed : 0;
        if (GroupRoom[plane] == 0) {
            FreeGroups();
            return false;
        }
    }
    if (zeroed) {
        std::fill_n(Groups[plane].get(), needed, BitPlaneGroup{});
        std::fill_n(Tops[plane].get(), needed, uint8_t(0));
    }
    return true;
}

bool cImageCompression::GroupBuffers(bool zeroed) {
    for (int32_t p = 0; p < Visits.Planes; ++p)
        if (!GroupBuffer(p, zeroed)) return false;
    // A grey stream has no chroma groups.
    for (int32_t p = Visits.Planes; p < 3; ++p)
        FreeGroups(p);
    return true;
}

void cImageCompression::RefuseCompress(std::string reason) {
    CompressError = std::move(reason);
    Allocate(0);
    FreeGroups();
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

void cImageCompression::CodingLoop() {
    if (Visits.Planes == 3 && ThreadsFor(int64_t(Width) * Height) > 1 && CodingLoopSideBySide())
        return;
    for (int64_t index = 0; index < Visits.Count(); ++index) {
        const Visit visit = Visits.At(index);
        // Tested only at the start of a band: the chroma visits of the band in which the
        // stream filled still run, and write nothing.
        if (visit.Plane == 0 && Full()) return;
        EncodeVisit(Words.get(), Capacity, WriteCursor(), visit);
    }
}

bool cImageCompression::TransformPlanes(cImage& picture, bool forward) {
    const int32_t levels = Params.Levels;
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

bool cImageCompression::CodingLoopSideBySide() {
    const int64_t visits = int64_t(Visits.Passes) * Visits.Bands;
    // A bit lands in the stream no earlier than in its own record, so bits past the stream's
    // room never reach it: each record is as large as the stream, and coding into it stops once
    // it holds that many bits.
    const int64_t room = (int64_t(Capacity) - 1) * 32;
    const int64_t words = int64_t(Capacity) + 1;
    if (words > INT32_MAX) return false;
    LumaBits.Allocate(static_cast<int32_t>(words));
    ChromaBits.Allocate(static_cast<int32_t>(words));
    if (2 * visits > VisitRoom || !VisitEnds) {
        VisitEnds = NewArray<int64_t>(2 * visits);
        VisitRoom = VisitEnds ? 2 * visits : 0;
    }
    if (!LumaBits.Words || !ChromaBits.Words || !VisitEnds) return false;
    int64_t* lumaEnds = VisitEnds.get();
    int64_t* chromaEnds = lumaEnds + visits;
    std::fill_n(lumaEnds, 2 * visits, int64_t(-1));

    // The steps (a band's luma visit, or its two chroma visits) each side has coded, published
    // after their ends. Once both sides have coded a step and their bits up to its end fill
    // the stream, no later step reaches it: neither side codes on past that, so the records
    // hold little more than the stream.
    std::atomic<int64_t> lumaDone{0}, chromaDone{0};
    const auto code = [&](bool luma) {
        cBitRecord& out = luma ? LumaBits : ChromaBits;
        int64_t* ends = luma ? lumaEnds : chromaEnds;
        const int64_t* others = luma ? chromaEnds : lumaEnds;
        std::atomic<int64_t>& done = luma ? lumaDone : chromaDone;
        const std::atomic<int64_t>& othersDone = luma ? chromaDone : lumaDone;
        for (int64_t step = 0; step < visits && out.BitsWritten() <= room; ++step) {
            if (step > 0 && othersDone.load(std::memory_order_acquire) >= step &&
                ends[step - 1] + others[step - 1] >= room)
                break;
            for (int32_t plane = luma ? 0 : 1; plane <= (luma ? 0 : 2); ++plane)
                EncodeVisit(out.Words.get(), out.Capacity, out.WriteCursor(),
                            Visits.At(step * 3 + plane));
            ends[step] = out.BitsWritten();
            done.store(step + 1, std::memory_order_release);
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
    // The steps in the stream's order, until it is full.
    int64_t lumaAt = 0, chromaAt = 0;
    for (int64_t step = 0;
         step < visits && HasRoom() && lumaEnds[step] >= 0 && chromaEnds[step] >= 0; ++step) {
        AppendBits(LumaBits, lumaAt, lumaEnds[step] - lumaAt);
        lumaAt = lumaEnds[step];
        AppendBits(ChromaBits, chromaAt, chromaEnds[step] - chromaAt);
        chromaAt = chromaEnds[step];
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
    const auto budget = static_cast<int32_t>(BudgetWords(Params, Width, Height));
    // Allocate rather than Resize: a stream that was never given a buffer gets one too.
    Allocate(budget);
    if (!Words)
        return RefuseCompress(std::string(kNoMemory) + "hold a stream of " +
                              std::to_string(budget) + " words.");
    if (!LayOut() || !GroupBuffer(0, false))
        return RefuseCompress(std::string(kNoMemory) + "lay out the bands.");
    picture.ConvertToYUV();
    if (picture.Format != FORMAT_YUV)
        return RefuseCompress(std::string(kNoMemory) + "convert the picture to YUV.");
    CompressError.clear();

    picture.ShiftDown(1);
    // Coefficients left untransformed would decode as another picture than the one coded.
    if (!TransformPlanes(picture, true))
        return RefuseCompress(std::string(kNoMemory) + "transform the picture.");
    // The planes into groups one by one; without KeepBuffers each plane's samples are let go
    // once it is in groups, so that the chroma groups take the room of the luma samples.
    std::unique_ptr<int16_t[]>* samples[] = {&picture.Plane0, &picture.Plane1, &picture.Plane2};
    for (int32_t p = 0; p < Visits.Planes; ++p) {
        if (!GroupBuffer(p, false)) {
            picture = cImage();
            return RefuseCompress(std::string(kNoMemory) + "lay out the bands.");
        }
        for (int32_t j = 0; j < BandCount; ++j) {
            const BandDesc& band = BandsOf(p)[j];
            Kernels->ToGroups(samples[p]->get(), band, GroupsOf(band, p), TopsOf(band, p));
        }
        if (!KeepBuffers) samples[p]->reset();
    }
    if (!KeepBuffers) picture = cImage();
    for (int32_t p = Visits.Planes; p < 3; ++p)
        FreeGroups(p);
    Reset();
    WriteHeader();
    CodingLoop();
    Finish();
    if (!KeepBuffers) FreeGroups();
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
    DecompressError = CheckStreamHeader(Params, Width, Height, MaxPixels);
}

int64_t cImageCompression::LargestStreamWords() const {
    // A visit at threshold a reads a refinement bit for each coefficient already significant;
    // when some are not, the flag, and when some of those become significant, k and their
    // symbols. The encoder chooses k from the visit's counts so that the symbols take no more
    // than a bit for each coefficient left insignificant, two for each made significant, and
    // one for the zeros of a last group cut short. A coefficient is thus made significant once
    // at most, and over the v visits of its band takes at most v + 1 bits: magnitudes of 7 bits
    // and a sign.
    int64_t bits = 68;
    for (int32_t p = 0; p < Visits.Planes; ++p)
        for (int32_t j = 0; j < BandCount; ++j) {
            const BandDesc& band = BandsOf(p)[j];
            int64_t visits = 0;
            for (int32_t pass = 0; pass < Visits.Passes; ++pass)
                visits += BitPlaneOf(band, pass) >= 0 ? 1 : 0;
            if (visits > 0 && band.Rect.Area() > 0)
                bits += band.Rect.Area() * (visits + 1) + visits * (1 + 4 + 1);
        }
    // Word 0, the words the bits fill, and the word at the write position that Finish stores.
    return 1 + bits / 32 + 1;
}

bool cImageCompression::ReadUsedWords(std::FILE* file, int32_t limit) {
    // The passes decoded from the counts alone, on the words read so far: a visit that runs
    // into their end is undone, a quarter more words are read (256 KiB at least), and it is
    // decoded again. So no more than a quarter of the words are read in vain, and a visit is
    // decoded again no more often than the words it spans grow by a quarter.
    constexpr int32_t kLeastRead = 1 << 16;
    int32_t held = Capacity;
    for (int64_t index = 0; index < Visits.Count(); ++index) {
        const Visit visit = Visits.At(index);
        const VisitMark mark = MarkOf(visit);
        while (DecodeVisit(visit, held) && held < limit) {
            UndoVisit(visit, mark);
            held = static_cast<int32_t>(
                std::min<int64_t>(limit, int64_t(held) + std::max(held / 4, kLeastRead)));
            if (!ReadOnFileWords(file, held)) return false;
        }
        if (ReadCursor() >= int64_t(held) * 32) break;
    }
    // The stream ends with the word in which its passes end, as Finish stores it: an encoder
    // that did not fill its budget wrote no further.
    const int64_t end = std::min(ReadCursor(), int64_t(held) * 32);
    KeepWords(static_cast<int32_t>(std::min<int64_t>(held, end / 32 + 1)));
    return true;
}

bool cImageCompression::LoadStreamFile(const char* name) {
    DecompressError.clear();
    FileWords = 0;
    ExpectedWords = 0;
    CountedWords = 0;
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
            // A stream that did not fill a budget larger than it by a multiple of 65536 words
            // looks filled but holds one word more: a file of that many words is taken whole.
            CountedWords = FileWords == int64_t(word0) + 1 ? FileWords : ExpectedWords;
            // The layout tells how long the largest stream of the header's picture is.
            read = StartDecoding(false);
            if (read) {
                // No more words than the file holds, word 0 counts and that largest stream
                // has; the header's words are always read.
                const auto limit = static_cast<int32_t>(std::max(
                    kMinBudgetWords,
                    std::min({FileWords, CountedWords, LargestStreamWords(), kMaxBudgetWords})));
                read = LoadFileWords(file, static_cast<int32_t>(kMinBudgetWords), limit) &&
                       StartDecoding(false) && ReadUsedWords(file, limit);
            }
        } else {
            read = false;
        }
    }
    // Decoding lays the bands out again: the layout that served the reading is not held
    // beside the next one.
    BandsY.reset();
    BandsU.reset();
    BandsV.reset();
    BandCount = 0;
    Visits = VisitSchedule();
    // Keep the cause of a failed read; closing must not overwrite it.
    const int readError = errno;
    std::fclose(file);
    if (!read) Allocate(0);
    errno = readError;
    return read;
}

std::string cImageCompression::NoMemoryToDecode() const {
    return std::string(kNoMemory) + "decode a " + std::to_string(Width) + " x " +
           std::to_string(Height) + " picture.";
}

bool cImageCompression::StartDecoding(bool coefficients) {
    ReadHeader();
    if (!DecompressError.empty()) return false;
    if (!coefficients) FreeGroups();
    if (!LayOut() || (coefficients && !GroupBuffers(true))) {
        DecompressError = NoMemoryToDecode();
        return false;
    }
    return true;
}

bool cImageCompression::DecodedPicture(cImage& picture) {
    // A picture of this size from an earlier call is filled again rather than reallocated.
    if (picture.Format != FORMAT_YUV || picture.Owned == 0 || picture.Width != Width ||
        picture.Height != Height)
        picture.AllocateYUV(Width, Height);
    if (picture.PlaneCount() == 0) {
        picture = cImage();
        return false;
    }
    for (int32_t p = 0; p < 3; ++p)
        PlaneFromGroups(p, picture.PlanePointer(p));
    return InverseAndDouble(picture);
}

bool cImageCompression::Tiles(int32_t plane) const {
    if (plane >= Visits.Planes) return false;
    // The bands never overlap: they tile the plane when their areas add up to it.
    int64_t covered = 0;
    for (int32_t j = 0; j < BandCount; ++j)
        covered += BandsOf(plane)[j].Rect.Area();
    return covered == int64_t(plane == 0 ? Width : HalfWidth) * Height;
}

bool cImageCompression::ReleasedPicture(cImage& picture) {
    picture = cImage();
    std::unique_ptr<int16_t[]> planes[3];
    for (int32_t p = 0; p < 3; ++p) {
        const int64_t samples = int64_t(p == 0 ? Width : HalfWidth) * Height;
        planes[p] = NewArray<int16_t>(samples);
        if (!planes[p]) return false;
        PlaneFromGroups(p, planes[p].get());
        FreeGroups(p);
    }
    picture.TakeYUV(Width, Height, planes);
    return InverseAndDouble(picture);
}

void cImageCompression::PlaneFromGroups(int32_t plane, int16_t* samples) const {
    if (!Tiles(plane))
        std::fill_n(samples, int64_t(plane == 0 ? Width : HalfWidth) * Height, int16_t(0));
    for (int32_t j = 0; plane < Visits.Planes && j < BandCount; ++j) {
        const BandDesc& band = BandsOf(plane)[j];
        Kernels->FromGroups(GroupsOf(band, plane), band, samples);
    }
}

void cImageCompression::DecodedBand(int32_t plane, int32_t band, int16_t* values) const {
    BandDesc alone = BandsOf(plane)[band];
    const BitPlaneGroup* groups = GroupsOf(alone, plane);
    if (plane >= Visits.Planes || !groups) {
        std::fill_n(values, alone.Rect.Area(), int16_t(0));
        return;
    }
    // The band as a plane of its own: its rows one after the other.
    alone.Rect.X = 0;
    alone.Rect.Y = 0;
    alone.Stride = alone.Rect.Width;
    Kernels->FromGroups(groups, alone, values);
}

bool cImageCompression::InverseAndDouble(cImage& picture) {
    if (!TransformPlanes(picture, false)) {
        picture = cImage();
        return false;
    }
    picture.ShiftUp(1);
    return true;
}

void cImageCompression::Decompress(cImage& picture) {
    if (!StartDecoding(true)) {
        picture = cImage();
        return;
    }
    // Past the end of the stream every read yields 0, so once a visit reaches it no later
    // visit changes anything.
    for (int64_t index = 0; index < Visits.Count(); ++index)
        if (DecodeVisit(Visits.At(index), Capacity)) break;
    if (!(KeepBuffers ? DecodedPicture(picture) : ReleasedPicture(picture))) {
        DecompressError = NoMemoryToDecode();
        FreeGroups();
    }
}
