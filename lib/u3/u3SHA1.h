// SHA-1 digests: raw 20-byte digests and colon-separated upper-case hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace u3 {

constexpr std::size_t SHA1DigestSize = 20;

// A digest in progress. Wiped by SHA1Final and on destruction.
class TSHA1Context {
public:
    TSHA1Context();
    ~TSHA1Context();
    TSHA1Context(const TSHA1Context&) = delete;
    TSHA1Context& operator=(const TSHA1Context&) = delete;

private:
    friend void SHA1Init(TSHA1Context&);
    friend void SHA1Update(TSHA1Context&, const void*, std::size_t);
    friend void SHA1Final(TSHA1Context&, std::uint8_t*);
    void* FCtx = nullptr;  // the digest engine's context
};

void SHA1Init(TSHA1Context& context);
void SHA1Update(TSHA1Context& context, const void* data, std::size_t length);
// Writes the 20-byte digest to out and wipes the context (SHA1Init makes it usable again).
void SHA1Final(TSHA1Context& context, std::uint8_t* out);

// Raw digest of the text's bytes, as a 20-byte string.
std::string SHA1OfString(std::string_view text);
// "0A:1B:FF..." of the bytes; empty for count 0.
std::string BytesToColonHex(const void* bytes, std::size_t count);
std::string BytesToColonHex(std::string_view bytes);
// Colon hex of the SHA-1 of the file's content; empty when the file cannot be read.
std::string SHA1OfFileHex(const std::string& path);
// The same of what is left to read of an open file (the descriptor stays open).
std::string SHA1OfFileHex(int fd);

}  // namespace u3
