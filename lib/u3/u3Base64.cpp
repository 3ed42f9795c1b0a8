#include "u3Base64.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "u3Exception.h"
#include "u3Utils.h"

namespace u3 {

namespace {
const char kMimeTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

TEncoderMIME::TEncoderMIME() {
    FCodingTable = kMimeTable;
    FFillChar = '=';
}

TDecoderMIME::TDecoderMIME() {
    for (auto& v : FDecodeTable) v = 255;
    for (int i = 0; i < 64; ++i)
        FDecodeTable[static_cast<unsigned char>(kMimeTable[i])] = static_cast<std::uint8_t>(i);
    FFillChar = '=';
}

void TEncoder3to4::Encode(std::istream& stream, std::int64_t count, std::string& out) const {
    out.clear();
    if (count != INT64_MAX && count % 3 != 0) throw EBase64Error("Uneven size in Encode.");
    if (FCodingTable.size() != 64) throw EBase64Error("Invalid coding table.");
    const std::streampos pos = stream.tellg();
    stream.seekg(0, std::ios::end);
    const std::streampos end = stream.tellg();
    stream.seekg(pos);
    if (pos < 0 || end < 0) return;
    std::int64_t n = static_cast<std::int64_t>(end - pos);
    if (count != INT64_MAX && count < n) n = count;
    if (n <= 0) return;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    stream.read(bytes.data(), n);
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    out = EncodeBytes(bytes);
}

std::string TEncoder3to4::EncodeBytes(std::string_view bytes) const {
    std::string out;
    const std::size_t n = bytes.size();
    if (n == 0) return out;
    out.reserve((n + 2) / 3 * 4);
    const char* t = FCodingTable.c_str();
    for (std::size_t i = 0; i < n; i += 3) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned c = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += t[a >> 2];
        out += t[((a << 4) & 63) | (b >> 4)];
        out += i + 1 < n ? t[((b << 2) & 63) | (c >> 6)] : FFillChar;
        out += i + 2 < n ? t[c & 63] : FFillChar;
    }
    return out;
}

std::string TDecoder4to3::DecodeBytes(std::string_view text) const {
    std::string clean;
    clean.reserve(text.size());
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 31) clean += ch;
    if (clean.size() % 4 != 0) throw EBase64Error("Uneven size in DecodeToStream.");
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    auto val = [this](char ch) -> std::uint32_t {
        const std::uint8_t v = FDecodeTable[static_cast<unsigned char>(ch)];
        return v == 255 ? 0 : (v & 63u);  // characters outside the alphabet add no bits
    };
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const std::uint32_t v = (val(clean[i]) << 18) | (val(clean[i + 1]) << 12) |
                                (val(clean[i + 2]) << 6) | val(clean[i + 3]);
        out += static_cast<char>((v >> 16) & 0xFF);
        if (clean[i + 2] == FFillChar) continue;
        out += static_cast<char>((v >> 8) & 0xFF);
        if (clean[i + 3] == FFillChar) continue;
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}

void TDecoder4to3::DecodeToStream(std::string_view text, std::ostream& stream) const {
    const std::string bytes = DecodeBytes(text);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string EncodeStreamBase64(std::istream& stream) {
    TEncoderMIME enc;
    std::string out;
    enc.Encode(stream, INT64_MAX, out);
    return out;
}

std::string EncodeFileBase64(const std::string& path) {
    std::string bytes;
    if (!ReadFileText(path, bytes)) return std::string();
    return TEncoderMIME().EncodeBytes(bytes);
}

std::string EncodeStringBase64(std::string_view bytes) {
    return TEncoderMIME().EncodeBytes(bytes);
}

void DecodeBase64ToStream(std::string_view text, std::ostream& stream) {
    TDecoderMIME().DecodeToStream(text, stream);
}

std::string DecodeBase64String(std::string_view text) {
    if (text.empty()) return std::string();
    return TDecoderMIME().DecodeBytes(text);
}

}  // namespace u3
