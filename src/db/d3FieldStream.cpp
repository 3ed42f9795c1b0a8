/*
 * Encodes and decodes a tagged binary value stream, in which each value is a type tag byte
 * followed by its payload in the machine's byte order. TValueWriter buffers output to a C file or,
 * without one, to an in-memory string. TValueReader reads from a seekable file or a byte string
 * and checks each read against the bytes left, so truncated input raises EDatabase instead of
 * reading past the end. On top of these primitives, each field value travels as a record: a
 * one-character null marker, a numeric type code, the writer's data size, a byte count and the
 * native bytes. ReadFieldValue maps such records into typed fields, and TTypeTranspher keeps the
 * raw bytes with their code and renders them as a date, a time or text.
 */
#include "d3FieldStream.h"

#include <cmath>
#include <cstring>

#include "d3Query.h"
#include "u3Convert.h"

namespace d3 {

// Value tags of the encoding.
using enum u3::TValueType;

namespace {

// Cuts a UTF-8 text to at most 'chars' characters.
std::string CutUtf8(const std::string& s, int chars) {
    // A count of zero or less means no limit, so the text comes back whole.
    if (chars <= 0) return s;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes that are not 10xxxxxx continuation bytes start a character, and the cut falls just
        // before the first start byte past the limit. Example: "héllo" with chars 2 counts 'h' and
        // 'é', skips é's second byte, then meets 'l' with n == 2 and returns the first 3 bytes,
        // "hé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Reads through memcpy, so the source needs no alignment for T.
template <typename T>
T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr double kMsPerDay = 86400000.0;
// Day numbers of 01.01.0001 and 31.12.9999 in the native date form.
constexpr std::int64_t kFirstDay = 1;
constexpr std::int64_t kLastDay = 3652059;

// A date value (days since 30.12.1899) checked to lie in the years 1 to 9999.
double CheckedDays(double days) {
    // The range is half-open on native day numbers shifted by kDateDelta, so any time on the last
    // day passes. NaN and infinities fail the finiteness test first, since every comparison with
    // NaN would be false.
    if (!std::isfinite(days) || days < static_cast<double>(kFirstDay - kDateDelta) ||
        days >= static_cast<double>(kLastDay + 1 - kDateDelta))
        throw EDatabase("Invalid date value in the stream");
    return days;
}

// A millisecond date-time of the native form checked the same way.
double CheckedDateTimeMs(double ms) {
    // The same half-open range expressed in milliseconds of native day numbers: from
    // kFirstDay·86400000 up to, but not including, (kLastDay+1)·86400000.
    if (!std::isfinite(ms) || ms < static_cast<double>(kFirstDay) * kMsPerDay ||
        ms >= static_cast<double>(kLastDay + 1) * kMsPerDay)
        throw EDatabase("Invalid date and time value in the stream");
    return ms;
}

// Text bytes of a record as UTF-8: Windows-1252 as the suite writes them; archives of earlier
// builds of this tool held UTF-8, which is kept where the bytes are valid UTF-8.
std::string ArchiveText(std::string bytes) {
    // Pure ASCII is valid UTF-8 and comes back unchanged; any other byte string that fails UTF-8
    // validation is taken as Windows-1252.
    return u3::IsValidUtf8(bytes) ? bytes : u3::Cp1252ToUtf8(bytes);
}

// A number that an integer field can take.
std::int64_t CheckedInteger(const Value& v) {
    // Floats are range-checked before AsInt64, because converting a non-finite or out-of-range
    // double to a 64-bit integer is undefined; ±9.2e18 stays inside the int64 range of about
    // ±9.22e18.
    if (v.IsFloat()) {
        double d = v.AsFloat();
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            throw EDatabase("Invalid number in the stream");
    }
    return v.AsInt64();
}

}  // namespace

// ---------------------------------------------------------------- extended reals

void DoubleToExtended(double v, unsigned char out[10]) {
    // Builds the 80-bit extended format: a 64-bit mantissa with an explicit integer bit in bytes
    // 0–7, then a 15-bit exponent biased by 16383 with the sign in bit 15, in bytes 8–9, all
    // little-endian.
    std::memset(out, 0, 10);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    unsigned sign = static_cast<unsigned>(bits >> 63);
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t mant = 0;
    int exp80 = 0;
    // Zero keeps an all-zero exponent and mantissa, and only the sign bit can be set, so -0.0
    // survives.
    if (e == 0 && m == 0) {
        exp80 = 0;
    } else if (e == 0x7FF) {
        // Infinity and NaN get the top exponent and the integer bit; the 52 fraction bits move up
        // 11 places, so a NaN keeps a nonzero fraction and infinity keeps none.
        exp80 = 0x7FFF;
        mant = (std::uint64_t{1} << 63) | (m << 11);
    } else if (e == 0) {
        // Subnormal double: normalise.
        int shift = 0;
        // A subnormal is shifted until its top bit reaches the implicit-one position, with each
        // shift lowering the exponent. Example: the smallest subnormal (m = 1) needs 52 shifts,
        // giving exp80 = 1 − 1023 − 52 + 16383 = 15309, which is 2^-1074.
        while (!(m & (std::uint64_t{1} << 52))) {
            m <<= 1;
            ++shift;
        }
        exp80 = 1 - 1023 - shift + 16383;
        mant = m << 11;
    } else {
        // A normal value is only rebiased from 1023 to 16383 and gains the explicit integer bit;
        // 1.0 (e = 1023) becomes exponent 16383 with mantissa 0x8000000000000000.
        exp80 = e - 1023 + 16383;
        mant = (std::uint64_t{1} << 63) | (m << 11);
    }
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(mant >> (8 * i));
    unsigned se = static_cast<unsigned>(exp80) | (sign << 15);
    out[8] = static_cast<unsigned char>(se & 0xFF);
    out[9] = static_cast<unsigned char>(se >> 8);
}

// Reads the value as mant · 2^(exp80 − 16383 − 63), with the integer bit taken as part of mant.
// Example: exponent 16383 and mantissa 2^63 give ldexp(2^63, −63) = 1.0. The 64-bit mantissa
// rounds to 53 bits, and exponents beyond the double range overflow to infinity or underflow
// towards zero.
double ExtendedToDouble(const unsigned char in[10]) {
    std::uint64_t mant = 0;
    for (int i = 0; i < 8; ++i) mant |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    unsigned se = in[8] | (in[9] << 8);
    bool neg = (se & 0x8000) != 0;
    int exp80 = static_cast<int>(se & 0x7FFF);
    double r;
    if (exp80 == 0 && mant == 0)
        r = 0.0;
    else if (exp80 == 0x7FFF)
        r = (mant << 1) ? std::nan("") : INFINITY;
    else
        r = std::ldexp(static_cast<double>(mant), exp80 - 16383 - 63);
    return neg ? -r : r;
}

// ---------------------------------------------------------------- writer

TValueWriter::TValueWriter(std::FILE* file, size_t bufferSize)
    : FFile(file), FBuf(bufferSize ? bufferSize : 1) {}

// A flush error is swallowed here because a destructor must not throw, so a write failure at this
// point goes unreported.
TValueWriter::~TValueWriter() {
    try {
        FlushBuffer();
    } catch (...) {
    }
}

// Without a file the bytes accumulate in FMemory. On a short fwrite the buffer is emptied before
// throwing, so a later flush, such as the destructor's, does not write the same bytes again.
void TValueWriter::FlushBuffer() {
    if (FUsed == 0) return;
    if (FFile) {
        if (std::fwrite(FBuf.data(), 1, FUsed, FFile) != FUsed) {
            FUsed = 0;
            throw EDatabase("Stream write error");
        }
    } else {
        FMemory.append(FBuf.data(), FUsed);
    }
    FUsed = 0;
}

void TValueWriter::WriteBuffer(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    // A block as large as the buffer or larger goes straight out after the queued bytes are
    // flushed, which keeps the output in order. Smaller blocks flush first only when they would
    // overflow the buffer.
    if (n >= FBuf.size()) {
        FlushBuffer();
        if (FFile) {
            if (std::fwrite(p, 1, n, FFile) != n) throw EDatabase("Stream write error");
        } else {
            FMemory.append(p, n);
        }
        return;
    }
    if (FUsed + n > FBuf.size()) FlushBuffer();
    std::memcpy(FBuf.data() + FUsed, p, n);
    FUsed += n;
}

// Picks the narrowest of three integer tags. Example: 100 takes vaInt8 with 1 byte, 200 takes
// vaInt16 with 2 bytes, and 70000 takes vaInt32 with 4 bytes. Values outside 32 bits raise an
// error instead of being cut.
void TValueWriter::WriteInteger(std::int64_t v) {
    if (v >= -128 && v <= 127) {
        WriteTag(vaInt8);
        auto b = static_cast<std::int8_t>(v);
        WriteBuffer(&b, 1);
    } else if (v >= -32768 && v <= 32767) {
        WriteTag(vaInt16);
        auto b = static_cast<std::int16_t>(v);
        WriteBuffer(&b, 2);
    } else {
        if (v < INT32_MIN || v > INT32_MAX) throw EDatabase("Integer out of range for the stream");
        WriteTag(vaInt32);
        auto b = static_cast<std::int32_t>(v);
        WriteBuffer(&b, 4);
    }
}

// Every float, whole-numbered or not, takes the 10-byte extended form.
void TValueWriter::WriteFloat(double v) {
    WriteTag(vaExtended);
    unsigned char e[10];
    DoubleToExtended(v, e);
    WriteBuffer(e, 10);
}

// A byte of 0x80 or above selects vaUTF8String with a 4-byte length. Pure ASCII up to 255 bytes
// takes vaString with a 1-byte length, and longer ASCII takes vaLString. ASCII reads back
// unchanged through ReadString's Windows-1252 decoding, so both paths round-trip.
void TValueWriter::WriteString(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (s.size() > 0x7FFFFFFF) throw EDatabase("Text too long for the stream");
    auto n = static_cast<std::uint32_t>(s.size());
    if (!ascii) {
        WriteTag(vaUTF8String);
        WriteBuffer(&n, 4);
    } else if (s.size() <= 255) {
        WriteTag(vaString);
        auto b = static_cast<std::uint8_t>(n);
        WriteBuffer(&b, 1);
    } else {
        WriteTag(vaLString);
        WriteBuffer(&n, 4);
    }
    WriteBuffer(s.data(), s.size());
}

// ---------------------------------------------------------------- reader

TValueReader::TValueReader(std::FILE* file, size_t bufferSize)
    : FFile(file), FBuf(bufferSize ? bufferSize : 1) {
    // The length from the current position to the end of the file becomes FRemaining, the bound
    // that every later read checks. The seek back restores the starting position.
    if (!FFile) throw EDatabase("No stream to read");
    long here = std::ftell(FFile);
    if (here < 0 || std::fseek(FFile, 0, SEEK_END) != 0) throw EDatabase("Stream is not seekable");
    long end = std::ftell(FFile);
    std::fseek(FFile, here, SEEK_SET);
    FRemaining = end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

// The whole byte string becomes the buffer, with FLen and FRemaining both set to its size.
TValueReader::TValueReader(std::string bytes) : FBuf(bytes.begin(), bytes.end()) {
    FLen = FBuf.size();
    FRemaining = FLen;
}

// Refills from the start of the buffer and leaves FLen at 0 at end of file, which the callers
// treat as an error. Without a file, nothing is refilled.
void TValueReader::Fill() {
    if (!FFile) return;
    FPos = 0;
    FLen = std::fread(FBuf.data(), 1, FBuf.size(), FFile);
}

void TValueReader::ReadBuffer(void* data, size_t n) {
    // Checking against FRemaining first makes a truncated stream fail before any byte is taken.
    // The loop then copies across as many buffer refills as the request needs.
    if (n > FRemaining) throw EDatabase("Stream read error: the data ends early");
    char* out = static_cast<char*>(data);
    while (n > 0) {
        if (FPos >= FLen) {
            Fill();
            if (FLen == 0) throw EDatabase("Stream read error");
        }
        size_t k = std::min(n, FLen - FPos);
        std::memcpy(out, FBuf.data() + FPos, k);
        FPos += k;
        out += k;
        n -= k;
        FRemaining -= k;
    }
}

// The length is checked before the string is allocated, so a corrupt length cannot request a huge
// allocation.
std::string TValueReader::ReadBytes(size_t n) {
    if (n > FRemaining) throw EDatabase("Stream read error: the data ends early");
    std::string s(n, '\0');
    if (n) ReadBuffer(s.data(), n);
    return s;
}

std::uint8_t TValueReader::ReadTag() {
    std::uint8_t t;
    ReadBuffer(&t, 1);
    return t;
}

// Returns the next byte without advancing the position or FRemaining.
std::uint8_t TValueReader::NextTag() {
    if (FRemaining == 0) throw EDatabase("Stream read error: the data ends early");
    if (FPos >= FLen) {
        Fill();
        if (FLen == 0) throw EDatabase("Stream read error");
    }
    return static_cast<std::uint8_t>(FBuf[FPos]);
}

// Only the three integer tags are accepted, and each payload is sign-extended to 64 bits.
std::int64_t TValueReader::ReadInteger() {
    std::uint8_t t = ReadTag();
    switch (t) {
        case vaInt8: {
            std::int8_t v;
            ReadBuffer(&v, 1);
            return v;
        }
        case vaInt16: {
            std::int16_t v;
            ReadBuffer(&v, 2);
            return v;
        }
        case vaInt32: {
            std::int32_t v;
            ReadBuffer(&v, 4);
            return v;
        }
        default:
            throw EDatabase("Invalid property value: integer expected");
    }
}

double TValueReader::ReadFloat() {
    std::uint8_t t = ReadTag();
    if (t == vaExtended) {
        unsigned char e[10];
        ReadBuffer(e, 10);
        return ExtendedToDouble(e);
    }
    // Stepping back one byte lets ReadInteger read the tag again. This works because ReadBuffer
    // has just copied that tag out of the current buffer, leaving FPos at least 1 with the byte
    // still in place.
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
        // An integer where a number is expected reads as that number.
        FPos--;
        FRemaining++;
        return static_cast<double>(ReadInteger());
    }
    throw EDatabase("Invalid property value: number expected");
}

// vaString and vaLString bytes are Windows-1252 and get converted to UTF-8, while vaUTF8String is
// kept as it is. For vaWString, n counts UTF-16 code units, so n is checked against half the
// remaining bytes before it is doubled.
std::string TValueReader::ReadString() {
    std::uint8_t t = ReadTag();
    switch (t) {
        case vaString: {
            std::uint8_t n;
            ReadBuffer(&n, 1);
            return u3::Cp1252ToUtf8(ReadBytes(n));
        }
        case vaLString: {
            std::uint32_t n;
            ReadBuffer(&n, 4);
            return u3::Cp1252ToUtf8(ReadBytes(n));
        }
        case vaUTF8String: {
            std::uint32_t n;
            ReadBuffer(&n, 4);
            return ReadBytes(n);
        }
        case vaWString: {
            std::uint32_t n;
            ReadBuffer(&n, 4);
            if (n > FRemaining / 2) throw EDatabase("Stream read error: the data ends early");
            return u3::Utf16LeToUtf8(ReadBytes(static_cast<size_t>(n) * 2));
        }
        default:
            throw EDatabase("Invalid property value: text expected");
    }
}

// The check applies to the UTF-8 result, so only a single ASCII character passes; any Windows-1252
// byte of 0x80 or above converts to two or more bytes and fails.
char TValueReader::ReadChar() {
    std::string s = ReadString();
    if (s.size() != 1) throw EDatabase("Invalid property value: one character expected");
    return s[0];
}

// A list is framed by a vaList tag and closed by a vaNull tag.
void TValueReader::ReadListBegin() {
    if (ReadTag() != vaList) throw EDatabase("Invalid property value: list expected");
}

void TValueReader::ReadListEnd() {
    if (ReadTag() != vaNull) throw EDatabase("Invalid property value: end of list expected");
}

// ---------------------------------------------------------------- type codes

TFieldType FieldTypeOf(FieldKind kind, bool fixed) {
    // The fixed flag affects only strings, choosing a fixed-char type over a variable one.
    switch (kind) {
        case FieldKind::String:
            return fixed ? TFieldType::ftFixedChar : TFieldType::ftString;
        case FieldKind::SmallInt:
            return TFieldType::ftSmallint;
        case FieldKind::Integer:
            return TFieldType::ftInteger;
        case FieldKind::LargeInt:
            return TFieldType::ftLargeint;
        case FieldKind::Float:
            return TFieldType::ftFloat;
        case FieldKind::Date:
            return TFieldType::ftDate;
        case FieldKind::Time:
            return TFieldType::ftTime;
        case FieldKind::DateTime:
            return TFieldType::ftDateTime;
        case FieldKind::Blob:
            return TFieldType::ftBlob;
        case FieldKind::Memo:
            return TFieldType::ftMemo;
        case FieldKind::Boolean:
            return TFieldType::ftBoolean;
        case FieldKind::Unknown:
            break;
    }
    return TFieldType::ftUnknown;
}

// Maps field types to the stream's codes: 4 for integers, 8 for floats, 9 for date, 10 for time,
// 11 for date-time, 1 for text and binary kinds, and -1 for the rest.
int FieldTypeToODBC(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
            return 4;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
            return 8;
        case TFieldType::ftDate:
            return 9;
        case TFieldType::ftTime:
            return 10;
        case TFieldType::ftDateTime:
            return 11;
        case TFieldType::ftUnknown:
        case TFieldType::ftString:
        case TFieldType::ftBoolean:
        case TFieldType::ftBCD:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftTypedBinary:
            return 1;
        default:
            // Auto-increment, the two OLE kinds and every kind after the typed-binary kind.
            return -1;
    }
}

int FieldTypeToODBC(FieldKind kind, bool fixed) {
    return FieldTypeToODBC(FieldTypeOf(kind, fixed));
}

// Accepts more codes than FieldTypeToODBC produces, and several collapse into one type; for
// example 2, 3, 6, 7 and 8 all read as float. An unlisted code gives ftUnknown, which
// DecodeFieldData reads as text.
TFieldType ODBCToFieldType(int code) {
    switch (code) {
        case -7:
            return TFieldType::ftBoolean;
        case -6:
            return TFieldType::ftSmallint;
        case -5:
            return TFieldType::ftInteger;
        case -4:
        case -2:
            return TFieldType::ftBlob;
        case -1:
            return TFieldType::ftMemo;
        case 1:
        case 12:
            return TFieldType::ftString;
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
            return TFieldType::ftFloat;
        case 4:
            return TFieldType::ftInteger;
        case 5:
            return TFieldType::ftSmallint;
        case 9:
            return TFieldType::ftDate;
        case 10:
            return TFieldType::ftTime;
        case 11:
            return TFieldType::ftDateTime;
        default:
            return TFieldType::ftUnknown;
    }
}

// ---------------------------------------------------------------- field value records

void WriteFieldValue(TValueWriter& w, TField& f) {
    // A null value writes only the marker '1'. Any other value writes '0', the type code, the
    // field's DataSize, a byte count and the bytes themselves.
    const Value& v = f.AsValue();
    if (v.IsNull()) {
        w.WriteChar('1');
        return;
    }
    w.WriteChar('0');
    w.WriteInteger(FieldTypeToODBC(f.DataType, f.Fixed));
    w.WriteInteger(f.DataSize);
    unsigned char native[8] = {0};
    size_t n = 0;
    switch (f.DataType) {
        case FieldKind::Blob:
        case FieldKind::Memo:
        case FieldKind::String:
        case FieldKind::Unknown: {
            std::string s = v.AsString();
            // A fixed-width string loses its trailing pad spaces before it is written.
            if (f.Fixed) {
                size_t e = s.size();
                while (e > 0 && s[e - 1] == ' ') --e;
                s.resize(e);
            }
            // Texts travel in the suite's 8-bit code page; binary blobs as their bytes.
            if (f.DataType != FieldKind::Blob) {
                std::string cp;
                // A character outside Windows-1252 fails the whole write instead of being
                // replaced.
                if (!u3::TryUtf8ToCp1252(s, cp))
                    throw EDatabase("The value of field " + f.FieldName +
                                    " holds a character that Windows-1252 cannot hold");
                s = std::move(cp);
            }
            // The byte count written is that of the converted text, not of the UTF-8 original.
            w.WriteInteger(static_cast<std::int64_t>(s.size()));
            w.WriteBuffer(s.data(), s.size());
            return;
        }
        case FieldKind::SmallInt: {
            auto x = static_cast<std::int16_t>(v.AsInt64());
            std::memcpy(native, &x, 2);
            n = 2;
            break;
        }
        case FieldKind::Integer: {
            auto x = static_cast<std::int32_t>(v.AsInt64());
            std::memcpy(native, &x, 4);
            n = 4;
            break;
        }
        case FieldKind::LargeInt: {
            std::int64_t x = v.AsInt64();
            std::memcpy(native, &x, 8);
            n = 8;
            break;
        }
        case FieldKind::Boolean: {
            // A boolean is stored as a 16-bit -1 for true or 0 for false.
            std::int16_t x = v.AsInt64() ? -1 : 0;
            std::memcpy(native, &x, 2);
            n = 2;
            break;
        }
        case FieldKind::Float: {
            double x = v.AsFloat();
            std::memcpy(native, &x, 8);
            n = 8;
            break;
        }
        case FieldKind::Date: {
            // The day is floored before kDateDelta shifts it to a native day number, so a negative
            // value with a time part, such as -1.25, lands on day -2.
            auto x =
                static_cast<std::int32_t>(std::floor(CheckedDays(v.AsDateTime()))) + kDateDelta;
            std::memcpy(native, &x, 4);
            n = 4;
            break;
        }
        case FieldKind::Time: {
            double d = CheckedDays(v.AsDateTime());
            // The time is the magnitude of the day fraction in milliseconds; 0.5 gives 43200000.
            // The magnitude matches the DateTime decoding, which subtracts the time for negative
            // days.
            auto x =
                static_cast<std::int32_t>(std::llround(std::fabs(d - std::trunc(d)) * kMsPerDay));
            std::memcpy(native, &x, 4);
            n = 4;
            break;
        }
        case FieldKind::DateTime: {
            double d = CheckedDays(v.AsDateTime());
            // A date-time is the native day number times 86400000 plus the time in milliseconds.
            // Example: 1.5 gives whole 1 and ms 43200000, so x = (1 + kDateDelta)·86400000 +
            // 43200000.
            double whole = std::trunc(d);
            double ms = std::round(std::fabs(d - whole) * kMsPerDay);
            double x = (whole + kDateDelta) * kMsPerDay + ms;
            std::memcpy(native, &x, 8);
            n = 8;
            break;
        }
    }
    // Numeric kinds write their native width (2, 4 or 8) as the byte count, followed by the bytes.
    w.WriteInteger(static_cast<std::int64_t>(n));
    w.WriteBuffer(native, n);
}

// Up to 8 bytes are copied into a zeroed buffer, so short data reads as zero-padded. For integers,
// the byte count picks the width: 1 and 2 bytes are sign-extended, 8 or more read 64 bits, and any
// other length reads 32 bits of the padded copy.
Value DecodeFieldData(TFieldType k, const std::string& data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    unsigned char buf[8] = {0};
    std::memcpy(buf, p, std::min<size_t>(n, 8));
    switch (k) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftAutoInc:
            if (n == 1) return Value(static_cast<std::int64_t>(static_cast<std::int8_t>(buf[0])));
            if (n == 2) return Value(static_cast<std::int64_t>(Load<std::int16_t>(buf)));
            if (n >= 8) return Value(Load<std::int64_t>(buf));
            return Value(static_cast<std::int64_t>(Load<std::int32_t>(buf)));
        case TFieldType::ftWord:
            return Value(static_cast<std::int64_t>(Load<std::uint16_t>(buf)));
        // Any nonzero byte makes the value true, so 1 and -1 both read as true.
        case TFieldType::ftBoolean: {
            bool any = false;
            for (size_t i = 0; i < n; ++i) any = any || p[i];
            return Value(static_cast<std::int64_t>(any ? 1 : 0));
        }
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: {
            // Exactly 4 bytes read as a single-precision float and anything else as a double; a
            // non-finite result is rejected.
            double d = n == 4 ? static_cast<double>(Load<float>(buf)) : Load<double>(buf);
            if (!std::isfinite(d)) throw EDatabase("Invalid number in the stream");
            return Value(d);
        }
        case TFieldType::ftDate: {
            // The native day number is range-checked before kDateDelta shifts it into the value's
            // day numbering.
            std::int64_t day = Load<std::int32_t>(buf);
            if (day < kFirstDay || day > kLastDay)
                throw EDatabase("Invalid date value in the stream");
            return Value(DateTimeValue{static_cast<double>(day - kDateDelta)});
        }
        case TFieldType::ftTime: {
            std::int32_t ms = Load<std::int32_t>(buf);
            // A time must lie from 0 up to, but not including, one full day in milliseconds.
            if (ms < 0 || ms >= 86400000) throw EDatabase("Invalid time value in the stream");
            return Value(DateTimeValue{static_cast<double>(ms) / kMsPerDay});
        }
        case TFieldType::ftDateTime: {
            // The milliseconds split into a whole day and the rest. For a negative day the time is
            // subtracted, so its magnitude stays the time of day; a day of -2 after the shift with
            // 6 hours left gives -2.25.
            double ms = CheckedDateTimeMs(Load<double>(buf));
            double day = std::floor(ms / kMsPerDay);
            double rest = ms - day * kMsPerDay;
            day -= kDateDelta;
            return Value(DateTimeValue{day >= 0 ? day + rest / kMsPerDay : day - rest / kMsPerDay});
        }
        default: {
            // Other codes read as text cut at the first NUL byte, then decoded through
            // ArchiveText.
            size_t z = data.find('\0');
            return Value(ArchiveText(z == std::string::npos ? data : data.substr(0, z)));
        }
    }
}

