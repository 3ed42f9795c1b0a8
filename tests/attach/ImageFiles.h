// Writes the TIFF and JPEG files of the attachment tests: a TIFF directory with exactly the
// tags a case asks for, and real JPEG images through libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace attachtest {

// With the defaults, the image is 1800 by 2700 with resolutions of 300/1. Clearing XRes or YRes
// drops that tag from the directory.
struct TTiffSpec {
    uint32_t Width = 1800, Length = 2700;
    uint16_t Compression = 4;
    std::optional<uint16_t> Unit;  // absent: no ResolutionUnit tag
    std::optional<std::pair<uint32_t, uint32_t>> XRes = std::make_pair(300u, 1u);
    std::optional<std::pair<uint32_t, uint32_t>> YRes = std::make_pair(300u, 1u);
};

// A little-endian TIFF with one directory and one (tiny) strip.
inline std::string MakeTiff(const TTiffSpec& s) {
    // One 12-byte directory entry. Value holds the datum itself, or, for the rationals and the
    // strip, an offset from the start of the file.
    struct Entry {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    std::vector<Entry> e;
    std::string data;  // rationals after the directory
    // Tags are pushed in ascending number order, because TIFF requires the directory entries to be
    // sorted. Type 3 is SHORT, 4 is LONG and 5 is RATIONAL.
    e.push_back({256, 4, 1, s.Width});
    e.push_back({257, 4, 1, s.Length});
    e.push_back({258, 3, 1, 1});
    e.push_back({259, 3, 1, s.Compression});
    e.push_back({262, 3, 1, 0});
    e.push_back({273, 4, 1, 0});  // strip offset, set below
    e.push_back({277, 3, 1, 1});
    e.push_back({278, 4, 1, s.Length});
    // The strip's byte count, 4, matches the four zero bytes appended as the strip below.
    e.push_back({279, 4, 1, 4});
    if (s.XRes) e.push_back({282, 5, 1, 0});
    if (s.YRes) e.push_back({283, 5, 1, 0});
    if (s.Unit) e.push_back({296, 3, 1, *s.Unit});
    // The count takes 2 bytes, each entry 12 and the next-directory offset 4. With the defaults
    // there are 11 entries: 2+132+4 = 138 bytes, so the data after the directory starts at 8+138 =
    // 146.
    const uint32_t dirSize = 2 + 12 * static_cast<uint32_t>(e.size()) + 4;
    uint32_t next = 8 + dirSize;
    auto put32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Each rational is 8 bytes, numerator then denominator. With the defaults XRes lands at 146
    // and YRes at 154.
    for (auto& x : e) {
        if (x.Tag == 282 || x.Tag == 283) {
            auto r = x.Tag == 282 ? *s.XRes : *s.YRes;
            x.Value = next + static_cast<uint32_t>(data.size());
            put32(data, r.first);
            put32(data, r.second);
        }
    }
    // The strip offset is set only after the rationals are placed, so the strip follows them (at
    // 162 with the defaults).
    for (auto& x : e)
        if (x.Tag == 273) x.Value = next + static_cast<uint32_t>(data.size());
    data += std::string(4, '\0');
    // The header is "II", the value 42 in little-endian order, and then offset 8 for the one
    // directory.
    std::string out = "II*";
    out.push_back('\0');
    put32(out, 8);
    // Only the low byte of the entry count is written; at most 12 entries are ever pushed.
    out.push_back(static_cast<char>(e.size()));
    out.push_back('\0');
    for (const auto& x : e) {
        out.push_back(static_cast<char>(x.Tag & 0xFF));
        out.push_back(static_cast<char>(x.Tag >> 8));
        out.push_back(static_cast<char>(x.Type & 0xFF));
        out.push_back(static_cast<char>(x.Type >> 8));
        put32(out, x.Count);
        put32(out, x.Value);
    }
    // A zero next-directory offset ends the directory chain.
    put32(out, 0);
    return out + data;
}

// A real JPEG image of the size, baseline or progressive.
inline std::string MakeJpeg(int width, int height, bool progressive = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buf and sets size as it writes. The bytes are copied out before buf is
    // freed.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // jpeg_set_defaults must come after in_color_space is set, and the progression script is
    // applied after it so the defaults do not overwrite it.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Only the first channel of each pixel is written, as x XOR the row number truncated to a
    // byte; the other two channels stay zero.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x)
            row[size_t(x) * 3] = static_cast<unsigned char>(x ^ c.next_scanline);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&c);
    free(buf);
    return out;
}

}  // namespace attachtest
