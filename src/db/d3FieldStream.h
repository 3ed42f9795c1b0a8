// Field value streams: the tagged value encoding, field value records with ODBC type codes,
// and the typed holder that takes a value no column receives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "d3Firebird.h"
#include "u3ValueStream.h"

namespace d3 {

class TField;

// Buffered writer of tagged values to a file (or to memory when no file is given).
class TValueWriter {
public:
    explicit TValueWriter(std::FILE* file = nullptr, size_t bufferSize = 4096);
    ~TValueWriter();
    TValueWriter(const TValueWriter&) = delete;
    TValueWriter& operator=(const TValueWriter&) = delete;

    void WriteBuffer(const void* data, size_t n);  // raw bytes, no tag
    void WriteTag(std::uint8_t tag) { WriteBuffer(&tag, 1); }
    void WriteInteger(std::int64_t v);  // smallest of tags 2, 3, 4
    void WriteFloat(double v);          // tag 5, 80-bit extended
    void WriteString(const std::string& utf8);
    void WriteChar(char c) { WriteString(std::string(1, c)); }
    void WriteListBegin() { WriteTag(u3::vaList); }
    void WriteListEnd() { WriteTag(u3::vaNull); }
    void FlushBuffer();
    // Memory target only: everything written so far.
    const std::string& Bytes() const { return FMemory; }

private:
    std::FILE* FFile;
    std::vector<char> FBuf;
    size_t FUsed = 0;
    std::string FMemory;
};

// Buffered reader of tagged values; every length is checked against the bytes left.
class TValueReader {
public:
    explicit TValueReader(std::FILE* file, size_t bufferSize = 4096);
    explicit TValueReader(std::string bytes);
    TValueReader(const TValueReader&) = delete;
    TValueReader& operator=(const TValueReader&) = delete;

    void ReadBuffer(void* data, size_t n);
    std::string ReadBytes(size_t n);
    std::uint8_t ReadTag();
    std::uint8_t NextTag();  // without consuming it
    std::int64_t ReadInteger();
    double ReadFloat();
    std::string ReadString();  // UTF-8
    char ReadChar();
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList() { return NextTag() == u3::vaNull; }
    std::uint64_t Remaining() const { return FRemaining; }

private:
    void Fill();
    std::FILE* FFile = nullptr;
    std::vector<char> FBuf;
    size_t FPos = 0;
    size_t FLen = 0;
    std::uint64_t FRemaining = 0;  // bytes not yet consumed, buffered ones included
};

// 80-bit extended real conversion (little-endian, 10 bytes).
void DoubleToExtended(double v, unsigned char out[10]);
double ExtendedToDouble(const unsigned char in[10]);

// The field kinds of the data-access layer, in its order; the stream names them by ODBC code.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

// The kind of a column of ours: CHAR columns are fixed char, BIGINT large integers.
TFieldType FieldTypeOf(FieldKind kind, bool fixed);

// ODBC type codes.
int FieldTypeToODBC(TFieldType type);
int FieldTypeToODBC(FieldKind kind, bool fixed = false);
TFieldType ODBCToFieldType(int code);

// The value that n data bytes of a record of that kind carry. Texts are Windows-1252 (given as
// UTF-8); dates, times and numbers are range-checked first: a damaged one raises EDatabase.
Value DecodeFieldData(TFieldType type, const std::string& data);

// Day number of the native date form: 0001-01-01 is day 1.
constexpr int kDateDelta = 693594;

// The typed holder of a value read without a column.
class TTypeTranspher {
public:
    virtual ~TTypeTranspher() = default;
    int Type = 0;
    int Length = -1;  // -1: null
    std::vector<unsigned char> Data;
    bool IsNull() const { return Length < 0; }
    void Resize(size_t n);
    std::string AsString() const;
    double AsDate() const;
    double AsTime() const;
    double AsDateTime() const;
};

class TField16 : public TTypeTranspher {};

void WriteFieldValue(TValueWriter& w, TField& field);
void ReadFieldValue(TValueReader& r, TField& field);
void ReadTypedValue(TValueReader& r, TTypeTranspher& holder);
void WriteStringList(TValueWriter& w, const std::vector<std::string>& list);
void ReadStringList(TValueReader& r, std::vector<std::string>& list);

}  // namespace d3
