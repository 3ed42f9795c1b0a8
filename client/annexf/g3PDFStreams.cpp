// FlateDecode whole with libdeflate or streaming with one zlib state, and the predictors.
#include "g3PDFStreams.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "g3PDFFile.h"

namespace e3 {

void TByteBuffer::Reserve(size_t n) {
    if (n <= FCapacity) return;
    size_t room = std::max(n, FCapacity + FCapacity / 2);
    std::unique_ptr<char[]> data(new char[room]);
    if (FSize) std::copy(FData.get(), FData.get() + FSize, data.get());
    FData = std::move(data);
    FCapacity = room;
}

struct TInflater::TState {
    z_stream Z{};
    bool Ready = false;  // inflateInit succeeded; later streams reset it
    // zlib's input blocks: left untouched (no memory taken) until zlib reads a stream.
    std::unique_ptr<char[]> Input{new char[65536]};
    // The whole-buffer decoder, made when first used, and the compressed data it reads.
    libdeflate_decompressor* Whole = nullptr;
    TByteBuffer WholeInput;
    int64_t WholeRead = 0;   // bytes read for it
    int64_t WholeWaste = 0;  // the room of its tries that did not finish
    int64_t WholeStreams = 0;
};

TInflater::TInflater() : F(std::make_unique<TState>()) {}

TInflater::~TInflater() {
    if (F->Ready) inflateEnd(&F->Z);
    if (F->Whole) libdeflate_free_decompressor(F->Whole);
}

// The deflate data at `from` decoded in one call into room for `room` bytes, its compressed
// data read whole first: at most `input` bytes of it. True when the data ended within both;
// `taken` is then what it took of the input. Any other outcome leaves the stream to zlib, which
// reads it again from the start and says how it ends.
bool TInflater::InflateWhole(TPDFFile& file, int64_t from, int64_t input, int64_t room,
                             TByteBuffer& out, int64_t& taken) {
    if (input <= 0 || room <= 0) return false;
    // What the tries read, and the room of those that did not finish, is bounded for the file:
    // past it every stream goes to zlib alone.
    if (F->WholeRead + input > 2 * file.FileSize() + MinWholeBudget ||
        F->WholeWaste + room > MaxWholeWaste)
        return false;
    if (!F->Whole && !(F->Whole = libdeflate_alloc_decompressor())) return false;
    // Short data is read where the file's line buffer holds it (its stream's header was read
    // there); longer data into a buffer of its own.
    std::string_view data;
    if (!file.View(from, from + input, data)) {
        F->WholeInput.Clear();
        F->WholeInput.Reserve(static_cast<size_t>(input));
        const int64_t read = file.ReadAt(from, F->WholeInput.Data(), input);
        data = std::string_view(F->WholeInput.Data(), static_cast<size_t>(std::max<int64_t>(0, read)));
    }
    const int64_t got = static_cast<int64_t>(data.size());
    F->WholeRead += input;
    if (got <= 0) return false;
    out.Clear();
    out.Reserve(static_cast<size_t>(room));
    size_t in = 0, made = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress_ex(F->Whole, data.data(), data.size(), out.Data(),
                                         static_cast<size_t>(room), &in, &made);
    if (r != LIBDEFLATE_SUCCESS || in > static_cast<size_t>(got) ||
        made > static_cast<size_t>(room)) {
        F->WholeWaste += room;
        return false;
    }
    out.SetSize(made);
    taken = static_cast<int64_t>(in);
    ++F->WholeStreams;
    return true;
}

int64_t TInflater::WholeStreams() const {
    return F->WholeStreams;
}

TInflater::TResult TInflater::Inflate(TPDFFile& file, int64_t from, int64_t cap,
                                      int64_t& inputLeft, TByteBuffer& out, int64_t length, int64_t expect) {
    out.Clear();
    z_stream& z = F->Z;
    // The zlib header is read here and the deflate data raw: its closing checksum, which readers
    // do not check either, is not computed.
    const int64_t fileSize = file.FileSize();
    std::string_view head;
    if (from < 0 || !file.View(from, from + 2, head) || head.size() != 2) return TResult::Damaged;
    const unsigned char header[2] = {static_cast<unsigned char>(head[0]),
                                     static_cast<unsigned char>(head[1])};
    if ((header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[1] & 0x20) != 0 ||
        ((header[0] << 8) | header[1]) % 31 != 0)
        return TResult::Damaged;
    if (!F->Ready) {
        z = z_stream{};
        if (inflateInit2(&z, -15) != Z_OK) return TResult::Damaged;
        F->Ready = true;
    } else if (inflateReset(&z) != Z_OK) {
        return TResult::Damaged;
    }
    // The two header bytes count as taken.
    if (inputLeft < 2) return fileSize - from > 0 ? TResult::InputCap : TResult::Damaged;
    inputLeft -= 2;
    from += 2;
    // A stream of known length within the cap is first decoded whole: twice as fast as zlib's
    // streaming, and for sound data the same bytes and the same input taken. Its room: what the
    // stream is thought to hold, or 16 times its length (deflate rarely does better on the
    // texts of object streams), within the cap.
    if (length > 0 && length <= cap) {
        const int64_t input = std::min({length + 16, fileSize - from, inputLeft});
        const int64_t room = std::min(cap, std::max(expect, 16 * length));
        int64_t taken = 0;
        if (InflateWhole(file, from, input, room, out, taken)) {
            inputLeft -= taken;
            return TResult::Done;
        }
    }
    const int64_t block = length > 0 ? std::clamp<int64_t>(length + 16, 512, 65536) : 65536;
    char* input = F->Input.get();
    // The output grows in the buffer itself, from what the stream says it holds, by doubling.
    size_t made = 0;
    out.Reserve(static_cast<size_t>(std::clamp<int64_t>(expect, std::min<int64_t>(cap, 4096),
                                                        std::max<int64_t>(cap, 0))));
    // The room used: what the buffer has, never past the cap.
    size_t limit = std::min<size_t>(out.Capacity(), static_cast<size_t>(std::max<int64_t>(cap, 0)));
    int64_t pos = from;
    int rc = Z_OK;
    TResult result = TResult::Damaged;
    bool wantsInput = true;  // the last call left room in the output: zlib needs more input
    z.next_in = nullptr;
    z.avail_in = 0;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && wantsInput) {
            if (inputLeft <= 0 && pos < fileSize) {
                result = TResult::InputCap;
                break;
            }
            int64_t want = std::min<int64_t>({block, fileSize - pos, inputLeft});
            if (want <= 0) break;
            int64_t got = file.ReadAt(pos, input, want);
            if (got <= 0) break;
            pos += got;
            inputLeft -= got;
            z.next_in = reinterpret_cast<Bytef*>(input);
            z.avail_in = static_cast<uInt>(got);
        }
        if (made == limit) {
            if (static_cast<int64_t>(made) >= cap) {
                // Full at the cap: one more byte would pass it.
                char probe;
                z.next_out = reinterpret_cast<Bytef*>(&probe);
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (z.avail_out == 0) {
                    result = TResult::OverCap;
                    rc = Z_DATA_ERROR;
                    break;
                }
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
                wantsInput = true;
                if (rc == Z_BUF_ERROR && z.avail_in != 0) break;
                continue;
            }
            out.SetSize(made);
            out.Reserve(static_cast<size_t>(std::min<int64_t>(cap, 2 * static_cast<int64_t>(made))));
            limit = std::min<size_t>(out.Capacity(), static_cast<size_t>(cap));
        }
        const size_t space = std::min<size_t>(limit - made, size_t(1) << 30);
        z.next_out = reinterpret_cast<Bytef*>(out.Data() + made);
        z.avail_out = static_cast<uInt>(space);
        // Z_FINISH: a stream that ends within the room keeps no window.
        rc = inflate(&z, Z_FINISH);
        // What the call made counts, up to an error too: a damaged stream is charged all it
        // decoded, however the room was cut.
        made += space - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
        wantsInput = z.avail_out != 0;
        // Room and input both left, and still not at the end: the data goes nowhere.
        if (rc == Z_BUF_ERROR && z.avail_in != 0 && z.avail_out != 0) break;
    }
    if (rc == Z_STREAM_END) result = TResult::Done;
    out.SetSize(made);
    // Only what zlib took is charged.
    inputLeft += z.avail_in;
    z.avail_in = 0;
    return result;
}

