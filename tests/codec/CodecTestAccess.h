// cCodecTestAccess: the codec tests' one way to the internals of cBitStream and
// cImageCompression, both of which name it a friend: the stream's cursors and bit I/O, the
// band layout, the symbol buffer, and the coding passes.
#pragma once

#include "codec/BandLayout.h"
#include "codec/BitStream.h"
#include "codec/ImageCompression.h"

#include <cstdint>

struct cCodecTestAccess {
    // The stream's state; the cursors are writable so that a test can place them.
    static int32_t& WritePos(cBitStream& s) { return s.WritePos; }
    static int32_t& WriteBit(cBitStream& s) { return s.WriteBit; }
    static int32_t& ReadPos(cBitStream& s) { return s.ReadPos; }
    static int32_t& ReadBit(cBitStream& s) { return s.ReadBit; }
    static uint32_t Accumulator(const cBitStream& s) { return s.Accumulator; }
    static int32_t OwnsBuffer(const cBitStream& s) { return s.OwnsBuffer; }
    static int32_t Full(const cBitStream& s) { return s.Full; }

    // The stream's bit I/O.
    static void Resize(cBitStream& s, int32_t capacity) { s.Resize(capacity); }
    static void RewindRead(cBitStream& s) { s.RewindRead(); }
    static void PutBit(cBitStream& s, int32_t bit) { s.PutBit(bit); }
    static void PutBits(cBitStream& s, uint32_t value, int32_t count) { s.PutBits(value, count); }
    static int32_t GetBits(cBitStream& s, int32_t count) { return s.GetBits(count); }
    static int32_t GetSignedBits(cBitStream& s, int32_t count) { return s.GetSignedBits(count); }
    static bool ReadExhausted(const cBitStream& s) { return s.ReadExhausted(); }
    static void Finish(cBitStream& s) { s.Finish(); }

    // The band layout of a codec object whose Width, HalfWidth and Height a test has set.
    static int32_t& HalfWidth(cImageCompression& c) { return c.HalfWidth; }
    static bool LayoutDyadic(cImageCompression& c, int32_t levels, int32_t chromaShift) {
        return c.LayoutDyadic(levels, chromaShift);
    }
    static bool LayoutBlockGrid(cImageCompression& c, int32_t partition, int32_t chromaShift) {
        return c.LayoutBlockGrid(partition, chromaShift);
    }
    static int32_t BandCount(const cImageCompression& c) { return c.BandCount; }
    static int32_t LayoutLevels(const cImageCompression& c) { return c.LayoutLevels; }
    static int32_t SymbolCapacity(const cImageCompression& c) { return c.SymbolCapacity; }
    static const BandDesc* BandsY(const cImageCompression& c) { return c.BandsY.get(); }
    static const BandDesc* BandsU(const cImageCompression& c) { return c.BandsU.get(); }
    static const BandDesc* BandsV(const cImageCompression& c) { return c.BandsV.get(); }

    // The symbol buffer, which a refused call leaves unallocated.
    static const uint8_t* Symbols(const cImageCompression& c) { return c.Symbols.get(); }

    // The coding passes, on a plane, band and symbol buffer of the test's own.
    static void EncodeBand(cImageCompression& c, int16_t* plane, BandDesc& band, uint8_t* symbols) {
        c.EncodeBand(c, plane, band, symbols);
    }
    static void DecodeBand(cImageCompression& c, int16_t* plane, BandDesc& band, uint8_t* symbols) {
        c.DecodeBand(plane, band, symbols);
    }
    static void RunLengthEncode(cImageCompression& c, const uint8_t* symbols, int32_t count,
                                int32_t k) {
        c.RunLengthEncode(c, symbols, count, k);
    }
    static void RunLengthDecode(cImageCompression& c, uint8_t* symbols, int32_t count) {
        c.RunLengthDecode(symbols, count);
    }
    static int32_t RunLengthCount(cImageCompression& c, int32_t count) {
        return c.RunLengthCount(count);
    }
};