// A null record clears the field. Otherwise the writer's data size is read and ignored, and the
// byte count is checked against the remaining bytes before anything is allocated.
void ReadFieldValue(TValueReader& r, TField& f) {
    if (r.ReadChar() == '1') {
        f.Clear();
        return;
    }
    TFieldType k = ODBCToFieldType(static_cast<int>(r.ReadInteger()));
    r.ReadInteger();  // data size of the writer's field
    std::int64_t n = r.ReadInteger();
    if (n < 0 || static_cast<std::uint64_t>(n) > r.Remaining())
        throw EDatabase("Invalid field value length");
    std::string data = r.ReadBytes(static_cast<size_t>(n));
    // Blobs skip type decoding: memo text goes through ArchiveText, and binary data keeps its raw
    // bytes.
    if (f.IsBlob()) {
        // Text blobs travel in the suite's 8-bit code page; binary blobs as their bytes.
        if (f.DataType == FieldKind::Memo) data = ArchiveText(std::move(data));
        f.SetValue(Value(std::move(data)));
        return;
    }
    Value v = DecodeFieldData(k, data);
    // A date-time read into a date field keeps only the floored day.
    if (k == TFieldType::ftDateTime && f.DataType == FieldKind::Date)
        v = Value(DateTimeValue{std::floor(v.AsDateTime())});
    // The conversions the field's kind needs, checked before they are made.
    switch (f.DataType) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::LargeInt:
        case FieldKind::Boolean:
            if (!v.IsText()) v = Value(CheckedInteger(v));
            break;
        case FieldKind::Date:
        case FieldKind::Time:
        case FieldKind::DateTime:
            if (!v.IsText() && !v.IsNull()) v = Value(DateTimeValue{CheckedDays(v.AsDateTime())});
            break;
        default:
            break;
    }
    // Errors from setting the value are swallowed. The record has already been consumed, so
    // reading continues with the next value.
    try {
        switch (f.DataType) {
            case FieldKind::String:
                // A string is cut to the field's size counted in characters, not bytes.
                f.SetValue(Value(CutUtf8(v.AsString(), f.Size)));
                break;
            case FieldKind::SmallInt:
            case FieldKind::Integer:
            case FieldKind::LargeInt:
            case FieldKind::Boolean:
                f.SetValue(Value(CheckedInteger(v)));
                break;
            case FieldKind::Float:
                f.SetValue(Value(v.AsFloat()));
                break;
            case FieldKind::Date:
                f.SetValue(Value(DateTimeValue{std::floor(CheckedDays(v.AsDateTime()))}));
                break;
            case FieldKind::Time:
            case FieldKind::DateTime:
                f.SetValue(Value(DateTimeValue{CheckedDays(v.AsDateTime())}));
                break;
            default:
                f.SetValue(v);
                break;
        }
    } catch (const EDatabase&) {
        // A value the field cannot take leaves the field as it was.
    }
}

