// The decoding of PDF stream data: FlateDecode of a stream of known length whole (libdeflate),
// else, or where that cannot finish, through one zlib state kept for the whole file, into a
// buffer the caller reuses, within caps on what it makes and on the compressed input it reads;
// and the PNG and TIFF predictors of cross-reference streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace e3 {

class TPDFFile;

// Bytes whose room is kept from one use to the next: growing it copies what it holds and never
// fills the rest.
class TByteBuffer {
public:
    std::string_view View() const { return {FData.get(), FSize}; }
    size_t Size() const { return FSize; }
    size_t Capacity() const { return FCapacity; }
    char* Data() { return FData.get(); }
    void Clear() { FSize = 0; }
    // Room for at least n bytes.
    void Reserve(size_t n);
    void SetSize(size_t n) { FSize = n; }  // n at most Capacity()

private:
    std::unique_ptr<char[]> FData;
    size_t FCapacity = 0;
    size_t FSize = 0;
};

class TInflater {
public:
    enum class TResult { Done, Damaged, OverCap, InputCap };
    // Bounds on the whole-buffer decoding tried first: the room of tries that did not finish
    // (their work is done again by zlib), and the bytes read for it beyond twice the file.
    static constexpr int64_t MaxWholeWaste = int64_t(32) << 20;
    static constexpr int64_t MinWholeBudget = int64_t(1) << 20;
    TInflater();
    ~TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // The zlib data at `from` of the file, decoded into `out` (its room is reused), at most
    // `cap` bytes of it. `inputLeft` is what the file may still give to decompression; it shrinks
    // by what zlib took of this stream's data (what was read ahead and left unused is given
    // back). `length` is the stream's /Length when it has one (else 0): the blocks read are no
    // larger than it needs. `expect` is what the data is thought to decode to: the room
    // made at first (untouched room costs nothing).
    TResult Inflate(TPDFFile& file, int64_t from, int64_t cap, int64_t& inputLeft,
                    TByteBuffer& out, int64_t length, int64_t expect = 0);
    // The streams decoded whole so far (the rest went through zlib).
    int64_t WholeStreams() const;

private:
    bool InflateWhole(TPDFFile& file, int64_t from, int64_t input, int64_t room, TByteBuffer& out,
                      int64_t& taken);
    struct TState;
    std::unique_ptr<TState> F;
};

// Undoes a PNG (10 to 15) or TIFF (2) predictor in place; false when the parameters are none
// these predictors take.
bool Unpredict(std::string& data, int64_t predictor, int64_t colors, int64_t bits,
               int64_t columns);

// The same on bytes in place: `size` becomes the size of the rows undone.
bool Unpredict(char* data, size_t& size, int64_t predictor, int64_t colors, int64_t bits,
               int64_t columns);

}  // namespace e3
