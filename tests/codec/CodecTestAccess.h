// cCodecTestAccess: the codec tests' one way to the internals of cBitStream and
// cImageCompression, both of which name it a friend: the stream's cursors and bit I/O, the
// band layout and the bit-plane groups.
#pragma once

#include "codec/BandLayout.h"
#include "codec/BitStream.h"
#include "codec/ImageCompression.h"

#include <cstdint>

struct cCodecTestAccess {
    // The write side of the stream; writable so that a test can place it.
    static int32_t& WritePos(cBitStream& s) { return s.Out.Pos; }
    static int32_t& WriteBit(cBitStream& s) { return s.Out.Bit; }
    static uint32_t Accumulator(const cBitStream& s) { return s.Out.Accumulator; }
    static int32_t Full(const cBitStream& s) { return s.Out.Full; }
    // The read cursor in bits from bit 31 of word 0; writable so that a test can place it.
    static int64_t& ReadAt(cBitStream& s) { return s.ReadAt; }
    // The word being read and the bits of it already read.
    static int32_t ReadPos(const cBitStream& s) { return static_cast<int32_t>(s.ReadAt / 32); }
    static int32_t ReadBit(const cBitStream& s) { return static_cast<int32_t>(s.ReadAt % 32); }
    static int32_t OwnsBuffer(const cBitStream& s) { return s.OwnsBuffer; }

    // The stream's bit I/O.
    static void Resize(cBitStream& s, int32_t capacity) { s.Resize(capacity); }
    static void RewindRead(cBitStream& s) { s.RewindRead(); }
    static void PutBit(cBitStream& s, int32_t bit) { s.PutBit(bit); }
    static void PutBits(cBitStream& s, uint32_t value, int32_t count) { s.PutBits(value, count); }
    static int32_t GetBits(cBitStream& s, int32_t count) { return s.GetBits(count); }
    static int32_t GetSignedBits(cBitStream& s, int32_t count) { return s.GetSignedBits(count); }
    static bool ReadExhausted(const cBitStream& s) {
        return !s.Words || s.ReadAt >= int64_t(s.Capacity) * 32;
    }
    static void Finish(cBitStream& s) { s.Finish(); }

    // The band layout of a codec object whose Width, HalfWidth and Height a test has set.
    static int32_t& HalfWidth(cImageCompression& c) { return c.HalfWidth; }
    static bool LayoutDyadic(cImageCompression& c, int32_t levels, int32_t chromaShift) {
        return c.LayoutDyadic(levels, chromaShift);
    }
    static bool LayoutBlockGrid(cImageCompression& c, int32_t partition, int32_t chromaShift) {
        return c.LayoutBlockGrid(partition, chromaShift);
    }
    // The layout of c.Params, with each band's first group and the groups of each plane.
    static bool LayOut(cImageCompression& c) { return c.LayOut(); }
    static int32_t BandCount(const cImageCompression& c) { return c.BandCount; }
    static int32_t LayoutLevels(const cImageCompression& c) { return c.LayoutLevels; }
    static const BandDesc* BandsY(const cImageCompression& c) { return c.BandsY.get(); }
    static const BandDesc* BandsU(const cImageCompression& c) { return c.BandsU.get(); }
    static const BandDesc* BandsV(const cImageCompression& c) { return c.BandsV.get(); }
    static int64_t LumaGroups(const cImageCompression& c) { return c.LumaGroups; }
    static int64_t ChromaGroups(const cImageCompression& c) { return c.ChromaGroups; }

    // The bit-plane groups of plane 0 (Y), 1 (U) or 2 (V); a refused call leaves them
    // unallocated.
    static const BitPlaneGroup* Groups(const cImageCompression& c, int32_t plane) {
        return c.Groups[plane].get();
    }
};