// A null record sets Length to -1. The buffer is one byte longer than the data and zero-filled, so
// text always ends in a NUL byte.
void ReadTypedValue(TValueReader& r, TTypeTranspher& h) {
    if (r.ReadChar() == '1') {
        h.Length = -1;
        return;
    }
    h.Type = static_cast<int>(r.ReadInteger());
    r.ReadInteger();
    std::int64_t n = r.ReadInteger();
    if (n < 0 || static_cast<std::uint64_t>(n) > r.Remaining())
        throw EDatabase("Invalid field value length");
    h.Resize(static_cast<size_t>(n) + 1);
    if (n) r.ReadBuffer(h.Data.data(), static_cast<size_t>(n));
    // A date-time of at least 8 bytes is rewritten into the 16-byte layout that AsDateTime reads:
    // six 16-bit words for year, month, day, hour, minute and second, then a 32-bit fraction.
    // Example: a rest of 45296789 ms gives 12:34:56, and the 789 ms are dropped.
    if (h.Type == 11 && n >= 8) {
        double ms = CheckedDateTimeMs(Load<double>(h.Data.data()));
        double day = std::floor(ms / kMsPerDay);
        auto rest = static_cast<std::int64_t>(ms - day * kMsPerDay);
        int y, m, d;
        DecodeDateDays(day - kDateDelta, y, m, d);
        std::uint16_t words[6] = {static_cast<std::uint16_t>(y),
                                  static_cast<std::uint16_t>(m),
                                  static_cast<std::uint16_t>(d),
                                  static_cast<std::uint16_t>(rest / 3600000),
                                  static_cast<std::uint16_t>((rest / 60000) % 60),
                                  static_cast<std::uint16_t>((rest / 1000) % 60)};
        std::uint32_t fraction = 0;
        // Resize zero-fills the buffer, so the words must be copied in after it.
        h.Resize(16);
        std::memcpy(h.Data.data(), words, 12);
        std::memcpy(h.Data.data() + 12, &fraction, 4);
    }
}

