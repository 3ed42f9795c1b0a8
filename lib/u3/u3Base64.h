// Base64 (alphabet of RFC 2045, '=' fill, no line breaks on output, lenient decoder).
#pragma once

#include <climits>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace u3 {

class TEncoder3to4 {
public:
    virtual ~TEncoder3to4() = default;
    // Base64 of the stream's bytes from its position: all remaining bytes when count is INT64_MAX,
    // else min(count, remaining). A count that is no multiple of 3 raises EBase64Error
    // "Uneven size in Encode.".
    void Encode(std::istream& stream, std::int64_t count, std::string& out) const;
    std::string EncodeBytes(std::string_view bytes) const;
    const std::string& CodingTable() const { return FCodingTable; }
    char FillChar() const { return FFillChar; }

protected:
    std::string FCodingTable;
    char FFillChar = '=';
};

class TEncoderMIME : public TEncoder3to4 {
public:
    TEncoderMIME();
};

class TDecoder4to3 {
public:
    virtual ~TDecoder4to3() = default;
    // Decodes the text and writes the bytes to the stream in one write. Characters below code 31
    // are skipped; a remaining length that is no multiple of 4 raises EBase64Error
    // "Uneven size in DecodeToStream." and writes nothing.
    void DecodeToStream(std::string_view text, std::ostream& stream) const;
    std::string DecodeBytes(std::string_view text) const;
    // As DecodeBytes, into out (whose room is kept for the next text); false, with out emptied,
    // where DecodeBytes raises.
    bool DecodeInto(std::string_view text, std::string& out) const;
    char FillChar() const { return FFillChar; }

protected:
    std::uint8_t FDecodeTable[256] = {};
    char FFillChar = '=';
};

class TDecoderMIME : public TDecoder4to3 {
public:
    TDecoderMIME();
};

std::string EncodeStreamBase64(std::istream& stream);
// Empty when the file does not exist.
std::string EncodeFileBase64(const std::string& path);
std::string EncodeStringBase64(std::string_view bytes);
void DecodeBase64ToStream(std::string_view text, std::ostream& stream);
std::string DecodeBase64String(std::string_view text);

}  // namespace u3
