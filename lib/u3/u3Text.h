// Case-insensitive ASCII helpers: names, keys and paths compare this way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace u3 {

char UpCaseChar(char c);
char LowCaseChar(char c);
// ASCII letters folded; other bytes (UTF-8 included) unchanged.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// <0, 0, >0 comparing with ASCII letters folded to upper case.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Byte-wise comparison, <0, 0, >0.
int CompareStr(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view text);
bool EndsText(std::string_view suffix, std::string_view text);
bool StartsStr(std::string_view prefix, std::string_view text);
bool EndsStr(std::string_view suffix, std::string_view text);
// 1-based position of sub in text, 0 when none (case counts / ignoring ASCII case).
std::size_t Pos(std::string_view sub, std::string_view text, std::size_t offset = 1);
std::size_t PosText(std::string_view sub, std::string_view text, std::size_t offset = 1);
// True for a parameter, property or key name that holds a secret: one containing "Password"
// (without regard to case), e.g. "edtPassword.Text" or "ProxyPassword".
bool IsSecretName(std::string_view name);
// Blanks and control characters (<= ' ') removed at both ends / at the left / at the right.
std::string Trim(std::string_view text);
// The same as Trim, as a view into the text.
std::string_view TrimView(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// FNV-1a, 64 bits: a fast hash of bytes that is the same in every process and every run (for
// tables and digests of names, not where someone may choose colliding input on purpose).
// Fnv1a64Byte adds one byte to a hash begun with kFnv1a64Basis.
inline constexpr std::uint64_t kFnv1a64Basis = 14695981039346656037ull;
constexpr std::uint64_t Fnv1a64Byte(std::uint64_t hash, unsigned char byte) {
    return (hash ^ byte) * 1099511628211ull;
}
constexpr std::uint64_t Fnv1a64(std::string_view bytes) {
    std::uint64_t hash = kFnv1a64Basis;
    for (const char c : bytes) hash = Fnv1a64Byte(hash, static_cast<unsigned char>(c));
    return hash;
}

// Functors for ordered and unordered containers keyed by case-insensitive names.
struct TextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
};

}  // namespace u3
