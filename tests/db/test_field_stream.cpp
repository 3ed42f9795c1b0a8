// The tagged value encoding and field value records.
#include <gtest/gtest.h>

#include "DbTestUtil.h"
#include "d3Database.h"
#include "d3FieldStream.h"

#include <climits>
#include <limits>

using namespace d3;

namespace {

// Builds a byte string from small integers; values above 127 wrap to negative chars and keep their
// bit pattern.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

TEST(ValueStreamTest, IntegersTakeTheSmallestTag) {
    TValueWriter w;
    w.WriteInteger(-100);
    w.WriteInteger(200);
    w.WriteInteger(70000);
    w.FlushBuffer();
    // -100 fits one signed byte, so tag 2 carries 0x9C, its two's complement. 200 does not fit, so
    // tag 3 carries the two little-endian bytes 200, 0. 70000 is 0x00011170, so tag 4 carries four
    // bytes: 0x70, 0x11, 1, 0.
    EXPECT_EQ(w.Bytes(), Bytes({2, 0x9C, 3, 200, 0, 4, 0x70, 0x11, 1, 0}));
    TValueReader r(w.Bytes());
    EXPECT_EQ(r.ReadInteger(), -100);
    EXPECT_EQ(r.ReadInteger(), 200);
    EXPECT_EQ(r.ReadInteger(), 70000);
}

TEST(ValueStreamTest, TextsAndExtendedReals) {
    TValueWriter w;
    w.WriteString("abc");
    w.WriteString(std::string(300, 'x'));
    w.WriteString("Petição");
    w.WriteFloat(0.0);
    w.WriteFloat(-1234.5);
    w.FlushBuffer();
    const std::string& b = w.Bytes();
    // "abc" takes tag 6 with a one-byte length. 300 characters need tag 12 with a four-byte
    // length: 0x2C, 1, 0, 0 is 0x12C, which is 300.
    EXPECT_EQ(b.substr(0, 5), Bytes({6, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(b.substr(5, 5), Bytes({12, 0x2C, 1, 0, 0}));
    // 5 + 5 + 300 = 310 is where "Petição" starts; its tag is 20, not 6.
    EXPECT_EQ(static_cast<int>(b[310]), 20);
    TValueReader r(b);
    EXPECT_EQ(r.ReadString(), "abc");
    EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
    EXPECT_EQ(r.ReadString(), "Petição");
    EXPECT_EQ(r.ReadFloat(), 0.0);
    EXPECT_EQ(r.ReadFloat(), -1234.5);
    // Zero remaining bytes shows that each read consumed exactly its value.
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ValueStreamTest, EightBitAndWideTextsAreReadAsUtf8) {
    // A tag-6 text is read as Windows-1252, so 0xE3 becomes ã and 0x80 becomes €. Tag 18 carries a
    // four-byte count of 2, then two 16-bit little-endian units, 0x20AC (€) and 'a'.
    TValueReader r(Bytes({6, 3, 'S', 0xE3, 0x80, 18, 2, 0, 0, 0, 0xAC, 0x20, 'a', 0}));
    EXPECT_EQ(r.ReadString(), "Sã€");
    EXPECT_EQ(r.ReadString(), "€a");
}

TEST(ValueStreamTest, BadInputIsRefused) {
    // A length beyond the data, a wrong tag, a truncated value.
    for (const std::string& bad : {Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), Bytes({7, 1}),
                                   Bytes({4, 1, 2}), Bytes({20, 5, 0, 0, 0, 'a'}), std::string()}) {
        TValueReader r(bad);
        EXPECT_THROW(r.ReadString(), EDatabase);
    }
    // ReadChar accepts only a one-character text, so "ab" throws.
    TValueReader r(Bytes({6, 2, 'a', 'b'}));
    EXPECT_THROW(r.ReadChar(), EDatabase);
}

TEST(TypeMappingTest, OdbcCodesBothWays) {
    EXPECT_EQ(FieldTypeToODBC(FieldKind::SmallInt), 4);
    EXPECT_EQ(FieldTypeToODBC(FieldKind::DateTime), 11);
    EXPECT_EQ(FieldTypeToODBC(FieldKind::LargeInt), -1);
    EXPECT_EQ(FieldTypeToODBC(FieldKind::Memo), 1);
    EXPECT_EQ(ODBCToFieldType(-4), TFieldType::ftBlob);
    EXPECT_EQ(ODBCToFieldType(12), TFieldType::ftString);
    EXPECT_EQ(ODBCToFieldType(7), TFieldType::ftFloat);
    EXPECT_EQ(ODBCToFieldType(-3), TFieldType::ftUnknown);
}

TEST(TypeMappingTest, EveryFieldKindHasItsCode) {
    using F = TFieldType;
    // Field kind to code, in the data-access layer's order.
    const std::pair<F, int> toCode[] = {
        {F::ftUnknown, 1},     {F::ftString, 1},      {F::ftSmallint, 4},   {F::ftInteger, 4},
        {F::ftWord, 4},        {F::ftBoolean, 1},     {F::ftFloat, 8},      {F::ftCurrency, 8},
        {F::ftBCD, 1},         {F::ftDate, 9},        {F::ftTime, 10},      {F::ftDateTime, 11},
        {F::ftBytes, 1},       {F::ftVarBytes, 1},    {F::ftAutoInc, -1},   {F::ftBlob, 1},
        {F::ftMemo, 1},        {F::ftGraphic, 1},     {F::ftFmtMemo, 1},    {F::ftParadoxOle, -1},
        {F::ftDBaseOle, -1},   {F::ftTypedBinary, 1}, {F::ftCursor, -1},    {F::ftFixedChar, -1},
        {F::ftWideString, -1}, {F::ftLargeint, -1},   {F::ftADT, -1},       {F::ftArray, -1},
        {F::ftReference, -1},  {F::ftDataSet, -1},    {F::ftOraBlob, -1},   {F::ftOraClob, -1},
        {F::ftVariant, -1},    {F::ftInterface, -1},  {F::ftIDispatch, -1}, {F::ftGuid, -1},
        {F::ftTimeStamp, -1},  {F::ftFMTBcd, -1}};
    // The table lists every field kind, so a kind added without a code shows up as a failure.
    for (const auto& [kind, code] : toCode)
        EXPECT_EQ(FieldTypeToODBC(kind), code) << static_cast<int>(kind);
    // Code to field kind.
    const std::pair<int, F> toKind[] = {
        {-7, F::ftBoolean}, {-6, F::ftSmallint}, {-5, F::ftInteger},  {-4, F::ftBlob},
        {-3, F::ftUnknown}, {-2, F::ftBlob},     {-1, F::ftMemo},     {0, F::ftUnknown},
        {1, F::ftString},   {2, F::ftFloat},     {3, F::ftFloat},     {4, F::ftInteger},
        {5, F::ftSmallint}, {6, F::ftFloat},     {7, F::ftFloat},     {8, F::ftFloat},
        {9, F::ftDate},     {10, F::ftTime},     {11, F::ftDateTime}, {12, F::ftString},
        {13, F::ftUnknown}, {-8, F::ftUnknown}};
    for (const auto& [code, kind] : toKind) EXPECT_EQ(ODBCToFieldType(code), kind) << code;
    // Columns of ours: CHAR is fixed char, BIGINT a large integer.
    EXPECT_EQ(FieldTypeOf(FieldKind::String, true), F::ftFixedChar);
    EXPECT_EQ(FieldTypeToODBC(FieldKind::String, true), -1);
    EXPECT_EQ(FieldTypeToODBC(FieldKind::String, false), 1);
    EXPECT_EQ(FieldTypeOf(FieldKind::LargeInt, false), F::ftLargeint);
}

namespace {
// These copy the raw bytes in host order, the form in which records carry dates, times and reals.
std::string Int32(std::int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string Double(double v) {
    return std::string(reinterpret_cast<const char*>(&v), 8);
}
}  // namespace

TEST(FieldDataTest, DamagedDatesTimesAndNumbersAreErrors) {
    using F = TFieldType;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Refused: day 0 and negative days; 3652060, one past the last date; a time of -1 ms or
    // 86400000 ms, which is a whole day; and a date-time that is NaN, infinite, 1e300 or 0. Floats
    // that are NaN or -inf are refused too.
    const std::pair<F, std::string> damaged[] = {
        {F::ftDate, Int32(0)},        {F::ftDate, Int32(-1)},         {F::ftDate, Int32(INT32_MIN)},
        {F::ftDate, Int32(3652060)},  // 01.01.10000
        {F::ftTime, Int32(-1)},       {F::ftTime, Int32(86400000)},   {F::ftDateTime, Double(nan)},
        {F::ftDateTime, Double(inf)}, {F::ftDateTime, Double(1e300)}, {F::ftDateTime, Double(0)},
        {F::ftFloat, Double(nan)},    {F::ftFloat, Double(-inf)},
    };
    for (const auto& [kind, data] : damaged)
        EXPECT_THROW(DecodeFieldData(kind, data), EDatabase) << static_cast<int>(kind);
    // The limits themselves and ordinary values.
    EXPECT_EQ(DecodeFieldData(F::ftDate, Int32(1)).AsDateTime(), EncodeDateDays(1, 1, 1));
    EXPECT_EQ(DecodeFieldData(F::ftDate, Int32(3652059)).AsDateTime(),
              EncodeDateDays(9999, 12, 31));
    // 43200000 ms is half of 86400000, so the time decodes to 0.5 of a day.
    EXPECT_DOUBLE_EQ(DecodeFieldData(F::ftTime, Int32(43200000)).AsDateTime(), 0.5);
    // A date-time is stored as milliseconds, (days + kDateDelta) * 86400000; decoding gives back
    // the day value.
    EXPECT_DOUBLE_EQ(
        DecodeFieldData(F::ftDateTime,
                        Double((EncodeDateDays(2023, 7, 14) + kDateDelta) * 86400000.0))
            .AsDateTime(),
        EncodeDateDays(2023, 7, 14));
    // A word is unsigned, so 0xFFFF is 65535, not -1.
    EXPECT_EQ(DecodeFieldData(F::ftWord, std::string("\xFF\xFF", 2)).AsInt64(), 65535);
    EXPECT_EQ(DecodeFieldData(F::ftString, "Jo\xE3o").AsString(), "João");

    // A damaged date-time in a record is an error for the holder too.
    TValueWriter w;
    // A type-11 record whose eight data bytes are NaN must also throw when read into the holder.
    w.WriteChar('0');
    w.WriteInteger(11);
    w.WriteInteger(8);
    w.WriteInteger(8);
    const std::string bad = Double(nan);
    w.WriteBuffer(bad.data(), bad.size());
    w.FlushBuffer();
    TValueReader r(w.Bytes());
    TField16 h;
    EXPECT_THROW(ReadTypedValue(r, h), EDatabase);
}

// WHERE 1 = 0 opens LOCKINFO with no rows. Insert then gives an empty row whose four fields the
// tests set and read without writing to the table.
class FieldRecordTest : public d3test::ConnectedDbTest {
protected:
    std::unique_ptr<TFullQuery> q;
    void SetUp() override {
        d3test::ConnectedDbTest::SetUp();
        if (HasFatalFailure()) return;
        q = db.NewFullQuery();
        q->SetSelectSQL(
            {"SELECT ID_LOCKINFO, LI_NAME, LI_DATE, LI_ATTR FROM LOCKINFO WHERE 1 = 0"});
        q->Open();
        q->Insert();
    }
};

TEST_F(FieldRecordTest, GoldenBytesOfNullIntegerAndEmptyText) {
    TValueWriter w;
    q->FieldByName("LI_NAME").Clear();
    WriteFieldValue(w, q->FieldByName("LI_NAME"));
    q->FieldByName("ID_LOCKINFO").SetValue(5);
    WriteFieldValue(w, q->FieldByName("ID_LOCKINFO"));
    q->FieldByName("LI_NAME").SetValue("");
    WriteFieldValue(w, q->FieldByName("LI_NAME"));
    w.FlushBuffer();
    // A null field is the one-character text "1" alone. A value starts with "0", then type, size
    // and data length as tagged integers, then the raw data with no tag. Integer 5 is type 4, size
    // 4, length 4 and bytes 5 0 0 0. The empty LI_NAME is type 1 with size 61 and length 0.
    EXPECT_EQ(w.Bytes(), Bytes({6, 1, '1',                                 // null
                                6, 1, '0', 2, 4, 2, 4,  2, 4, 5, 0, 0, 0,  // integer 5
                                6, 1, '0', 2, 1, 2, 61, 2, 0}));           // empty text
}

TEST_F(FieldRecordTest, RecordsRoundTripAndConvertBetweenKinds) {
    TValueWriter w;
    q->FieldByName("ID_LOCKINFO").SetValue(-7);
    q->FieldByName("LI_NAME").SetValue("Ação");
    // 0.75 of a day is 18:00, which the holder shows below.
    double when = EncodeDateDays(2023, 7, 14) + 0.75;
    q->FieldByName("LI_DATE").SetValue(DateTimeValue{when});
    q->FieldByName("LI_ATTR").SetValue(std::string(600, 'z'));
    for (int i = 0; i < 4; ++i) WriteFieldValue(w, q->Fields(i));
    w.FlushBuffer();

    // Cancel drops the row and Insert gives a fresh one, so the values checked next come only from
    // the stream.
    q->Cancel();
    q->Insert();
    TValueReader r(w.Bytes());
    for (int i = 0; i < 4; ++i) ReadFieldValue(r, q->Fields(i));
    EXPECT_EQ(q->FieldByName("ID_LOCKINFO").AsInteger(), -7);
    EXPECT_EQ(q->FieldByName("LI_NAME").AsString(), "Ação");
    EXPECT_DOUBLE_EQ(q->FieldByName("LI_DATE").AsDateTime(), when);
    EXPECT_EQ(q->FieldByName("LI_ATTR").AsString(), std::string(600, 'z'));

    // The same records into a holder: the date-time becomes the ODBC structure.
    TValueReader r2(w.Bytes());
    TField16 h;
    ReadTypedValue(r2, h);
    EXPECT_EQ(h.AsString(), "-7");
    ReadTypedValue(r2, h);
    EXPECT_EQ(h.AsString(), "Ação");
    ReadTypedValue(r2, h);
    EXPECT_EQ(h.AsString(), "14.07.2023 18:00:00");
}

TEST_F(FieldRecordTest, SmallIntegerIntoIntegerAndTooLongTextIsCut) {
    // Type 5 (small integer), size 2, two bytes of -2.
    std::string rec = Bytes({6, 1, '0', 2, 5, 2, 2, 2, 2, 0xFE, 0xFF});
    TValueReader r(rec);
    ReadFieldValue(r, q->FieldByName("ID_LOCKINFO"));
    EXPECT_EQ(q->FieldByName("ID_LOCKINFO").AsInteger(), -2);
    TValueWriter w;
    w.WriteChar('0');
    w.WriteInteger(1);
    w.WriteInteger(100);
    w.WriteInteger(100);
    std::string text(100, 'q');
    w.WriteBuffer(text.data(), text.size());
    w.FlushBuffer();
    TValueReader r2(w.Bytes());
    ReadFieldValue(r2, q->FieldByName("LI_NAME"));
    // The 100-character text is cut to the 60 characters that LI_NAME holds.
    EXPECT_EQ(q->FieldByName("LI_NAME").AsString(), std::string(60, 'q'));
}

TEST_F(FieldRecordTest, EightBitTextOfOlderArchivesIsStoredAsUtf8) {
    // "João" in Windows-1252 into a text field, "Ação" in UTF-8 and "Ação" in Windows-1252 into
    // a text blob; the record is then posted to the database.
    auto blobs = db.NewFullQuery();
    blobs->SetSelectSQL(
        {"SELECT ID_FQ, ID_TABLENAME, TNLARGENAME, FQSELECT, FQUPDATE FROM QUERYSTATEMENT WHERE 1 "
         "= 0"});
    blobs->InsertSQL() = {
        "INSERT INTO QUERYSTATEMENT (ID_FQ, ID_TABLENAME, TNLARGENAME, FQSELECT, FQUPDATE) VALUES "
        "(:ID_FQ, :ID_TABLENAME, :TNLARGENAME, :FQSELECT, :FQUPDATE)"};
    db.StartTransaction();
    blobs->Open();
    blobs->Insert();
    blobs->FieldByName("ID_FQ").SetValue(500);
    blobs->FieldByName("ID_TABLENAME").SetValue(500);
    // The first record is type 1, size 121, with four Windows-1252 bytes. The second carries six
    // UTF-8 bytes and the third the same word in four Windows-1252 bytes. The two blob texts end
    // up as the same UTF-8 text.
    std::string recs = Bytes({6, 1, '0', 2, 1, 2, 121, 2, 4, 'J', 'o', 0xE3, 'o'}) +
                       Bytes({6, 1, '0', 2, 1, 2, 0, 2, 6, 'A', 0xC3, 0xA7, 0xC3, 0xA3, 'o'}) +
                       Bytes({6, 1, '0', 2, 1, 2, 0, 2, 4, 'A', 0xE7, 0xE3, 'o'});
    TValueReader r(recs);
    ReadFieldValue(r, blobs->FieldByName("TNLARGENAME"));
    ReadFieldValue(r, blobs->FieldByName("FQSELECT"));
    ReadFieldValue(r, blobs->FieldByName("FQUPDATE"));
    EXPECT_EQ(blobs->FieldByName("TNLARGENAME").AsString(), "João");
    EXPECT_EQ(blobs->FieldByName("FQSELECT").AsString(), "Ação");
    EXPECT_EQ(blobs->FieldByName("FQUPDATE").AsString(), "Ação");
    // Posting shows that the database accepts the converted texts, and reading them back shows
    // they were stored unchanged.
    EXPECT_NO_THROW(blobs->Post());
    auto back = db.NewQuery();
    back->SetSQLText("SELECT TNLARGENAME, FQUPDATE FROM QUERYSTATEMENT WHERE ID_FQ = 500");
    back->Open();
    EXPECT_EQ(back->Fields(0).AsString(), "João");
    EXPECT_EQ(back->Fields(1).AsString(), "Ação");
    // The rollback leaves QUERYSTATEMENT as it was.
    db.Rollback();
}

TEST_F(FieldRecordTest, ALengthBeyondTheDataIsRefused) {
    // The length has tag 4 and bytes 0, 0, 0, 0x40, which is 0x40000000 (1073741824), while only
    // two bytes follow.
    std::string rec = Bytes({6, 1, '0', 2, 1, 2, 10, 4, 0, 0, 0, 0x40, 'a', 'b'});
    TValueReader r(rec);
    EXPECT_THROW(ReadFieldValue(r, q->FieldByName("LI_NAME")), EDatabase);
}

}  // namespace

namespace {

TEST_F(FieldRecordTest, TextsAreWrittenInWindows1252AndOthersAreRefused) {
    TValueWriter w;
    q->FieldByName("LI_NAME").SetValue("Ação €");
    WriteFieldValue(w, q->FieldByName("LI_NAME"));
    w.FlushBuffer();
    // In Windows-1252, ç is 0xE7, ã is 0xE3 and € is 0x80.
    EXPECT_EQ(w.Bytes().substr(w.Bytes().size() - 6), Bytes({'A', 0xE7, 0xE3, 'o', ' ', 0x80}));
    // These characters have no Windows-1252 byte, so the write must throw.
    q->FieldByName("LI_NAME").SetValue("中文");
    TValueWriter w2;
    try {
        WriteFieldValue(w2, q->FieldByName("LI_NAME"));
        ADD_FAILURE() << "no error";
    } catch (const EDatabase& e) {
        // The error message names the field whose value cannot be encoded.
        EXPECT_STREQ(e.what(),
                     "The value of field LI_NAME holds a character that Windows-1252 cannot hold");
    }
}

TEST_F(FieldRecordTest, ADamagedDateInARecordIsAnError) {
    q->FieldByName("LI_DATE").SetValue(DateTimeValue{EncodeDateDays(2020, 1, 2)});
    for (int code : {9, 11}) {
        TValueWriter w;
        w.WriteChar('0');
        w.WriteInteger(code);
        w.WriteInteger(8);
        // Code 9 gets the four bytes of INT32_MIN and code 11 the eight bytes of 1e300. The size
        // is 8 for both, while the data length follows the actual data.
        std::string data = code == 9 ? Int32(INT32_MIN) : Double(1e300);
        w.WriteInteger(static_cast<std::int64_t>(data.size()));
        w.WriteBuffer(data.data(), data.size());
        w.FlushBuffer();
        TValueReader r(w.Bytes());
        EXPECT_THROW(ReadFieldValue(r, q->FieldByName("LI_DATE")), EDatabase) << code;
        // After a failed read the field keeps the value it had before.
        EXPECT_DOUBLE_EQ(q->FieldByName("LI_DATE").AsDateTime(), EncodeDateDays(2020, 1, 2));
    }
    // A float too large for an integer column.
    TValueWriter w;
    w.WriteChar('0');
    w.WriteInteger(8);
    w.WriteInteger(8);
    w.WriteInteger(8);
    const std::string big = Double(1e30);
    w.WriteBuffer(big.data(), big.size());
    w.FlushBuffer();
    TValueReader r(w.Bytes());
    // 1e30 is beyond the integer column's range, so the conversion throws instead of truncating.
    EXPECT_THROW(ReadFieldValue(r, q->FieldByName("ID_LOCKINFO")), EDatabase);
}

}  // namespace
