// cBitStream: a buffer of 32-bit words filled and read most significant bit first. Word 0 is
// reserved for a word count; coded bits start at bit 31 of word 1. Callers allocate, load and
// save streams; the bits themselves are written and read only by the codec, which derives
// from the stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class cBitStream {
  public:
    // The buffer; null until allocated, and after an allocation that failed.
    std::unique_ptr<uint32_t[]> Words;
    // Words in the buffer, word 0 included. Keeps the requested value even when the
    // allocation failed, so storage is always tested through Words as well.
    int32_t Capacity = 0;

    cBitStream() = default;
    cBitStream(const cBitStream&) = delete;
    cBitStream& operator=(const cBitStream&) = delete;

    // A buffer of `capacity` words, the one held when it has room (so that repeated calls touch
    // no fresh memory); word 0 = capacity and Reset on success. Below 1 word, or when the
    // allocation fails, the stream is left without storage.
    void Allocate(int32_t capacity);

    // Finish, then write words 0 to min(WritePos, Capacity - 1), each least significant byte
    // first, to the file. A stream without storage gives an empty file. Returns true when the
    // file was written completely; otherwise errno says why, and an earlier file of that name
    // is left as it was.
    bool WriteToFile(const char* name);

    // Take `count` words (word 0 included) as a finished stream to be read: the capacity is
    // count, the read cursor stands at word 1 and the write cursor past the last word, so
    // nothing can be appended. Returns false when the buffer cannot be had.
    bool LoadWords(const uint32_t* words, int32_t count);
    // LoadWords from a stream file: its whole 4-byte words, least significant byte first; a
    // trailing partial word is not part of the stream. Returns false when the file cannot be
    // read completely or holds more words than a capacity can count (errno says why).
    bool ReadFromFile(const char* name);

  protected:
    // 1 once a write was refused because the buffer was full; ends the coding loop.
    int32_t Full = 0;

    // Record the new capacity; a stream that owns a buffer gets a new one of that size as in
    // Allocate, while a stream without one stays without storage.
    void Resize(int32_t capacity);
    // Both cursors back to word 1, accumulator and Full cleared; the words stay as they are.
    void Reset();
    // Only the read cursor back to word 1, so a written stream can still be finished and saved.
    void RewindRead() {
        ReadPos = 1;
        ReadBit = 0;
    }

    // Append one bit; any non-zero value writes 1.
    void PutBit(int32_t bit) {
        if (!HasRoom()) {
            Full = 1;
            return;
        }
        if (bit != 0) Accumulator |= 0x80000000u >> WriteBit;
        if (++WriteBit == 32) StoreAccumulator();
    }

    // Append the low `count` bits of value (count 0 to 32), most significant first. Room is
    // tested once, at the start: a field that begins in the last word completes that word and
    // its remaining bits stay in the accumulator, never stored.
    void PutBits(uint32_t value, int32_t count) {
        if (!HasRoom()) {
            Full = 1;
            return;
        }
        if (count <= 0) return;
        const uint32_t v = value & (0xFFFFFFFFu >> (32 - count));
        const int32_t c = WriteBit + count;
        if (c <= 32) {
            Accumulator |= v << (32 - c);
            WriteBit = c;
            if (c == 32) StoreAccumulator();
            return;
        }
        Word(WritePos++) = Accumulator | (v >> (c - 32));
        Accumulator = v << (64 - c);
        WriteBit = c - 32;
    }

    // The next `count` bits (0 to 31) as an unsigned number; 0 once the read cursor has passed
    // the last word. A field that runs past the last word is lost and reads 0.
    int32_t GetBits(int32_t count) {
        if (ReadExhausted() || count <= 0) return 0;
        const uint32_t w = Word(ReadPos);
        const uint32_t mask = 0xFFFFFFFFu >> (32 - count);
        const int32_t c = ReadBit + count;
        if (c <= 32) {
            ReadBit = c;
            if (c == 32) {
                ReadBit = 0;
                ++ReadPos;
            }
            return static_cast<int32_t>((w >> (32 - c)) & mask);
        }
        if (++ReadPos >= Capacity) return 0;
        ReadBit = c - 32;
        return static_cast<int32_t>(((w << (c - 32)) | (Word(ReadPos) >> (64 - c))) & mask);
    }

    // The next `count` bits (1 to 31) as a two's-complement number.
    int32_t GetSignedBits(int32_t count);

    // Whole 4-byte words in the open file; -1 when its length cannot be had.
    static int64_t FileWordCount(std::FILE* file);
    // The first `count` words of the open file (least significant byte first) as a finished
    // stream to be read, as LoadWords takes them. Returns false, errno saying why, when they
    // cannot be read; the stream is then left without storage.
    bool LoadFileWords(std::FILE* file, int32_t count);

    // True when every further read returns 0: no storage, or the read cursor is past the end.
    bool ReadExhausted() const { return !Words || ReadPos >= Capacity; }

    // Store the partial word (when there is room for it) and WritePos into word 0. Changes no
    // position, so finishing twice gives the same buffer.
    void Finish();

  private:
    // The codec tests' one way in.
    friend struct cCodecTestAccess;

    // Word that the accumulator will be stored to.
    int32_t WritePos = 0;
    // Bits already in the accumulator, 0 to 31.
    int32_t WriteBit = 0;
    // Word being read.
    int32_t ReadPos = 0;
    // Bits of word ReadPos already consumed, 0 to 31.
    int32_t ReadBit = 0;
    // The word being filled.
    uint32_t Accumulator = 0;
    // 1 while Words holds a buffer that this stream allocated.
    int32_t OwnsBuffer = 0;
    // Words the buffer has room for.
    int32_t Room = 0;

    bool HasRoom() const { return Words && WritePos < Capacity; }
    // Word i of the buffer (0 to Capacity - 1).
    uint32_t& Word(int32_t i) const { return Words.get()[i]; }
    void StoreAccumulator() {
        Word(WritePos++) = Accumulator;
        Accumulator = 0;
        WriteBit = 0;
    }
};
