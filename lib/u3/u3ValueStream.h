// Tagged values: the binary form in which component properties are streamed, one tag byte then
// the value (integers and lengths little-endian). Dictionaries, XML node streams and field value
// streams all speak it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace u3 {

enum TValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// A 32-bit value, little-endian, without a tag.
void PutValueU32(std::string& out, std::uint32_t v);
// An integer under the smallest of vaInt8, vaInt16 and vaInt32 that holds it.
void PutValueInteger(std::string& out, std::int32_t v);
// 8-bit text as it stands: vaString when shorter than 256 bytes, else vaLString.
void PutValueBytesText(std::string& out, std::string_view bytes);
// UTF-8 text under vaUTF8String.
void PutValueUtf8Text(std::string& out, std::string_view text);
// UTF-8 text as Windows-1252 (PutValueBytesText) when that code page holds all of it, else
// whole under vaUTF8String.
void PutValueText(std::string& out, std::string_view text);

// Reads tagged values from bytes in memory; every length is checked against what is left.
// Each format raises its own error through Fail.
class TValueBytesReader {
public:
    explicit TValueBytesReader(std::string_view data, std::size_t pos = 0)
        : FData(data), FPos(pos) {}
    virtual ~TValueBytesReader() = default;

    std::size_t Pos() const { return FPos; }
    bool AtEnd() const { return FPos >= FData.size(); }
    std::size_t Left() const { return FPos < FData.size() ? FData.size() - FPos : 0; }

    // Raises the format's error; `what` tells what is wrong at Pos().
    [[noreturn]] virtual void Fail(const std::string& what) const = 0;

    unsigned char Byte();
    unsigned char Peek() const;
    std::string_view Bytes(std::size_t n);
    std::uint32_t U32();
    // vaInt8, vaInt16 or vaInt32.
    int Integer();
    // vaString, vaLString (Windows-1252), vaUTF8String or vaWString (UTF-16), as UTF-8.
    std::string Text();

protected:
    std::string_view FData;
    std::size_t FPos;
};

}  // namespace u3
