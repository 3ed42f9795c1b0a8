/*
 * Converts bytes to and from Base64 text using the standard 64-character alphabet and '=' fill.
 * TEncoder3to4 turns each three input bytes into four table characters and pads the last group.
 * TDecoder4to3 maps characters back through a 256-entry reverse table, which TDecoderMIME fills.
 * The stream and string entry points all end in EncodeBytes or DecodeInto, and each free function
 * builds a fresh MIME encoder or decoder for its call.
 */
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
    // Every byte starts as 255, the mark for a character outside the alphabet. Only the 64 table
    // characters then get their six-bit values, so '=' stays at 255 as well.
    for (auto& v : FDecodeTable) v = 255;
    for (int i = 0; i < 64; ++i)
        FDecodeTable[static_cast<unsigned char>(kMimeTable[i])] = static_cast<std::uint8_t>(i);
    FFillChar = '=';
}

void TEncoder3to4::Encode(std::istream& stream, std::int64_t count, std::string& out) const {
    out.clear();
    if (count != INT64_MAX && count % 3 != 0) throw EBase64Error("Uneven size in Encode.");
    if (FCodingTable.size() != 64) throw EBase64Error("Invalid coding table.");
    // The number of remaining bytes is found by seeking to the end and back. When either position
    // cannot be read (tellg gives -1), the output stays empty.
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
    // gcount trims the buffer to what was actually read, in case the stream delivers fewer bytes
    // than the seek measured.
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    out = EncodeBytes(bytes);
}

std::string TEncoder3to4::EncodeBytes(std::string_view bytes) const {
    std::string out;
    const std::size_t n = bytes.size();
    if (n == 0) return out;
    // Reserves four characters for every started group of three bytes; for example, 4 bytes
    // reserve 8.
    out.reserve((n + 2) / 3 * 4);
    const char* t = FCodingTable.c_str();
    // Each group of three bytes gives four six-bit indices. A missing second or third byte counts
    // as zero, and its characters become the fill. For "Ma" (77, 97): 77>>2=19 gives 'T',
    // (77<<4&63)|97>>4=16|6=22 gives 'W', (97<<2&63)=4 gives 'E', then '=' follows, so the result
    // is "TWE=".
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
    std::string out;
    if (!DecodeInto(text, out)) throw EBase64Error("Uneven size in DecodeToStream.");
    return out;
}

bool TDecoder4to3::DecodeInto(std::string_view text, std::string& out) const {
    // Every four characters kept give at most three bytes, so each group may write three.
    out.resize(text.size() / 4 * 3);
    char* o = out.data();
    auto val = [this](unsigned char ch) -> std::uint32_t {
        const std::uint8_t v = FDecodeTable[ch];
        return v == 255 ? 0 : (v & 63u);  // characters outside the alphabet add no bits
    };
    const auto fill = static_cast<unsigned char>(FFillChar);
    auto group = [&](unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
        const std::uint32_t v = (val(a) << 18) | (val(b) << 12) | (val(c) << 6) | val(d);
        o[0] = static_cast<char>((v >> 16) & 0xFF);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
        // A fill in the third place means the group held one byte, and a fill in the fourth place
        // means it held two. Fill characters decode as zero bits, so the surplus bytes written
        // here are overwritten by the next group or cut off at the end.
        o += c == fill ? 1 : d == fill ? 2 : 3;
    };
    // Characters below code 31 are skipped: groups without one are read in place.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; n - i >= 4; i += 4) {
        const unsigned char a = p[i], b = p[i + 1], c = p[i + 2], d = p[i + 3];
        // A group holding a skipped character ends the fast path, and the loop below resumes from
        // that group's first character.
        if ((a < 31) | (b < 31) | (c < 31) | (d < 31)) break;
        group(a, b, c, d);
    }
    unsigned char q[4];
    int k = 0;
    for (; i < n; ++i) {
        if (p[i] < 31) continue;
        // Kept characters are gathered four at a time across the skipped ones, so a group may span
        // control characters.
        q[k++] = p[i];
        if (k == 4) {
            group(q[0], q[1], q[2], q[3]);
            k = 0;
        }
    }
    // One to three leftover characters mean the kept length is no multiple of 4.
    if (k != 0) {
        out.clear();
        return false;
    }
    // Cuts the buffer back to the bytes actually produced; its capacity stays for the next call.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

void TDecoder4to3::DecodeToStream(std::string_view text, std::ostream& stream) const {
    const std::string bytes = DecodeBytes(text);
    // The whole text is decoded first, so an uneven text raises before anything reaches the
    // stream.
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
    // A file that cannot be read gives the same empty result as an empty file.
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
