// cBitStream: a buffer of 32-bit words filled and read most significant bit first. Word 0 is
// reserved for a word count; coded bits start at bit 31 of word 1. Callers allocate, load and
// save streams; the bits themselves are written and read only by the codec, which derives
// from the stream.
#pragma once

#include <algorithm>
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

    // Words that WriteToFile writes: word 0 up to the word being filled, within the capacity.
    int32_t FileLength() const { return Words ? std::min(WritePos, Capacity - 1) + 1 : 0; }

    // Finish, then write words 0 to min(WritePos, Capacity - 1), each least significant byte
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

    // The write side, held in local variables for a stretch of writes (a pass over a band) so
    // that the compiler can keep it in registers; its state goes back to the stream when it
    // goes out of scope. Only one writer at a time, and no other writes while it lives.
    class Writer {
      public:
        explicit Writer(cBitStream& stream)
            : Stream(stream), Words(stream.Words.get()), Capacity(stream.Capacity),
              Pos(stream.WritePos), Bit(stream.WriteBit), Accumulator(stream.Accumulator),
              Full(stream.Full) {}
        ~Writer() {
            Stream.WritePos = Pos;
            Stream.WriteBit = Bit;
            Stream.Accumulator = Accumulator;
            Stream.Full = Full;
        }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // Append one bit; any non-zero value writes 1.
        void PutBit(int32_t bit) {
            if (!HasRoom()) {
                Full = 1;
                return;
            }
            if (bit != 0) Accumulator |= 0x80000000u >> Bit;
            if (++Bit == 32) Store();
        }
        // Append the low `count` bits of value (count 0 to 32), most significant first. Room
        // is tested once, at the start: a field that begins in the last word completes that
        // word and its remaining bits stay in the accumulator, never stored.
        void PutBits(uint32_t value, int32_t count) {
            if (!HasRoom()) {
                Full = 1;
                return;
            }
            if (count <= 0) return;
            const uint32_t v = value & (0xFFFFFFFFu >> (32 - count));
            const int32_t c = Bit + count;
            if (c <= 32) {
                Accumulator |= v << (32 - c);
                Bit = c;
                if (c == 32) Store();
                return;
            }
            Words[Pos++] = Accumulator | (v >> (c - 32));
            Accumulator = v << (64 - c);
            Bit = c - 32;
        }

        // True while a write can still store a bit.
        bool HasRoom() const { return Words && Pos < Capacity; }

      private:
        cBitStream& Stream;
        uint32_t* Words;
        int32_t Capacity;
        int32_t Pos;
        int32_t Bit;
        uint32_t Accumulator;
        int32_t Full;

        void Store() {
            Words[Pos++] = Accumulator;
            Accumulator = 0;
            Bit = 0;
        }
    };

    // The read side in local variables, as Writer is for the write side.
    class Reader {
      public:
        explicit Reader(cBitStream& stream)
            : Stream(stream), Words(stream.Words.get()), Capacity(stream.Capacity),
              Pos(stream.ReadPos), Bit(stream.ReadBit) {}
        ~Reader() {
            Stream.ReadPos = Pos;
            Stream.ReadBit = Bit;
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // True when every further read returns 0: no storage, or the cursor is past the end.
        bool Exhausted() const { return !Words || Pos >= Capacity; }
        // The next `count` bits (0 to 31) as an unsigned number; 0 once the cursor has passed
        // the last word. A field that runs past the last word is lost and reads 0.
        int32_t GetBits(int32_t count) {
            if (Exhausted() || count <= 0) return 0;
            const uint32_t w = Words[Pos];
            const uint32_t mask = 0xFFFFFFFFu >> (32 - count);
            const int32_t c = Bit + count;
            if (c <= 32) {
                Bit = c;
                if (c == 32) {
                    Bit = 0;
                    ++Pos;
                }
                return static_cast<int32_t>((w >> (32 - c)) & mask);
            }
            if (++Pos >= Capacity) return 0;
            Bit = c - 32;
            return static_cast<int32_t>(((w << (c - 32)) | (Words[Pos] >> (64 - c))) & mask);
        }
        // The next bit.
        int32_t GetBit() {
            if (Exhausted()) return 0;
            const int32_t bit = static_cast<int32_t>((Words[Pos] >> (31 - Bit)) & 1u);
            if (++Bit == 32) {
                Bit = 0;
                ++Pos;
            }
            return bit;
        }

      private:
        cBitStream& Stream;
        const uint32_t* Words;
        int32_t Capacity;
        int32_t Pos;
        int32_t Bit;
    };

    // Bits written after word 0 (the accumulator's included).
    int64_t BitsWritten() const { return (int64_t(WritePos) - 1) * 32 + WriteBit; }
    // True while a write can still store a bit.
    bool HasRoom() const { return Words && WritePos < Capacity; }
    // Append `count` bits of a finished stream, from its bit `first` after word 0, as if each
    // had been written here one at a time.
    void AppendBits(const cBitStream& from, int64_t first, int64_t count);

    // Single writes and reads outside the passes, through a writer or reader of their own.
    void PutBit(int32_t bit) { Writer(*this).PutBit(bit); }
    void PutBits(uint32_t value, int32_t count) { Writer(*this).PutBits(value, count); }
    int32_t GetBits(int32_t count) { return Reader(*this).GetBits(count); }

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

    // The read cursor as bits from the start of word 0, and a return to such a place.
    int64_t ReadOffset() const { return int64_t(ReadPos) * 32 + ReadBit; }
    void SeekRead(int64_t offset) {
        ReadPos = static_cast<int32_t>(offset / 32);
        ReadBit = static_cast<int32_t>(offset % 32);
    }
    // Pass over `count` bits from a cursor not past the end, as reading them one by one would:
    // no further than the end.
    void SkipBits(int64_t count) {
        SeekRead(std::min(ReadOffset() + count, int64_t(Capacity) * 32));
    }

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

    // Word i of the buffer (0 to Capacity - 1).
    uint32_t& Word(int32_t i) const { return Words.get()[i]; }
};
