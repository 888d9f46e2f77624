// cBitStream: a buffer of 32-bit words filled and read most significant bit first. Word 0 is
// reserved for a word count; coded bits start at bit 31 of word 1. Callers allocate, load and
// save streams; the bits themselves are written and read only by the codec, which derives
// from the stream.
#pragma once

#include "codec/BitCursor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

// Write the words to the open file as a stream file holds them, each least significant byte
// first. Returns false when a write failed (errno says why).
bool WriteStreamWords(std::FILE* file, const uint32_t* words, int32_t count);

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

    // Words that WriteToFile writes: word 0 up to the word being filled, within the capacity.
    int32_t FileLength() const { return Words ? std::min(Out.Pos, Capacity - 1) + 1 : 0; }

    // Finish, then write words 0 to min(write position, Capacity - 1), each least significant byte
    // first, to the file. A stream without storage gives an empty file. Returns true when the
    // file was written completely; otherwise errno says why, and an earlier file of that name
    // is left as it was.
    bool WriteToFile(const char* name);

    // Take `count` words (word 0 included) as a finished stream to be read: the capacity is
    // count, the read cursor stands at word 1 and the write cursor past the last word, so
    // nothing can be appended. Returns false when the buffer cannot be had.
    bool LoadWords(const uint32_t* words, int32_t count);
    // Take the other stream's buffer and capacity as LoadWords takes a copy of its words,
    // leaving the other without storage.
    void TakeWords(cBitStream& other);
    // LoadWords from a stream file: its whole 4-byte words, least significant byte first; a
    // trailing partial word is not part of the stream. Returns false when the file cannot be
    // read completely or holds more words than a capacity can count (errno says why).
    bool ReadFromFile(const char* name);

  protected:
    // Both cursors back to word 1, accumulator and Full cleared; the words stay as they are.
    void Reset();
    // Record the new capacity; a stream that owns a buffer gets a new one of that size as in
    // Allocate, while a stream without one stays without storage.
    void Resize(int32_t capacity);
    // Only the read cursor back to word 1, so a written stream can still be finished and saved.
    void RewindRead() { ReadAt = 32; }

    // The write side for a stretch of writes, and the read side over the whole stream; only
    // one of each at a time, and no other writes or reads while it lives.
    BitWriter Writer() { return BitWriter(Words.get(), Capacity, Out); }
    BitReader Reader() { return BitReader(Words.get(), int64_t(Capacity) * 32, ReadAt); }
    // The write cursor, for the coding passes.
    WriteState& WriteCursor() { return Out; }
    // 1 once a write was refused because the buffer was full; ends the coding loop.
    bool Full() const { return Out.Full != 0; }
    // The read cursor, counted in bits from bit 31 of word 0.
    int64_t& ReadCursor() { return ReadAt; }
    int64_t ReadCursor() const { return ReadAt; }

    // Bits written after word 0 (the accumulator's included).
    int64_t BitsWritten() const { return (int64_t(Out.Pos) - 1) * 32 + Out.Bit; }
    // True while a write can still store a bit.
    bool HasRoom() const { return Words && Out.Pos < Capacity; }
    // Append `count` bits of a finished stream, from its bit `first` after word 0, as if each
    // had been written here one at a time.
    void AppendBits(const cBitStream& from, int64_t first, int64_t count);

    // Single writes and reads outside the passes, through a writer or reader of their own.
    void PutBit(int32_t bit) { Writer().PutBit(static_cast<uint32_t>(bit)); }
    void PutBits(uint32_t value, int32_t count) { Writer().PutBits(value, count); }
    // A field of `count` bits (0 to 31) as an unsigned number; 0 when it runs past the end.
    int32_t GetBits(int32_t count) { return static_cast<int32_t>(Reader().GetField(count)); }

    // The next `count` bits (1 to 31) as a two's-complement number.
    int32_t GetSignedBits(int32_t count);

    // Whole 4-byte words in the open file; -1 when its length cannot be had.
    static int64_t FileWordCount(std::FILE* file);
    // The first `count` words of the open file (least significant byte first) as a finished
    // stream to be read, as LoadWords takes them, in a buffer with room for `room` words (at
    // least count) that ReadOnFileWords fills on; a part of the room never read is never
    // touched either. Returns false, errno saying why, when they cannot be read; the stream is
    // then left without storage.
    bool LoadFileWords(std::FILE* file, int32_t count, int32_t room);
    // The same in a buffer of `count` words.
    bool LoadFileWords(std::FILE* file, int32_t count) { return LoadFileWords(file, count, count); }
    // Read on from the file as far as word `count` - 1 (within the room that LoadFileWords
    // made): the stream then holds `count` words. False, errno saying why, and the stream left
    // without storage when they cannot be read.
    bool ReadOnFileWords(std::FILE* file, int32_t count);
    // Keep only the first `count` words held (1 to Capacity) as the stream.
    void KeepWords(int32_t count);

    // Store the partial word (when there is room for it) and the write position into word 0.
    // Changes no position, so finishing twice gives the same buffer.
    void Finish();

  private:
    // The codec tests' one way in.
    friend struct cCodecTestAccess;

    WriteState Out;
    // The next bit to read, counted from bit 31 of word 0.
    int64_t ReadAt = 32;
    // 1 while Words holds a buffer that this stream allocated.
    int32_t OwnsBuffer = 0;
    // Words the buffer has room for.
    int32_t Room = 0;

    // Word i of the buffer (0 to Capacity - 1).
    uint32_t& Word(int32_t i) const { return Words.get()[i]; }
};