bool Unpredict(std::string& data, int64_t predictor, int64_t colors, int64_t bits,
               int64_t columns) {
    size_t size = data.size();
    if (!Unpredict(data.data(), size, predictor, colors, bits, columns)) return false;
    data.resize(size);
    return true;
}

bool Unpredict(char* data, size_t& size, int64_t predictor, int64_t colors, int64_t bits,
               int64_t columns) {
    if (predictor == 1) return true;
    if (colors < 1 || colors > 32 || columns < 1 || columns > (int64_t(1) << 24) ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        return false;
    const size_t rowBytes = static_cast<size_t>((colors * bits * columns + 7) / 8);
    const size_t pixel = static_cast<size_t>(std::max<int64_t>(1, (colors * bits + 7) / 8));
    unsigned char* const d = reinterpret_cast<unsigned char*>(data);
    if (predictor == 2) {
        if (bits != 8) return false;
        for (size_t row = 0; row + rowBytes <= size; row += rowBytes)
            for (size_t i = pixel; i < rowBytes; ++i)
                d[row + i] = static_cast<unsigned char>(d[row + i] + d[row + i - pixel]);
        return true;
    }
    if (predictor < 10 || predictor > 15) return false;
    if (rowBytes >= size) {
        size = 0;  // not one whole row
        return true;
    }
    // Row r (its type byte and rowBytes bytes) becomes rowBytes bytes at r x rowBytes: always
    // before the bytes still to be read, and after the row above, which it reads.
    size_t rows = 0;
    for (size_t p = 0; p + 1 + rowBytes <= size; p += 1 + rowBytes, ++rows) {
        const unsigned type = d[p];
        const unsigned char* raw = d + p + 1;
        unsigned char* cur = d + rows * rowBytes;
        const unsigned char* up = rows > 0 ? cur - rowBytes : nullptr;
        auto above = [&](size_t i) -> unsigned { return up ? up[i] : 0; };
        switch (type) {
            case 0:
                std::memmove(cur, raw, rowBytes);
                break;
            case 1:
                for (size_t i = 0; i < rowBytes; ++i)
                    cur[i] = static_cast<unsigned char>(raw[i] + (i >= pixel ? cur[i - pixel] : 0));
                break;
            case 2:
                if (up)
                    for (size_t i = 0; i < rowBytes; ++i)
                        cur[i] = static_cast<unsigned char>(raw[i] + up[i]);
                else
                    std::memmove(cur, raw, rowBytes);
                break;
            case 3:
                for (size_t i = 0; i < rowBytes; ++i) {
                    const unsigned left = i >= pixel ? cur[i - pixel] : 0;
                    cur[i] = static_cast<unsigned char>(raw[i] + (left + above(i)) / 2);
                }
                break;
            case 4:
                for (size_t i = 0; i < rowBytes; ++i) {
                    const int left = i >= pixel ? cur[i - pixel] : 0;
                    const int upper = static_cast<int>(above(i));
                    const int upLeft = i >= pixel ? static_cast<int>(above(i - pixel)) : 0;
                    const int pa = std::abs(upper - upLeft), pb = std::abs(left - upLeft);
                    const int pc = std::abs(left + upper - 2 * upLeft);
                    cur[i] = static_cast<unsigned char>(
                        raw[i] + (pa <= pb && pa <= pc ? left : pb <= pc ? upper : upLeft));
                }
                break;
            default:
                return false;
        }
    }
    size = rows * rowBytes;
    return true;
}

}  // namespace e3
