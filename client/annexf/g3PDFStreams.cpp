// FlateDecode with one zlib state, and the predictors.
#include "g3PDFStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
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
    std::vector<char> Input = std::vector<char>(65536);
};

TInflater::TInflater() : F(std::make_unique<TState>()) {}

TInflater::~TInflater() {
    if (F->Ready) inflateEnd(&F->Z);
}

TInflater::TResult TInflater::Inflate(TPDFFile& file, int64_t from, int64_t cap,
                                      int64_t& inputLeft, TByteBuffer& out, int64_t length, int64_t expect) {
    out.Clear();
    z_stream& z = F->Z;
    // The zlib header is read here and the deflate data raw: its closing checksum, which readers
    // do not check either, is not computed.
    const int64_t fileSize = file.FileSize();
    unsigned char header[2];
    if (from < 0 || file.ReadAt(from, reinterpret_cast<char*>(header), 2) != 2 ||
        (header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[1] & 0x20) != 0 ||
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
    const int64_t block = length > 0 ? std::clamp<int64_t>(length + 16, 512, 65536) : 65536;
    char* input = F->Input.data();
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
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
        made += space - z.avail_out;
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
    if (predictor == 1) return true;
    if (colors < 1 || colors > 32 || columns < 1 || columns > (int64_t(1) << 24) ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        return false;
    const size_t rowBytes = static_cast<size_t>((colors * bits * columns + 7) / 8);
    const size_t pixel = static_cast<size_t>(std::max<int64_t>(1, (colors * bits + 7) / 8));
    if (predictor == 2) {
        if (bits != 8) return false;
        for (size_t row = 0; row + rowBytes <= data.size(); row += rowBytes)
            for (size_t i = pixel; i < rowBytes; ++i)
                data[row + i] = static_cast<char>(data[row + i] + data[row + i - pixel]);
        return true;
    }
    if (predictor < 10 || predictor > 15) return false;
    if (rowBytes >= data.size()) {
        data.clear();  // not one whole row
        return true;
    }
    std::string out;
    out.reserve(data.size());
    std::vector<unsigned char> prior(rowBytes, 0), cur(rowBytes);
    for (size_t p = 0; p + 1 + rowBytes <= data.size(); p += 1 + rowBytes) {
        unsigned char type = static_cast<unsigned char>(data[p]);
        for (size_t i = 0; i < rowBytes; ++i) {
            unsigned raw = static_cast<unsigned char>(data[p + 1 + i]);
            unsigned left = i >= pixel ? cur[i - pixel] : 0;
            unsigned up = prior[i];
            unsigned upLeft = i >= pixel ? prior[i - pixel] : 0;
            unsigned v;
            switch (type) {
                case 0:
                    v = raw;
                    break;
                case 1:
                    v = raw + left;
                    break;
                case 2:
                    v = raw + up;
                    break;
                case 3:
                    v = raw + (left + up) / 2;
                    break;
                case 4: {
                    int pa = std::abs(int(up) - int(upLeft)),
                        pb = std::abs(int(left) - int(upLeft));
                    int pc = std::abs(int(left) + int(up) - 2 * int(upLeft));
                    v = raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
                    break;
                }
                default:
                    return false;
            }
            cur[i] = static_cast<unsigned char>(v);
        }
        out.append(reinterpret_cast<const char*>(cur.data()), rowBytes);
        std::swap(prior, cur);
    }
    data = std::move(out);
    return true;
}

}  // namespace e3
