// The visits of cImageCompression: each band of each plane visited once a pass, coded and
// decoded by the pass kernels on the band's bit planes.
#include "codec/ImageCompression.h"

#include <algorithm>

int32_t BitPlaneOf(const BandDesc& band, int32_t pass) {
    if (pass >= 31) return -1;
    const int32_t a = band.Threshold >> pass;
    return a >= 1 && a <= 64 ? FloorLog2(a) : -1;
}

BandDesc* cImageCompression::BandsOf(int32_t plane) const {
    return plane == 0 ? BandsY.get() : plane == 1 ? BandsU.get() : BandsV.get();
}

const BandDesc& cImageCompression::BandOf(const Visit& visit) const {
    return BandsOf(visit.Plane)[visit.Band];
}

BitPlaneGroup* cImageCompression::GroupsOf(const BandDesc& band, int32_t plane) const {
    return Groups[plane] ? Groups[plane].get() + band.FirstGroup : nullptr;
}

uint8_t* cImageCompression::TopsOf(const BandDesc& band, int32_t plane) const {
    return Tops[plane] ? Tops[plane].get() + band.FirstGroup : nullptr;
}

void cImageCompression::EncodeVisit(uint32_t* words, int32_t capacity, WriteState& out,
                                    const Visit& visit) {
    const BandDesc& band = BandOf(visit);
    const int32_t k = BitPlaneOf(band, visit.Pass);
    if (k < 0) return;
    Kernels->EncodeVisit(words, capacity, out, GroupsOf(band, visit.Plane),
                         TopsOf(band, visit.Plane), band.Rect.Area(), k);
}

cImageCompression::VisitMark cImageCompression::MarkOf(const Visit& visit) const {
    return {ReadCursor(), BandOf(visit).Insignificant};
}

bool cImageCompression::DecodeVisit(const Visit& visit, int32_t words, VisitRecord* record) {
    BandDesc& band = BandsOf(visit.Plane)[visit.Band];
    const int64_t end = int64_t(std::min(words, Capacity)) * 32;
    const int32_t k = BitPlaneOf(band, visit.Pass);
    if (k < 0) {
        if (record) {
            *record = VisitRecord{};
            record->StartBit = std::min(ReadCursor(), end);
            record->SignificantBefore = band.Rect.Area() - band.Insignificant;
            record->InsignificantBefore = band.Insignificant;
        }
    } else {
        band.Insignificant -= static_cast<int32_t>(Kernels->DecodeVisit(
            Words.get(), Words ? end : 0, ReadCursor(), GroupsOf(band, visit.Plane),
            TopsOf(band, visit.Plane), band.Rect.Area(), band.Insignificant, k, record));
    }
    return !Words || ReadCursor() >= end;
}

void cImageCompression::UndoVisit(const Visit& visit, const VisitMark& mark) {
    BandDesc& band = BandsOf(visit.Plane)[visit.Band];
    ReadCursor() = mark.ReadAt;
    band.Insignificant = mark.Insignificant;
    const int32_t k = BitPlaneOf(band, visit.Pass);
    BitPlaneGroup* groups = GroupsOf(band, visit.Plane);
    uint8_t* tops = TopsOf(band, visit.Plane);
    if (k < 0 || !groups) return;
    // Bit plane k holds only what this visit read, and the signs it set are those of the
    // coefficients it made significant; a group whose top it raised goes back to none.
    for (int64_t g = 0; g < ::GroupsOf(band.Rect.Area()); ++g) {
        uint64_t above = 0;
        for (int32_t p = k + 1; p < kBitPlanes; ++p)
            above |= groups[g].Plane[p];
        groups[g].Sign &= ~(groups[g].Plane[k] & ~above);
        groups[g].Plane[k] = 0;
        if (tops[g] == k + 1) tops[g] = 0;
    }
}
