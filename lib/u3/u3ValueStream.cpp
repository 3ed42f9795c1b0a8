/*
 * Writes and reads the tagged value stream. The Put functions append one tag byte and then a
 * little-endian payload to the caller's string, picking the narrowest integer tag and the short or
 * long string tag by size. TValueBytesReader walks a byte view with the cursor FPos and checks
 * every length against what is left before slicing. Read errors go through the subclass's Fail,
 * which never returns. On a wrong tag the cursor steps back onto it, and every string tag is read
 * out as UTF-8.
 */
#include "u3ValueStream.h"

#include <exception>

#include "u3Convert.h"

namespace u3 {

void PutValueU32(std::string& out, std::uint32_t v) {
    // Lowest byte first: 0x12345678 appends 78 56 34 12.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutValueInteger(std::string& out, std::int32_t v) {
    // The narrowest tag wins: 100 takes two bytes (vaInt8, 64), while 300 falls to vaInt16 as 2C
    // 01.
    if (v >= -128 && v <= 127) {
        out += static_cast<char>(vaInt8);
        out += static_cast<char>(static_cast<std::int8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        // Going through int16_t keeps the two's-complement bits, so -200 becomes 0xFF38 and is
        // written 38 FF.
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        out += static_cast<char>(vaInt16);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    } else {
        out += static_cast<char>(vaInt32);
        PutValueU32(out, static_cast<std::uint32_t>(v));
    }
}

void PutValueBytesText(std::string& out, std::string_view bytes) {
    // A length below 256 fits the one length byte: 255 bytes take vaString, 256 switch to
    // vaLString with a four-byte length.
    if (bytes.size() < 256) {
        out += static_cast<char>(vaString);
        out += static_cast<char>(bytes.size());
    } else {
        out += static_cast<char>(vaLString);
        PutValueU32(out, static_cast<std::uint32_t>(bytes.size()));
    }
    out.append(bytes);
}

void PutValueUtf8Text(std::string& out, std::string_view text) {
    out += static_cast<char>(vaUTF8String);
    PutValueU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

void PutValueText(std::string& out, std::string_view text) {
    const std::string cp = Utf8ToCp1252(text);
    // When converting back does not give the input, the code page lost something, so the whole
    // text goes as UTF-8 instead.
    if (Cp1252ToUtf8(cp) == text)
        PutValueBytesText(out, cp);
    else
        PutValueUtf8Text(out, text);
}

unsigned char TValueBytesReader::Byte() {
    if (FPos >= FData.size()) Fail("unexpected end of data");
    return static_cast<unsigned char>(FData[FPos++]);
}

unsigned char TValueBytesReader::Peek() const {
    if (FPos >= FData.size()) Fail("unexpected end of data");
    return static_cast<unsigned char>(FData[FPos]);
}

std::string_view TValueBytesReader::Bytes(std::size_t n) {
    // Checking FPos first keeps the subtraction from wrapping. Comparing n with the remainder,
    // rather than FPos + n with the size, cannot overflow for a huge n.
    if (FPos > FData.size() || n > FData.size() - FPos)
        Fail("length " + std::to_string(n) + " beyond the end of data");
    std::string_view v = FData.substr(FPos, n);
    FPos += n;
    return v;
}

std::uint32_t TValueBytesReader::U32() {
    std::string_view b = Bytes(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

int TValueBytesReader::Integer() {
    const unsigned char tag = Byte();
    switch (tag) {
        case vaInt8:
            return static_cast<std::int8_t>(Byte());
        case vaInt16: {
            std::string_view b = Bytes(2);
            // The int16_t cast restores the sign: bytes 38 FF give -200.
            return static_cast<std::int16_t>(static_cast<unsigned char>(b[0]) |
                                             (static_cast<unsigned char>(b[1]) << 8));
        }
        case vaInt32:
            return static_cast<std::int32_t>(U32());
        default:
            // Stepping back over the tag makes Pos() in the error the tag's own offset.
            --FPos;
            Fail("integer expected, tag " + std::to_string(tag));
    }
    std::terminate();  // Fail never returns
}

std::string TValueBytesReader::Text() {
    const unsigned char tag = Byte();
    switch (tag) {
        case vaString:
            // The single length byte is read first, then that many bytes.
            return Cp1252ToUtf8(Bytes(Byte()));
        case vaLString:
            return Cp1252ToUtf8(Bytes(U32()));
        case vaUTF8String:
            return std::string(Bytes(U32()));
        case vaWString: {
            const std::uint32_t n = U32();
            // n counts two-byte units, so it is checked against half of what is left before n * 2
            // bytes are asked for.
            if (n > Left() / 2) Fail("wide text longer than the data left");
            return Utf16LeToUtf8(Bytes(std::size_t(n) * 2));
        }
        default:
            --FPos;
            Fail("text expected, tag " + std::to_string(tag));
    }
    std::terminate();  // Fail never returns
}

}  // namespace u3
