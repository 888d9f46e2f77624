// BitWriter and BitReader: the bit I/O of a stream of 32-bit words, most significant bit first,
// on a cursor copied into local variables for a stretch of writes or reads (a band visit) so
// that the compiler can keep it in registers; the cursor goes back when the writer or reader
// goes out of scope.
//
// Every function here is forced inline: the coding passes are compiled once per instruction
// set, and an out-of-line copy compiled for one set must never be linked into a caller meant
// for another.
#pragma once

#include <cstdint>

#define WAVELET_INLINE [[gnu::always_inline]] inline

// Where the next bit goes: the word being filled (the accumulator is stored there when it is
// full) and the bits already in the accumulator, 0 to 31; Full is 1 once a write was refused
// because the buffer was full.
struct WriteState {
    int32_t Pos = 0;
    int32_t Bit = 0;
    uint32_t Accumulator = 0;
    int32_t Full = 0;
};

class BitWriter {
  public:
    // Writes into words 0 to capacity - 1 of `words` (null: every write is refused).
    WAVELET_INLINE BitWriter(uint32_t* words, int32_t capacity, WriteState& state)
        : State(state), Words(words), Capacity(words ? capacity : 0), Pos(state.Pos),
          Bit(state.Bit), Accumulator(state.Accumulator), Full(state.Full) {}
    WAVELET_INLINE ~BitWriter() {
        State.Pos = Pos;
        State.Bit = Bit;
        State.Accumulator = Accumulator;
        State.Full = Full;
    }
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // True while a write can still store a bit.
    WAVELET_INLINE bool HasRoom() const { return Pos < Capacity; }

    // Append one bit; any non-zero value writes 1.
    WAVELET_INLINE void PutBit(uint32_t bit) {
        if (!HasRoom()) {
            Full = 1;
            return;
        }
        if (bit != 0) Accumulator |= 0x80000000u >> Bit;
        if (++Bit == 32) Store();
    }
    // Append the low `count` bits of value (count 0 to 32), most significant first. Room is
    // tested once, at the start: a field that begins in the last word completes that word and
    // its remaining bits stay in the accumulator, never stored.
    WAVELET_INLINE void PutBits(uint32_t value, int32_t count) {
        if (!HasRoom()) {
            Full = 1;
            return;
        }
        if (count <= 0) return;
        const uint32_t v = value & (0xFFFFFFFFu >> (32 - count));
        const int32_t c = Bit + count;
        if (c < 32) {
            Accumulator |= v << (32 - c);
            Bit = c;
            return;
        }
        // c - 32 is 0 to 31: the bits that go on into the next word.
        const int32_t over = c - 32;
        Words[Pos++] = Accumulator | static_cast<uint32_t>(uint64_t(v) >> over);
        Accumulator = over == 0 ? 0u : v << (32 - over);
        Bit = over;
    }
    // The same for 0 to 64 bits.
    WAVELET_INLINE void PutBits64(uint64_t value, int32_t count) {
        if (count > 32) {
            PutBits(static_cast<uint32_t>(value >> 32), count - 32);
            PutBits(static_cast<uint32_t>(value), 32);
        } else {
            PutBits(static_cast<uint32_t>(value), count);
        }
    }
    // Append `count` 0 bits, as many single writes would: none past the buffer.
    WAVELET_INLINE void PutZeros(int64_t count) {
        if (count <= 0) return;
        if (!HasRoom()) {
            Full = 1;
            return;
        }
        int64_t c = Bit + count;
        if (c < 32) {
            Bit = static_cast<int32_t>(c);
            return;
        }
        Store();
        for (c -= 32; c >= 32 && Pos < Capacity; c -= 32)
            Words[Pos++] = 0;
        Bit = static_cast<int32_t>(c % 32);
    }

  private:
    WriteState& State;
    uint32_t* Words;
    int32_t Capacity;
    int32_t Pos;
    int32_t Bit;
    uint32_t Accumulator;
    int32_t Full;

    WAVELET_INLINE void Store() {
        Words[Pos++] = Accumulator;
        Accumulator = 0;
        Bit = 0;
    }
};

// Reads bits from a position counted from bit 31 of word 0 up to an end (a whole number of
// words). Past the end every bit reads 0; a field (GetField) that runs past it is lost whole
// and reads 0.
class BitReader {
  public:
    WAVELET_INLINE BitReader(const uint32_t* words, int64_t end, int64_t& position)
        : Position(position), Words(words), End(words ? end : 0), Pos(position) {}
    WAVELET_INLINE ~BitReader() { Position = Pos; }
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // True when every further read returns 0.
    WAVELET_INLINE bool Exhausted() const { return Pos >= End; }
    // The position, never past the end: what has been read of the stream.
    WAVELET_INLINE int64_t Consumed() const { return Pos < End ? Pos : End; }

    WAVELET_INLINE uint32_t GetBit() {
        const uint32_t bit = Pos < End ? (Words[Pos >> 5] >> (31 - (Pos & 31))) & 1u : 0u;
        ++Pos;
        return bit;
    }
    // A field of `count` bits (0 to 32) as an unsigned number; 0 when it runs past the end.
    WAVELET_INLINE uint32_t GetField(int32_t count) {
        if (count <= 0) return 0;
        const bool whole = Pos + count <= End;
        const uint64_t bits = whole ? Peek() >> (64 - count) : 0;
        Pos += count;
        return static_cast<uint32_t>(bits);
    }
    // The next `count` bits (0 to 64) one by one: those past the end read 0.
    WAVELET_INLINE uint64_t GetBits64(int32_t count) {
        if (count <= 0) return 0;
        const uint64_t bits = Peek() >> (64 - count);
        Pos += count;
        return bits;
    }
    // Pass over `count` bits.
    WAVELET_INLINE void Skip(int64_t count) { Pos += count; }
    // The 64 bits from the position, most significant first (0 past the end), and whether they
    // all lie before the end.
    WAVELET_INLINE uint64_t Peek() const {
        const int64_t w = Pos >> 5;
        const auto shift = static_cast<int32_t>(Pos & 31);
        if (w + 2 < (End >> 5))
            return (uint64_t(Words[w]) << 32 | Words[w + 1]) << shift |
                   uint64_t(Words[w + 2]) >> (32 - shift);
        return (Word(w) << 32 | Word(w + 1)) << shift | Word(w + 2) >> (32 - shift);
    }
    WAVELET_INLINE bool WholePeek() const { return Pos + 64 <= End; }
    // Read 0 bits up to `most` of them, stopping before a 1; returns how many were read.
    WAVELET_INLINE int64_t GetZeros(int64_t most) {
        int64_t zeros = 0;
        while (zeros < most) {
            if (Pos >= End) {
                Pos += most - zeros;
                return most;
            }
            const uint64_t bits = Peek();
            const int64_t run = bits == 0 ? 64 : __builtin_clzll(bits);
            const int64_t take = run < most - zeros ? run : most - zeros;
            zeros += take;
            Pos += take;
            if (take < 64 && zeros < most) break;
        }
        return zeros;
    }

  private:
    int64_t& Position;
    const uint32_t* Words;
    int64_t End;
    int64_t Pos;

    // Word i of the stream, 0 past the end.
    WAVELET_INLINE uint64_t Word(int64_t i) const { return i < (End >> 5) ? Words[i] : 0u; }
};