void WriteStringList(TValueWriter& w, const std::vector<std::string>& list) {
    w.WriteListBegin();
    for (const std::string& s : list) w.WriteString(s);
    w.WriteListEnd();
}

// The list is cleared first, so it holds only what the stream contains.
void ReadStringList(TValueReader& r, std::vector<std::string>& list) {
    list.clear();
    r.ReadListBegin();
    while (!r.EndOfList()) list.push_back(r.ReadString());
    r.ReadListEnd();
}

// ---------------------------------------------------------------- typed holder

void TTypeTranspher::Resize(size_t n) {
    // The buffer grows but never shrinks, and all of it is zeroed. Length records the requested
    // size even when Data is larger.
    if (n >= Data.size()) Data.resize(n);
    std::fill(Data.begin(), Data.end(), 0);
    Length = static_cast<int>(n);
}

// The first 4 bytes are a native day number shifted back by kDateDelta; shorter data gives 0.
double TTypeTranspher::AsDate() const {
    if (Data.size() < 4) return 0;
    return static_cast<double>(static_cast<std::int64_t>(Load<std::int32_t>(Data.data())) -
                               kDateDelta);
}

// Hour, minute and second are three 16-bit words, turned into a fraction of a day.
double TTypeTranspher::AsTime() const {
    if (Data.size() < 6) return 0;
    auto h = Load<std::uint16_t>(Data.data());
    auto m = Load<std::uint16_t>(Data.data() + 2);
    auto s = Load<std::uint16_t>(Data.data() + 4);
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

// A fraction under 1000 counts as milliseconds; a larger one keeps its first three decimal digits,
// so 123456789 gives 123 ms. An invalid date gives 0.
double TTypeTranspher::AsDateTime() const {
    if (Data.size() < 16) return 0;
    std::uint16_t w[6];
    std::memcpy(w, Data.data(), 12);
    auto fraction = Load<std::uint32_t>(Data.data() + 12);
    double ms = fraction < 1000 ? fraction : std::stod(std::to_string(fraction).substr(0, 3));
    double date = 0;
    try {
        date = EncodeDateDays(w[0], w[1], w[2]);
    } catch (const EDatabase&) {
        return 0;
    }
    return date + (w[3] * 3600.0 + w[4] * 60.0 + w[5] + ms / 1000.0) / 86400.0;
}

// The type code picks the rendering. For codes 4 and 5, a Length of 3 means a 2-byte payload plus
// the NUL byte that ReadTypedValue adds. Time is printed as hh:mm:ss rounded to whole seconds, and
// code -6 reads its first byte as one Windows-1252 character.
std::string TTypeTranspher::AsString() const {
    if (IsNull()) return {};
    auto text = [&] {
        std::string s(reinterpret_cast<const char*>(Data.data()), Data.size());
        size_t z = s.find('\0');
        return ArchiveText(z == std::string::npos ? s : s.substr(0, z));
    };
    unsigned char b[8] = {0};
    std::memcpy(b, Data.data(), std::min<size_t>(Data.size(), 8));
    switch (Type) {
        case 1:
        case 2:
        case 3:
        case 12:
        case -5:
        case -1:
            return text();
        case 4:
        case 5:
            if (Length == 3)
                return std::to_string(Load<std::int16_t>(b));  // a 16-bit value and its zero byte
            return std::to_string(Load<std::int32_t>(b));
        case 6:
        case 8:
            return FloatText(Load<double>(b));
        case 7:
            return FloatText(static_cast<double>(Load<float>(b)));
        case 9:
            return DateTimeText(std::floor(AsDate()));
        case 10: {
            double t = AsTime();
            auto secs = static_cast<long long>(std::llround(t * 86400.0));
            char buf[64];
            std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, (secs / 60) % 60,
                          secs % 60);
            return buf;
        }
        case 11:
            return DateTimeText(AsDateTime());
        case -7:
            return std::to_string(static_cast<int>(b[0]));
        case -6:
            return ArchiveText(std::string(1, static_cast<char>(b[0])));
        case -4:
            return "BINARY";
        default:
            return "unknown";
    }
}

}  // namespace d3
