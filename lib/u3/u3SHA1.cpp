#include "u3SHA1.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "u3Exception.h"

namespace u3 {

namespace {
EVP_MD_CTX* Ctx(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}
}  // namespace

TSHA1Context::TSHA1Context() {
    FCtx = EVP_MD_CTX_new();
    if (!FCtx) throw Exception("Cannot create a SHA-1 context");
    SHA1Init(*this);
}

TSHA1Context::~TSHA1Context() {
    EVP_MD_CTX_free(Ctx(FCtx));
}

void SHA1Init(TSHA1Context& context) {
    if (EVP_DigestInit_ex(Ctx(context.FCtx), EVP_sha1(), nullptr) != 1)
        throw Exception("Cannot start a SHA-1 digest");
}

void SHA1Update(TSHA1Context& context, const void* data, std::size_t length) {
    if (length == 0) return;
    if (EVP_DigestUpdate(Ctx(context.FCtx), data, length) != 1)
        throw Exception("Cannot update a SHA-1 digest");
}

void SHA1Final(TSHA1Context& context, std::uint8_t* out) {
    unsigned int n = 0;
    unsigned char md[EVP_MAX_MD_SIZE];
    if (EVP_DigestFinal_ex(Ctx(context.FCtx), md, &n) != 1 || n != SHA1DigestSize)
        throw Exception("Cannot finish a SHA-1 digest");
    for (std::size_t i = 0; i < SHA1DigestSize; ++i) out[i] = md[i];
    OPENSSL_cleanse(md, sizeof md);
    // Wipe the state; the context is usable again after SHA1Init.
    EVP_MD_CTX_reset(Ctx(context.FCtx));
}

std::string SHA1OfString(std::string_view text) {
    TSHA1Context ctx;
    SHA1Update(ctx, text.data(), text.size());
    std::uint8_t d[SHA1DigestSize];
    SHA1Final(ctx, d);
    return std::string(reinterpret_cast<const char*>(d), SHA1DigestSize);
}

std::string BytesToColonHex(const void* bytes, std::size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    if (count == 0 || !bytes) return r;
    r.reserve(count * 3);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) r += ':';
        r += kHex[p[i] >> 4];
        r += kHex[p[i] & 15];
    }
    return r;
}

std::string BytesToColonHex(std::string_view bytes) {
    return BytesToColonHex(bytes.data(), bytes.size());
}

std::string SHA1OfFileHex(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string hex = SHA1OfFileHex(fd);
    ::close(fd);
    return hex;
}

std::string SHA1OfFileHex(int fd) {
    TSHA1Context ctx;
    std::vector<char> buf(1 << 20);
    while (true) {
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::string();
        if (r == 0) break;
        SHA1Update(ctx, buf.data(), static_cast<std::size_t>(r));
    }
    std::uint8_t d[SHA1DigestSize];
    SHA1Final(ctx, d);
    return BytesToColonHex(d, SHA1DigestSize);
}

}  // namespace u3
