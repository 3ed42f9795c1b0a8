/*
 * Connects the data layer to the Firebird client API. It covers attachments, transactions,
 * prepared statements and blobs, and converts between the engine's timestamps and the 30.12.1899
 * day-number scale used by Value. A statement is prepared in a transaction, its parameters are set
 * by index, it is executed in a transaction and then fetched row by row into Value variants; blob
 * columns are read during Fetch in the transaction of the last Execute. Every API call leaves a
 * status vector: Check passes it to RaiseFirebirdStatus, which splits it into codes, strings and
 * the system error number, picks the tool's own words for failures it knows, and throws
 * EFirebirdError with the engine's text kept beside them. ParseParameters turns ":name" parameters
 * into the '?' markers the engine prepares.
 */
#include "d3Firebird.h"

#include <ibase.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "d3Schema.h"
#include "u3Convert.h"
#include "u3Logger.h"
#include "u3Words.h"

namespace d3 {

namespace {

// 17.11.1858 (the server's day 0) is day -15018 on the 30.12.1899 scale.
constexpr int kServerDayOffset = 15018;
// The engine counts the time of day in units of 1/10000 second, so a day has 864,000,000 of them.
constexpr double kTicksPerDay = 86400.0 * 10000.0;

}  // namespace

// PartsOf reads string arguments by casting status entries back to pointers. That only works while
// an entry is exactly pointer-sized.
static_assert(std::is_same_v<ISC_STATUS, std::intptr_t>);

namespace {

// A status vector taken apart: its error codes in order, the string arguments that follow each
// code, and the system's error number it reports.
struct TStatusParts {
    // One error code of the vector, with the string arguments that follow it in the vector.
    struct TCode {
        ISC_STATUS Code = 0;
        std::vector<std::string> Strings;
    };
    std::vector<TCode> Codes;
    int SystemError = 0;

    // True when any code of the vector, not just the first, equals `code`.
    bool Has(ISC_STATUS code) const {
        return std::any_of(Codes.begin(), Codes.end(),
                           [code](const TCode& c) { return c.Code == code; });
    }
    // The `index`th string argument of the first `code`; empty where there is none.
    std::string StringOf(ISC_STATUS code, std::size_t index) const {
        for (const TCode& c : Codes)
            if (c.Code == code) return index < c.Strings.size() ? c.Strings[index] : std::string();
        return {};
    }
};

// Reads the vector in (kind, value) pairs until isc_arg_end or the array's end. Strings attach to
// the last code read, and strings that come before any code are dropped. For example, {gds
// io_error, string "lock", string "/d/a.fdb", unix ENOENT, end} gives one code with the strings
// "lock" and "/d/a.fdb", and SystemError ENOENT.
TStatusParts PartsOf(const ISC_STATUS* status) {
    TStatusParts parts;
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end; i += 2) {
        const ISC_STATUS kind = status[i], value = status[i + 1];
        switch (kind) {
            case isc_arg_gds:
                parts.Codes.push_back({value, {}});
                break;
            case isc_arg_string:
            case isc_arg_interpreted:
                if (!parts.Codes.empty() && value)
                    parts.Codes.back().Strings.emplace_back(reinterpret_cast<const char*>(value));
                break;
            // This argument takes three slots: kind, length and pointer. The pointer slot is read
            // only when it lies inside the array and is not null, and the length is kept below
            // 4096.
            case isc_arg_cstring:  // a length and a pointer
                if (i + 2 < ISC_STATUS_LENGTH && !parts.Codes.empty() && status[i + 2] &&
                    value >= 0 && value < 4096)
                    parts.Codes.back().Strings.emplace_back(
                        reinterpret_cast<const char*>(status[i + 2]),
                        static_cast<std::size_t>(value));
                // Together with the loop's step of two, this skips the pointer slot.
                ++i;
                break;
            case isc_arg_unix:
                parts.SystemError = static_cast<int>(value);
                break;
            default:
                break;
        }
    }
    return parts;
}

// The engine's text of a status: every message it holds, one a line.
std::string EngineTextOf(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* p = status;
    char buf[1024];
    // fb_interpret advances p through the vector and returns 0 once no message is left, so the
    // loop collects every message in order.
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!text.empty()) text += "\n";
        text += buf;
    }
    return text;
}

// Whether the status says that another engine holds the file's lock: the engine could not lock
// the file, or found it opened by an engine in another mode.
bool HeldByOtherEngine(const TStatusParts& parts) {
    // An I/O error counts as a lock conflict only when its first string is the operation name
    // "lock".
    return parts.Has(isc_already_opened) || parts.Has(isc_gbak_db_in_use) ||
           (parts.Has(isc_io_error) && parts.StringOf(isc_io_error, 0) == "lock");
}

// The tool's words for a failure it knows by the status's codes; empty for any other.
std::string KnownFailureWords(const TStatusParts& parts) {
    // The order of the checks decides the wording. For example, a "lock" I/O error with errno
    // EACCES is reported as held by another engine, not as missing rights. The file name is the
    // second string of the I/O error.
    const std::string file = parts.StringOf(isc_io_error, 1);
    if (parts.SystemError == ENOSPC || parts.SystemError == EDQUOT ||
        parts.Has(isc_gbak_disk_space_ex))
        return file.empty()
                   ? u3::Word("d3Firebird.NoRoom",
                              "The database engine found no room left where it writes the "
                              "database. Make room there and try again.")
                   : u3::Word("d3Firebird.NoRoomFor",
                              "The database engine found no room left to write the file %s. "
                              "Make room in its folder and try again.",
                              {file});
    // The holders of the file are looked up, and their description is added only when it is not
    // empty.
    if (HeldByOtherEngine(parts)) {
        if (file.empty())
            return u3::Word("d3Firebird.DatabaseHeldByOtherEngine",
                            "The database is held by a database engine of another program, which "
                            "keeps it to itself (an engine in its default mode, or the database "
                            "server). Try again when that program has closed it.");
        const std::string who = DescribeFileHolders(FileHoldersOf(file));
        if (who.empty())
            return u3::Word("d3Firebird.HeldByOtherEngine",
                            "The file %s is held by a database engine of another program, which "
                            "keeps it to itself (an engine in its default mode, or the database "
                            "server). Try again when that program has closed it.",
                            {file});
        return u3::Word("d3Firebird.HeldByOtherEngineNamed",
                        "The file %s is held by a database engine of another program, which "
                        "keeps it to itself (an engine in its default mode, or the database "
                        "server); it is open in %s. Try again when that program has closed it.",
                        {file, who});
    }
    // Engine bug checks get fixed words that point to the log. The engine text itself is logged by
    // RaiseParts.
    if (parts.Has(isc_bug_check))
        return u3::Word("d3Firebird.InternalCheck",
                        "The database engine stopped the work at a check of its own (an internal "
                        "consistency check); its words are in the log. Where the folder of the "
                        "database has little room left, make room there and try again.");
    // Only an I/O error that names a file gets these words. The system error number then picks
    // among missing, not allowed and other.
    if (parts.Has(isc_io_error) && !file.empty()) {
        if (parts.SystemError == ENOENT)
            return u3::Word("d3Firebird.FileMissing",
                            "The database engine found no file %s.", {file});
        if (parts.SystemError == EACCES || parts.SystemError == EPERM ||
            parts.SystemError == EROFS)
            return u3::Word("d3Firebird.FileNotAllowed",
                            "The database engine may not use the file %s: this account lacks "
                            "the rights to it, or its folder cannot be written.",
                            {file});
        return u3::Word("d3Firebird.FileIOError",
                        "The database engine could not read or write the file %s; its words "
                        "are in the log.",
                        {file});
    }
    return {};
}

// With no words of the tool, the message is the engine text, with any advice from EngineLockAdvice
// and the context as a prefix. With words, the engine text goes to the log and into the
// exception's separate field, and the user sees the words. The GDS code is the vector's first
// code.
[[noreturn]] void RaiseParts(const ISC_STATUS* status, const TStatusParts& parts,
                             const std::string& words, const std::string& context) {
    std::string engineText = EngineTextOf(status);
    if (engineText.empty()) engineText = "Unknown database error";
    const long sqlCode = isc_sqlcode(status);
    const long gdsCode = static_cast<long>(status[1]);
    const std::string advice = EngineLockAdvice(engineText);
    if (words.empty()) {
        std::string message = engineText;
        if (!advice.empty()) message += "\n" + advice;
        if (!context.empty()) message = context + ": " + message;
        throw EFirebirdError(message, sqlCode, gdsCode, parts.SystemError);
    }
    u3::LogError("Database engine", (context.empty() ? std::string() : context + ": ") +
                                        engineText);
    throw EFirebirdError(advice.empty() ? words : words + "\n" + advice, sqlCode, gdsCode,
                         parts.SystemError, engineText);
}

}  // namespace

// Always throws. The status must hold an error, which is why Check calls it only when status[1] is
// not 0.
void RaiseFirebirdStatus(const ISC_STATUS* status, const std::string& context) {
    const TStatusParts parts = PartsOf(status);
    RaiseParts(status, parts, KnownFailureWords(parts), context);
}

// Matches the system error number, the engine's disk-space code, or the operating system's phrase
// in the engine text, or in the message when no engine text was kept.
bool IsNoRoomError(const std::exception& e) {
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    if (!fb) return false;
    const std::string& text = fb->EngineText.empty() ? fb->Message() : fb->EngineText;
    return fb->SystemError == ENOSPC || fb->SystemError == EDQUOT ||
           fb->GdsCode == isc_gbak_disk_space_ex ||
           text.find("No space left on device") != std::string::npos;
}

// Returns the path between the quotes that follow the engine's lock-failure phrase. For example,
// `...for file "/d/a.fdb" ...` gives "/d/a.fdb". A missing phrase or an unclosed quote gives an
// empty string.
std::string LockedFileOf(const std::string& message) {
    const std::string lock = "I/O error during \"lock\" operation for file \"";
    const std::size_t at = message.find(lock);
    if (at == std::string::npos) return {};
    const std::size_t from = at + lock.size(), to = message.find('"', from);
    if (to == std::string::npos) return {};
    return message.substr(from, to - from);
}

// Non-engine exceptions are searched in what(). Engine exceptions are searched in their engine
// text when they kept one.
std::string LockedFileOf(const std::exception& e) {
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    if (!fb) return LockedFileOf(std::string(e.what()));
    return LockedFileOf(fb->EngineText.empty() ? fb->Message() : fb->EngineText);
}

// Only the exact value "1" forbids the local server. Any other value, or none, allows it.
bool LocalServerAllowed() {
    const char* v = std::getenv("E3ADMIN_EMBEDDED_ONLY");
    return !(v && std::string(v) == "1");
}

// Recognises an operation stopped by CancelOperation, which makes the engine report isc_cancelled.
bool IsCancelledError(const std::exception& e) {
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    return fb && fb->GdsCode == isc_cancelled;
}

bool IsNoServerError(const std::exception& e) {
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    return fb && fb->GdsCode == isc_network_error;
}

namespace {

// A vector reports an error when its first entry is 1 and the code after it is not zero. A zero
// there means success.
void Check(const ISC_STATUS* status, const std::string& context = {}) {
    if (status[0] == 1 && status[1] != 0) RaiseFirebirdStatus(status, context);
}

// A DPB string item is the tag, one length byte and the bytes, so a value can hold at most 255
// bytes.
void AddDpbString(std::string& dpb, char tag, const std::string& value) {
    if (value.size() > 255) throw EDatabase("Connection parameter too long");
    dpb += tag;
    dpb += static_cast<char>(value.size());
    dpb += value;
}

// Integer items are four bytes, least significant first. Dialect 1 is written as tag, 4, 01 00 00
// 00.
void AddDpbInt(std::string& dpb, char tag, int value) {
    dpb += tag;
    dpb += static_cast<char>(4);
    for (int i = 0; i < 4; ++i)
        dpb += static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
}

// Splits the day number into whole days and a tick count, both moved to the server's day 0. For
// example, 1.5 gives date 15019 and time 432,000,000. For -1.25 the time is the positive fraction
// 0.25, which FromTimestamp subtracts again.
ISC_TIMESTAMP ToTimestamp(double days) {
    double whole = std::trunc(days);
    double frac = std::fabs(days - whole);
    auto ticks = static_cast<std::int64_t>(std::llround(frac * kTicksPerDay));
    auto d = static_cast<std::int64_t>(whole);
    // A fraction that rounds to a full day is carried over into the date, so the time never
    // reaches 864,000,000 ticks.
    if (ticks >= static_cast<std::int64_t>(kTicksPerDay)) {
        ticks -= static_cast<std::int64_t>(kTicksPerDay);
        d += 1;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(d + kServerDayOffset);
    ts.timestamp_time = static_cast<ISC_TIME>(ticks);
    return ts;
}

double FromTimestamp(ISC_DATE date, ISC_TIME time) {
    double d = static_cast<double>(static_cast<std::int64_t>(date) - kServerDayOffset);
    double t = static_cast<double>(time) / kTicksPerDay;
    // Mirrors ToTimestamp. On negative days the time lies further from zero, so date -1 with 0.25
    // of a day reads back as -1.25.
    return d >= 0 ? d + t : d - t;
}

// The low byte of a text column's subtype is its character set. The result turns a byte length
// into a character count: a UTF8 column with sqllen 40 holds 10 characters.
int CharsetBytes(short subtype) {
    switch (subtype & 0xFF) {
        case 4:
            return 4;  // UTF8
        case 3:
            return 3;  // UNICODE_FSS
        default:
            return 1;  // NONE, OCTETS, single-byte sets
    }
}

// The low bit of sqltype is the nullable flag and is split off here. Scaled integer types (a
// negative scale) are numeric columns and become Float; blob subtype 1 is text and becomes Memo.
FbColumn Describe(const XSQLVAR& v) {
    FbColumn c;
    c.Name.assign(v.aliasname, static_cast<size_t>(v.aliasname_length));
    c.Relation.assign(v.relname, static_cast<size_t>(v.relname_length));
    c.SqlType = static_cast<short>(v.sqltype & ~1);
    c.Nullable = (v.sqltype & 1) != 0;
    c.SubType = v.sqlsubtype;
    c.Scale = v.sqlscale;
    c.Length = v.sqllen;
    switch (c.SqlType) {
        case SQL_TEXT:
            c.Kind = FieldKind::String;
            c.Fixed = true;
            c.CharLength = c.Length / CharsetBytes(c.SubType);
            break;
        case SQL_VARYING:
            c.Kind = FieldKind::String;
            c.CharLength = c.Length / CharsetBytes(c.SubType);
            break;
        case SQL_SHORT:
            c.Kind = c.Scale < 0 ? FieldKind::Float : FieldKind::SmallInt;
            break;
        case SQL_LONG:
            c.Kind = c.Scale < 0 ? FieldKind::Float : FieldKind::Integer;
            break;
        case SQL_INT64:
            c.Kind = c.Scale < 0 ? FieldKind::Float : FieldKind::LargeInt;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.Kind = FieldKind::Float;
            break;
        case SQL_TIMESTAMP:
            c.Kind = FieldKind::DateTime;
            break;
        case SQL_TYPE_DATE:
            c.Kind = FieldKind::Date;
            break;
        case SQL_TYPE_TIME:
            c.Kind = FieldKind::Time;
            break;
        case SQL_BLOB:
            c.Kind = c.SubType == 1 ? FieldKind::Memo : FieldKind::Blob;
            break;
        case SQL_BOOLEAN:
            c.Kind = FieldKind::Boolean;
            break;
        default:
            c.Kind = FieldKind::Unknown;
            break;
    }
    return c;
}

// The area is zeroed, so unused entries start empty. sqln is the capacity, at least 1; the engine
// reports the count it needs in sqld.
XSQLDA* NewSqlda(int n) {
    if (n < 1) n = 1;
    auto* d = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!d) throw std::bad_alloc();
    d->version = SQLDA_VERSION1;
    d->sqln = static_cast<ISC_SHORT>(n);
    return d;
}

// The total length is asked for only to reserve memory, and only when it is below 2^31. The data
// itself is gathered segment by segment.
std::string ReadBlob(FbAttachment& db, FbTransaction& tr, ISC_QUAD id) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle bh = 0;
    isc_open_blob2(st, db.Handle(), tr.Handle(), &bh, &id, 0, nullptr);
    Check(st, "Opening a blob");
    std::string data;
    char info[] = {isc_info_blob_total_length};
    char res[32];
    if (isc_blob_info(st, &bh, sizeof info, info, sizeof res, res) == 0 &&
        res[0] == isc_info_blob_total_length) {
        int len = static_cast<int>(isc_vax_integer(res + 1, 2));
        std::int64_t total = isc_vax_integer(res + 3, static_cast<short>(len));
        if (total > 0 && total < (std::int64_t{1} << 31)) data.reserve(static_cast<size_t>(total));
    }
    std::vector<char> buf(65535);
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS r =
            isc_get_segment(st, &bh, &got, static_cast<unsigned short>(buf.size()), buf.data());
        // isc_segment means the buffer took only part of a segment. Its bytes are still valid, so
        // they are kept and reading goes on.
        if (r == 0 || st[1] == isc_segment) {
            data.append(buf.data(), got);
            continue;
        }
        if (st[1] == isc_segstr_eof) break;
        // Closing uses a second status array, so the original error in st is the one raised.
        ISC_STATUS_ARRAY st2;
        isc_close_blob(st2, &bh);
        RaiseFirebirdStatus(st, "Reading a blob");
    }
    isc_close_blob(st, &bh);
    return data;
}

// Writes the bytes as a new blob in `tr` and returns its id to bind as a parameter. Empty input
// gives an empty blob.
ISC_QUAD WriteBlob(FbAttachment& db, FbTransaction& tr, std::string_view bytes) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle bh = 0;
    ISC_QUAD id{};
    isc_create_blob2(st, db.Handle(), tr.Handle(), &bh, &id, 0, nullptr);
    Check(st, "Creating a blob");
    size_t pos = 0;
    // Each segment length must fit the unsigned short that isc_put_segment takes.
    constexpr size_t kSegment = 32768;
    while (pos < bytes.size()) {
        size_t n = std::min(kSegment, bytes.size() - pos);
        if (isc_put_segment(st, &bh, static_cast<unsigned short>(n), bytes.data() + pos)) {
            ISC_STATUS_ARRAY st2;
            // A failed write cancels the blob, so a partial blob is not kept before the error is
            // raised.
            isc_cancel_blob(st2, &bh);
            RaiseFirebirdStatus(st, "Writing a blob");
        }
        pos += n;
    }
    isc_close_blob(st, &bh);
    Check(st, "Closing a blob");
    return id;
}

}  // namespace

// ---------------------------------------------------------------- values

std::string FloatText(double v) {
    // NaN and infinities print as "0". Whole values below 1e15 print without a decimal part, so
    // 3.0 gives "3". Other values use the round-trip form.
    if (std::isnan(v) || std::isinf(v)) return "0";
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<long long>(v));
    }
    return u3::RoundTripFloatText(v);
}

// Counts days from 01.01.0001, which is day 1, then subtracts 693594 so that 30.12.1899 is 0. For
// 01.01.1900: 1899 × 365 + 474 − 18 + 4 + 0 + 1 = 693596, which gives 2.
double EncodeDateDays(int year, int month, int day) {
    // Days from 01.01.0001 (day 1) then shifted to the 30.12.1899 scale.
    static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Only the month is checked, because it indexes the table. The year and day go into the sum
    // unchecked.
    if (month < 1 || month > 12) throw EDatabase("Invalid date");
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int y = year - 1;
    std::int64_t n = static_cast<std::int64_t>(y) * 365 + y / 4 - y / 100 + y / 400 +
                     cum[month - 1] + (leap && month > 2 ? 1 : 0) + day;
    return static_cast<double>(n - 693594);
}

// Works back from day 1 through 400-year cycles of 146097 days, centuries of 36524, four-year
// groups of 1461 and years of 365. For days = 2 this gives year 1600 + 200 + 96 + 3 + 1 = 1900,
// with 0 days left, so 01.01.1900.
void DecodeDateDays(double days, int& year, int& month, int& day) {
    // Beyond the years 1 to 9999 (or no number at all) there is no calendar date.
    if (!std::isfinite(days) || days < -693594.0 || days > 2958466.0) {
        year = month = day = 0;
        return;
    }
    // The fraction is cut toward zero, so -0.5 decodes to day 0. The time of day is handled apart.
    std::int64_t n = static_cast<std::int64_t>(std::trunc(days)) + 693594;  // day 1 = 01.01.0001
    if (n < 1) {
        year = month = day = 0;
        return;
    }
    std::int64_t d = n - 1;
    std::int64_t y400 = d / 146097;
    d %= 146097;
    std::int64_t y100 = d / 36524;
    // The last day of a 400-year cycle would give a fifth century. It belongs to the fourth, which
    // is a day longer.
    if (y100 == 4) y100 = 3;
    d -= y100 * 36524;
    std::int64_t y4 = d / 1461;
    d %= 1461;
    std::int64_t y1 = d / 365;
    // In the same way, 31 December of a leap year would count as a fourth full year. It is kept in
    // the third.
    if (y1 == 4) y1 = 3;
    d -= y1 * 365;
    year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = 1;
    for (int m = 0; m < 12; ++m) {
        int l = len[m] + (m == 1 && leap ? 1 : 0);
        if (d < l) break;
        d -= l;
        ++month;
    }
    day = static_cast<int>(d) + 1;
}

// Prints "dd.mm.yyyy" when the time rounds to 0 ms, otherwise adds "hh:mm:ss" with the seconds
// cut. For example, 2.75 prints "01.01.1900 18:00:00".
std::string DateTimeText(double days) {
    int y, m, d;
    DecodeDateDays(days, y, m, d);
    char buf[64];
    double frac = std::fabs(days - std::trunc(days));
    auto ms = static_cast<long long>(std::llround(frac * 86400000.0));
    // Keeps the rounding from ever printing 24:00:00.
    if (ms >= 86400000) ms = 86399999;
    if (ms == 0) {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
    } else {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02lld:%02lld:%02lld", d, m, y, ms / 3600000,
                      (ms / 60000) % 60, (ms / 1000) % 60);
    }
    return buf;
}

std::string Value::AsString() const {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return FloatText(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(DateTimeValue v) const { return DateTimeText(v.Days); }
    };
    return std::visit(V{}, FData);
}

// Floats are rounded half away from zero, so 2.5 gives 3. Date-times give their whole days, cut
// toward zero.
std::int64_t Value::AsInt64() const {
    struct V {
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(std::int64_t v) const { return v; }
        std::int64_t operator()(double v) const {
            return static_cast<std::int64_t>(std::llround(v));
        }
        // Only spaces are trimmed, and a single optional sign is allowed. Anything else that is
        // not a digit, such as "12.0", raises EDatabase.
        std::int64_t operator()(const std::string& v) const {
            size_t b = 0, e = v.size();
            while (b < e && v[b] == ' ') ++b;
            while (e > b && v[e - 1] == ' ') --e;
            std::string t = v.substr(b, e - b);
            if (t.empty()) throw EDatabase("'' is not a valid integer value");
            size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
            if (i == t.size()) throw EDatabase("'" + v + "' is not a valid integer value");
            for (size_t k = i; k < t.size(); ++k)
                if (t[k] < '0' || t[k] > '9')
                    throw EDatabase("'" + v + "' is not a valid integer value");
            // Digits beyond the 64-bit range make stoll throw, and that is reported as the same
            // invalid-integer error.
            try {
                return std::stoll(t);
            } catch (...) {
                throw EDatabase("'" + v + "' is not a valid integer value");
            }
        }
        std::int64_t operator()(DateTimeValue v) const { return static_cast<std::int64_t>(v.Days); }
    };
    return std::visit(V{}, FData);
}

double Value::AsFloat() const {
    struct V {
        double operator()(std::monostate) const { return 0; }
        double operator()(std::int64_t v) const { return static_cast<double>(v); }
        double operator()(double v) const { return v; }
        double operator()(const std::string& v) const {
            double r = 0;
            if (!u3::TryStrToFloat(v, r))
                throw EDatabase("'" + v + "' is not a valid floating point value");
            return r;
        }
        double operator()(DateTimeValue v) const { return v.Days; }
    };
    return std::visit(V{}, FData);
}

// Text is read as d.m.y with an optional h:m:s part, and at least the three date numbers must be
// present. "01.01.1900 06:00" gives 2 + 21600 / 86400 = 2.25. Other kinds go through AsFloat.
double Value::AsDateTime() const {
    if (IsDateTime()) return std::get<DateTimeValue>(FData).Days;
    if (IsText()) {
        const std::string& s = std::get<std::string>(FData);
        int d = 0, m = 0, y = 0, hh = 0, nn = 0, ss = 0;
        int n = std::sscanf(s.c_str(), "%d.%d.%d %d:%d:%d", &d, &m, &y, &hh, &nn, &ss);
        if (n < 3) throw EDatabase("'" + s + "' is not a valid date");
        return EncodeDateDays(y, m, d) + (hh * 3600 + nn * 60 + ss) / 86400.0;
    }
    return AsFloat();
}

// ---------------------------------------------------------------- parameters

ParsedSql ParseParameters(std::string_view sql) {
    // Copies the text, replaces each ":name" with '?' and records the names in order of
    // appearance, so the same name used twice gives two entries. For example, "WHERE FormID
    // =:FormID AND x=':y'" becomes "WHERE FormID =? AND x=':y'" with the names {"FormID"}.
    ParsedSql r;
    r.Text.reserve(sql.size());
    size_t i = 0;
    auto identChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$';
    };
    while (i < sql.size()) {
        char c = sql[i];
        // Quoted text, with a doubled quote as an escaped quote, is copied untouched, so colons
        // inside it stay literal. An unclosed quote runs to the end of the text.
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            size_t end = j < sql.size() ? j + 1 : j;
            r.Text.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == std::string_view::npos) j = sql.size();
            r.Text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = j == std::string_view::npos ? sql.size() : j + 2;
            r.Text.append(sql.substr(i, j - i));
            i = j;
        } else if (c == ':' && i + 1 < sql.size() && identChar(sql[i + 1]) &&
                   !(sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
            size_t j = i + 1;
            while (j < sql.size() && identChar(sql[j])) ++j;
            r.Names.emplace_back(sql.substr(i + 1, j - i - 1));
            r.Text += '?';
            i = j;
        } else {
            r.Text += c;
            ++i;
        }
    }
    return r;
}

// ---------------------------------------------------------------- attachment

FbAttachment::~FbAttachment() {
    Detach();
}

namespace {

// The embedded engine's settings for the databases the tool opens. Its page cache: the engine
// keeps one per open database, as large as its first attachment says, until the last one goes,
// and a scan of a large table (the history journal's row count) fills it. Its default for an
// engine in a process of its own (2048 pages, 32 MiB at our page size) would then stay resident;
// 256 pages (its default where each connection has a cache of its own) serve the tool as fast,
// the file system caching the file beneath it.
constexpr const char* kEmbeddedDatabaseSettings = "DefaultDbCachePages=256";

// This program and process, as the engine's monitoring tables show them to the others.
std::string ProgramPath() {
    // The engine shows this path to other programs in its monitoring tables. readlink does not
    // terminate the buffer, so only the returned length is used.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // A DPB string item holds at most 255 bytes, and AddDpbString would throw on a longer one. The
    // tail is kept, since it holds the program's file name.
    return path.size() > 255 ? path.substr(path.size() - 255) : path;
}

// A name the embedded engine opens as a file of this machine: no server part ("host:").
bool EmbeddedName(const std::string& name) {
    // Any colon counts as a server part, so "localhost:/x" is not opened by the embedded engine.
    return !name.empty() && name.find(':') == std::string::npos;
}

// Whether the status says the file is held by an engine in another mode.
bool OpenedByOtherEngine(const ISC_STATUS* status) {
    return PartsOf(status).Has(isc_already_opened);
}

// Attaches with SQL dialect 1, UTF8 as the connection character set and, where given, the
// engine's per-database settings ("Name=value"), which hold where the engine opens the database
// first. A file the embedded engine opens is marked in `use` first.
isc_db_handle AttachHandle(const std::string& name, const std::string& user,
                           const std::string& password, const std::string& settings,
                           TDatabaseUse& use) {
    // The options are appended in order: version byte, user, password, connection character set,
    // dialect, the optional settings, then the program path and process id.
    std::string dpb;
    dpb += static_cast<char>(isc_dpb_version1);
    AddDpbString(dpb, isc_dpb_user_name, user);
    AddDpbString(dpb, isc_dpb_password, password);
    AddDpbString(dpb, isc_dpb_lc_ctype, "UTF8");
    AddDpbInt(dpb, isc_dpb_sql_dialect, 1);
    if (!settings.empty()) AddDpbString(dpb, isc_dpb_config, settings);
    // Computed once per process.
    static const std::string program = ProgramPath();
    if (!program.empty()) AddDpbString(dpb, isc_dpb_process_name, program);
    AddDpbInt(dpb, isc_dpb_process_id, static_cast<int>(::getpid()));
    // The mark is made before attaching. It is moved into `use` only after Check passes; on a
    // failure it goes out of scope with the exception.
    TDatabaseUse mark = EmbeddedName(name) ? TDatabaseUse(name) : TDatabaseUse();
    ISC_STATUS_ARRAY st;
    isc_db_handle h = 0;
    EngineAboutToStart();
    isc_attach_database(st, static_cast<short>(name.size()), name.c_str(), &h,
                        static_cast<short>(dpb.size()), dpb.data());
    // A file already open in another engine mode gets its own explanation, naming the holding
    // programs when their description is not empty.
    if (st[0] == 1 && st[1] != 0 && EmbeddedName(name) && OpenedByOtherEngine(st)) {
        // The database is in use by it: named as the kernel shows it.
        const std::string who = DescribeFileHolders(FileHoldersOf(name));
        const std::string why =
            who.empty()
                ? u3::Word("d3Firebird.OtherEngineMode",
                           "Another program has the database %s open through a database "
                           "engine that holds it alone (an engine in its default mode): the "
                           "processes of this installation share it only among themselves. "
                           "Close that program, or let every program reach the database "
                           "through the database server.",
                           {name})
                : u3::Word("d3Firebird.OtherEngineModeNamed",
                           "Another program has the database %s open through a database "
                           "engine that holds it alone (an engine in its default mode): %s. "
                           "The processes of this installation share it only among "
                           "themselves. Close that program, or let every program reach the "
                           "database through the database server.",
                           {name, who});
        RaiseParts(st, PartsOf(st), why, {});
    }
    Check(st);
    use = std::move(mark);
    return h;
}

}  // namespace

void FbAttachment::Attach(const std::string& name, const std::string& user,
                          const std::string& password) {
    // An earlier attachment is detached first, so its handle is not lost.
    if (FHandle) Detach();
    FHandle = AttachHandle(name, user, password, {}, FUse);
}

// Tries the local server through "localhost:" first, unless E3ADMIN_EMBEDDED_ONLY forbids it. Only
// a network error, meaning no server, falls back to the embedded engine; any other server error,
// such as a wrong password, propagates. `tries` records each name in the order it was tried.
void FbAttachment::AttachLocal(const std::string& path, const std::string& user,
                               const std::string& password, std::vector<std::string>* tries) {
    const std::string remote = "localhost:" + path;
    if (LocalServerAllowed()) {
        try {
            if (tries) tries->push_back(remote);
            Attach(remote, user, password);
            return;
        } catch (const EDatabase& e) {
            if (!IsNoServerError(e)) throw;
        }
    }
    if (tries) tries->push_back(path);
    if (FHandle) Detach();
    // Only the embedded attachment passes the page-cache setting.
    FHandle = AttachHandle(path, user, password, kEmbeddedDatabaseSettings, FUse);
}

// The status of the detach is ignored. The handle and the use mark are cleared either way, so the
// object counts as detached afterwards.
void FbAttachment::Detach() noexcept {
    if (!FHandle) return;
    ISC_STATUS_ARRAY st;
    isc_db_handle h = FHandle;
    isc_detach_database(st, &h);
    FHandle = 0;
    FUse = TDatabaseUse();
}

// Asks the engine to stop the operation running on this attachment. It returns whether the request
// was accepted, not whether an operation was running.
bool FbAttachment::CancelOperation() noexcept {
    if (!FHandle) return false;
    ISC_STATUS_ARRAY st;
    isc_db_handle h = FHandle;
    fb_cancel_operation(st, &h, fb_cancel_raise);
    return !(st[0] == 1 && st[1] != 0);
}

// Turns off cancellation for this attachment. Any failure is ignored.
void FbAttachment::DisableCancel() noexcept {
    if (!FHandle) return;
    ISC_STATUS_ARRAY st;
    isc_db_handle h = FHandle;
    fb_cancel_operation(st, &h, fb_cancel_disable);
}

// Creates the database with the given page size, dialect 1 and UTF8 as both the default and the
// connection character set. It then detaches at once, without checking the detach status, so the
// caller attaches afterwards.
void FbAttachment::Create(const std::string& name, const std::string& user,
                          const std::string& password, int pageSize) {
    std::string dpb;
    dpb += static_cast<char>(isc_dpb_version1);
    AddDpbString(dpb, isc_dpb_user_name, user);
    AddDpbString(dpb, isc_dpb_password, password);
    AddDpbInt(dpb, isc_dpb_page_size, pageSize);
    AddDpbInt(dpb, isc_dpb_sql_dialect, 1);
    AddDpbString(dpb, isc_dpb_set_db_charset, "UTF8");
    AddDpbString(dpb, isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY st;
    isc_db_handle h = 0;
    EngineAboutToStart();
    isc_create_database(st, static_cast<short>(name.size()), name.c_str(), &h,
                        static_cast<short>(dpb.size()), dpb.data(), 0);
    Check(st, "Creating the database");
    isc_detach_database(st, &h);
}

// ---------------------------------------------------------------- transaction

FbTransaction::~FbTransaction() {
    RollbackQuietly();
}

// Word forms of the isolation and wait options that Start sends. Read committed with record
// versions and no wait is the default; waiting for writers switches to no_rec_version and wait.
std::vector<std::string> FbTransaction::ParameterNames() const {
    std::vector<std::string> names = {"read_committed", "rec_version", "nowait"};
    if (FWaitForWriters) names = {"read_committed", "no_rec_version", "wait"};
    if (FKind == Kind::ReadCommittedRead) names.emplace_back("read");
    return names;
}

// Does nothing once started. The transaction parameter buffer is built in order: version,
// isolation, record-version mode, wait mode, access mode, and for a reservation the table lock.
void FbTransaction::Start() {
    if (FHandle) return;
    if (!FDb->Attached()) throw EDatabase("Database not connected");
    std::string tpb;
    tpb += static_cast<char>(isc_tpb_version3);
    tpb += static_cast<char>(isc_tpb_read_committed);
    tpb += static_cast<char>(FWaitForWriters ? isc_tpb_no_rec_version : isc_tpb_rec_version);
    // A reserved table always waits, bounded by a lock timeout, whatever the writer-wait setting.
    if (FReserved.empty()) {
        tpb += static_cast<char>(FWaitForWriters ? isc_tpb_wait : isc_tpb_nowait);
    } else {
        tpb += static_cast<char>(isc_tpb_wait);
        tpb += static_cast<char>(isc_tpb_lock_timeout);
        tpb += static_cast<char>(4);
        // The timeout in seconds is written as four bytes, least significant first.
        for (int i = 0; i < 4; ++i) tpb += static_cast<char>((FWaitSeconds >> (8 * i)) & 0xFF);
    }
    tpb += static_cast<char>(FKind == Kind::ReadCommittedRead ? isc_tpb_read : isc_tpb_write);
    if (!FReserved.empty()) {
        tpb += static_cast<char>(isc_tpb_lock_write);
        // The table name takes a single length byte. ReserveForWrite keeps it at 63 bytes or
        // fewer.
        tpb += static_cast<char>(FReserved.size());
        tpb += FReserved;
        tpb += static_cast<char>(isc_tpb_protected);
        FReserved.clear();  // this start only
    }
    ISC_STATUS_ARRAY st;
    isc_tr_handle h = 0;
    isc_start_transaction(st, &h, 1, FDb->Handle(), static_cast<unsigned short>(tpb.size()),
                          tpb.data());
    Check(st, "Starting transaction " + FName);
    FHandle = h;
}

// Takes effect only at the next Start. Waits below one second become 1, so ReserveForWrite("FAT",
// 0) waits 1 second.
void FbTransaction::ReserveForWrite(const std::string& table, int waitSeconds) {
    if (table.empty() || table.size() > 63) throw EDatabase("Invalid table name " + table);
    FReserved = table;
    FWaitSeconds = waitSeconds < 1 ? 1 : waitSeconds;
}

void FbTransaction::Commit() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY st;
    isc_tr_handle h = FHandle;
    isc_commit_transaction(st, &h);
    Check(st);
    // The handle is cleared only after a successful commit. A failing commit leaves the
    // transaction open, so it can still be rolled back.
    FHandle = 0;
}

void FbTransaction::Rollback() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY st;
    isc_tr_handle h = FHandle;
    isc_rollback_transaction(st, &h);
    // Cleared before Check, so a rollback that fails is not tried again, and the transaction
    // counts as ended.
    FHandle = 0;
    Check(st);
}

// Used by the destructor. Errors are swallowed and the handle is always dropped.
void FbTransaction::RollbackQuietly() noexcept {
    try {
        Rollback();
    } catch (...) {
    }
    FHandle = 0;
}

// ---------------------------------------------------------------- statement

struct FbStatement::Buffer {
    // Allocated by NewSqlda with calloc, so it is released with free.
    XSQLDA* Da = nullptr;
    // Storage for each column or parameter. The matching sqldata points into it and must be set
    // again after any assign that can move it.
    std::vector<std::vector<char>> Data;
    std::vector<short> Ind;
    ~Buffer() { std::free(Da); }
};

FbStatement::FbStatement(FbAttachment& db) : FDb(&db) {}
FbStatement::~FbStatement() {
    Free();
}

// The engine drop call is made only while the attachment is still attached. The handle and all
// descriptions are forgotten either way.
void FbStatement::Free() noexcept {
    if (FHandle) {
        ISC_STATUS_ARRAY st;
        isc_stmt_handle h = FHandle;
        // With the attachment gone, the call is skipped and only this object's record of the
        // handle is cleared.
        if (FDb->Attached()) isc_dsql_free_statement(st, &h, DSQL_drop);
        FHandle = 0;
    }
    FCursorOpen = false;
    FIn.reset();
    FOut.reset();
    FColumns.clear();
    FParams.clear();
}

// Starts with room for 20 columns and 10 parameters, and describes again with the exact count when
// the engine reports more. The statement type decides whether Execute leaves a cursor open.
// Parameter values are reset to null.
void FbStatement::Prepare(FbTransaction& tr, const std::string& sql) {
    Free();
    if (!FDb->Attached()) throw EDatabase("Database not connected");
    ISC_STATUS_ARRAY st;
    isc_stmt_handle h = 0;
    isc_dsql_allocate_statement(st, FDb->Handle(), &h);
    Check(st);
    FHandle = h;
    FOut = std::make_unique<Buffer>();
    FOut->Da = NewSqlda(20);
    // This throw happens after the handle is stored, so the next Free or the destructor still
    // drops it.
    if (sql.size() > 65535) throw EDatabase("Statement too long");
    isc_dsql_prepare(st, tr.Handle(), &h, static_cast<unsigned short>(sql.size()), sql.c_str(), 1,
                     FOut->Da);
    Check(st);
    if (FOut->Da->sqld > FOut->Da->sqln) {
        int n = FOut->Da->sqld;
        std::free(FOut->Da);
        FOut->Da = NewSqlda(n);
        isc_dsql_describe(st, &h, 1, FOut->Da);
        Check(st);
    }
    FIn = std::make_unique<Buffer>();
    FIn->Da = NewSqlda(10);
    isc_dsql_describe_bind(st, &h, 1, FIn->Da);
    Check(st);
    if (FIn->Da->sqld > FIn->Da->sqln) {
        int n = FIn->Da->sqld;
        std::free(FIn->Da);
        FIn->Da = NewSqlda(n);
        isc_dsql_describe_bind(st, &h, 1, FIn->Da);
        Check(st);
    }
    char item[] = {isc_info_sql_stmt_type};
    char res[16];
    isc_dsql_sql_info(st, &h, sizeof item, item, sizeof res, res);
    Check(st);
    int type = 0;
    // The reply is the item tag, a two-byte length, then the value.
    if (res[0] == isc_info_sql_stmt_type) {
        short len = static_cast<short>(isc_vax_integer(res + 1, 2));
        type = static_cast<int>(isc_vax_integer(res + 3, len));
    }
    FIsSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

    XSQLDA* o = FOut->Da;
    FOut->Data.resize(static_cast<size_t>(o->sqld));
    FOut->Ind.assign(static_cast<size_t>(o->sqld), 0);
    for (int i = 0; i < o->sqld; ++i) {
        XSQLVAR& v = o->sqlvar[i];
        FColumns.push_back(Describe(v));
        // VARYING data carries a two-byte length before the text. Every buffer is at least 8
        // bytes.
        size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        FOut->Data[static_cast<size_t>(i)].assign(size < 8 ? 8 : size, 0);
        v.sqldata = FOut->Data[static_cast<size_t>(i)].data();
        v.sqlind = &FOut->Ind[static_cast<size_t>(i)];
        // Marks every column nullable, so the engine always fills the indicator that Fetch tests.
        v.sqltype |= 1;
    }
    for (int i = 0; i < FIn->Da->sqld; ++i) FParams.push_back(Describe(FIn->Da->sqlvar[i]));
    FParamValues.assign(FParams.size(), Value());
    FIn->Data.resize(FParams.size());
    FIn->Ind.assign(FParams.size(), 0);
}

// Indexes follow the order of the names from ParseParameters, which is the order of the '?'
// markers.
void FbStatement::SetParam(size_t index, const Value& v) {
    if (index >= FParamValues.size()) throw EDatabase("Parameter index out of range");
    FParamValues[index] = v;
}

// Each parameter is bound by the kind of its Value, not by its declared type, and the engine
// converts. Integers go as INT64, floats as DOUBLE, date-times as TIMESTAMP and text as VARYING. A
// blob parameter is first written as a new blob in `tr` from the value's text.
void FbStatement::Execute(FbTransaction& tr) {
    if (!FHandle) throw EDatabase("Statement not prepared");
    // A cursor left open by an earlier Execute is closed before the statement runs again.
    CloseCursor();
    // Kept so that Fetch can read blob columns in the same transaction.
    FTr = &tr;
    XSQLDA* in = FIn->Da;
    for (int i = 0; i < in->sqld; ++i) {
        auto idx = static_cast<size_t>(i);
        XSQLVAR& var = in->sqlvar[i];
        const FbColumn& desc = FParams[idx];
        const Value& val = FParamValues[idx];
        std::vector<char>& buf = FIn->Data[idx];
        short& ind = FIn->Ind[idx];
        var.sqlind = &ind;
        // Reset for each parameter, because only a null keeps the declared scale.
        var.sqlscale = 0;
        // A null keeps the declared type with indicator -1, and gets a zeroed buffer large enough
        // for it.
        if (val.IsNull()) {
            ind = -1;
            var.sqltype = static_cast<short>(desc.SqlType | 1);
            var.sqlsubtype = desc.SubType;
            var.sqllen = desc.Length;
            var.sqlscale = desc.Scale;
            buf.assign(static_cast<size_t>(desc.Length) + 2 + 8, 0);
            var.sqldata = buf.data();
            continue;
        }
        ind = 0;
        if (desc.SqlType == SQL_BLOB) {
            ISC_QUAD id = WriteBlob(*FDb, tr, val.AsString());
            buf.assign(sizeof id, 0);
            std::memcpy(buf.data(), &id, sizeof id);
            var.sqltype = SQL_BLOB | 1;
            var.sqlsubtype = desc.SubType;
            var.sqllen = sizeof id;
        } else if (val.IsInteger()) {
            std::int64_t x = std::get<std::int64_t>(val.Raw());
            buf.assign(8, 0);
            std::memcpy(buf.data(), &x, 8);
            var.sqltype = SQL_INT64 | 1;
            var.sqllen = 8;
            var.sqlsubtype = 0;
        } else if (val.IsFloat()) {
            double x = std::get<double>(val.Raw());
            buf.assign(8, 0);
            std::memcpy(buf.data(), &x, 8);
            var.sqltype = SQL_DOUBLE | 1;
            var.sqllen = 8;
            var.sqlsubtype = 0;
        } else if (val.IsDateTime()) {
            ISC_TIMESTAMP ts = ToTimestamp(std::get<DateTimeValue>(val.Raw()).Days);
            buf.assign(sizeof ts, 0);
            std::memcpy(buf.data(), &ts, sizeof ts);
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqllen = sizeof ts;
            var.sqlsubtype = 0;
        } else {
            const std::string& s = std::get<std::string>(val.Raw());
            // Keeps the length plus its two-byte prefix within the short that sqllen can hold.
            if (s.size() > 32765) throw EDatabase("Parameter value too long");
            buf.assign(s.size() + 2, 0);
            auto n = static_cast<unsigned short>(s.size());
            std::memcpy(buf.data(), &n, 2);
            std::memcpy(buf.data() + 2, s.data(), s.size());
            var.sqltype = SQL_VARYING | 1;
            var.sqllen = static_cast<short>(s.size());
            // Text sent to a text column keeps that column's character set. For any other column
            // it is sent as UTF8, subtype 4, the connection's set.
            var.sqlsubtype =
                (desc.SqlType == SQL_TEXT || desc.SqlType == SQL_VARYING) ? desc.SubType : 4;
        }
        var.sqldata = buf.data();
    }
    ISC_STATUS_ARRAY st;
    isc_stmt_handle h = FHandle;
    isc_dsql_execute(st, tr.Handle(), &h, 1, in->sqld > 0 ? in : nullptr);
    Check(st);
    // Only a select leaves a cursor open. After any other statement, Fetch returns false at once.
    FCursorOpen = FIsSelect;
}

// Returns false at the end of the rows or when no cursor is open. Otherwise `row` is resized to
// the column count and filled with one Value per column.
bool FbStatement::Fetch(std::vector<Value>& row) {
    if (!FCursorOpen) return false;
    ISC_STATUS_ARRAY st;
    isc_stmt_handle h = FHandle;
    ISC_STATUS r = isc_dsql_fetch(st, &h, 1, FOut->Da);
    // 100 is the engine's end-of-cursor result, and the cursor is closed at once.
    if (r == 100) {
        CloseCursor();
        return false;
    }
    Check(st);
    XSQLDA* o = FOut->Da;
    row.resize(static_cast<size_t>(o->sqld));
    for (int i = 0; i < o->sqld; ++i) {
        auto idx = static_cast<size_t>(i);
        const XSQLVAR& v = o->sqlvar[i];
        if (FOut->Ind[idx] < 0) {
            row[idx] = Value();
            continue;
        }
        const char* p = v.sqldata;
        const FbColumn& c = FColumns[idx];
        // A numeric column with scale -2 holding 12345 becomes the double 123.45. An unscaled
        // column stays an integer.
        auto scaled = [&](std::int64_t x) -> Value {
            if (c.Scale < 0) return Value(static_cast<double>(x) / std::pow(10.0, -c.Scale));
            return Value(x);
        };
        switch (c.SqlType) {
            case SQL_TEXT:
                row[idx] = Value(std::string(p, static_cast<size_t>(v.sqllen)));
                break;
            case SQL_VARYING: {
                unsigned short n;
                std::memcpy(&n, p, 2);
                // A length beyond the described size is cut to it, so the copy stays inside the
                // buffer.
                if (n > v.sqllen) n = static_cast<unsigned short>(v.sqllen);
                row[idx] = Value(std::string(p + 2, n));
                break;
            }
            case SQL_SHORT: {
                std::int16_t x;
                std::memcpy(&x, p, 2);
                row[idx] = scaled(x);
                break;
            }
            case SQL_LONG: {
                std::int32_t x;
                std::memcpy(&x, p, 4);
                row[idx] = scaled(x);
                break;
            }
            case SQL_INT64: {
                std::int64_t x;
                std::memcpy(&x, p, 8);
                row[idx] = scaled(x);
                break;
            }
            case SQL_BOOLEAN:
                // Booleans become the integers 0 and 1.
                row[idx] = Value(static_cast<std::int64_t>(p[0] != 0));
                break;
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, p, 4);
                row[idx] = Value(static_cast<double>(x));
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, p, 8);
                row[idx] = Value(x);
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                row[idx] =
                    Value(DateTimeValue{FromTimestamp(ts.timestamp_date, ts.timestamp_time)});
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                // A DATE is a whole day number with no fraction.
                row[idx] = Value(DateTimeValue{FromTimestamp(d, 0)});
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                // A TIME is only the fraction of a day, so 12:00 gives 0.5.
                row[idx] = Value(DateTimeValue{static_cast<double>(t) / kTicksPerDay});
                break;
            }
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                // The whole blob is read into memory while fetching, in the transaction that
                // Execute recorded.
                row[idx] = Value(ReadBlob(*FDb, *FTr, id));
                break;
            }
            default:
                row[idx] = Value();
                break;
        }
    }
    return true;
}

// Only an open cursor is closed through the engine. The prepared statement stays valid for another
// Execute.
void FbStatement::CloseCursor() noexcept {
    if (!FCursorOpen || !FHandle) {
        FCursorOpen = false;
        return;
    }
    ISC_STATUS_ARRAY st;
    isc_stmt_handle h = FHandle;
    if (FDb->Attached()) isc_dsql_free_statement(st, &h, DSQL_close);
    FCursorOpen = false;
}

// Sums the insert, update and delete counts of the last execution; other counts are ignored.
// Without a statement, or with an unexpected reply, it gives 0.
long FbStatement::RowsAffected() {
    if (!FHandle) return 0;
    ISC_STATUS_ARRAY st;
    isc_stmt_handle h = FHandle;
    char item[] = {isc_info_sql_records};
    char res[64];
    isc_dsql_sql_info(st, &h, sizeof item, item, sizeof res, res);
    Check(st);
    if (res[0] != isc_info_sql_records) return 0;
    long total = 0;
    // Skips the outer tag and its two-byte length. Each inner item is a tag, a two-byte length and
    // a value, and the walk stops at a truncated item.
    const char* p = res + 3;
    const char* end = res + sizeof res;
    while (p < end && *p != isc_info_end) {
        char tag = *p++;
        if (p + 2 > end) break;
        short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        if (len < 0 || p + len > end) break;
        long v = isc_vax_integer(p, len);
        p += len;
        if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count ||
            tag == isc_info_req_delete_count)
            total += v;
    }
    return total;
}

// Runs text with dialect 1 and no parameters or result rows. Errors are raised through Check
// without a context.
void ExecuteImmediate(FbAttachment& db, FbTransaction& tr, const std::string& sql) {
    ISC_STATUS_ARRAY st;
    isc_dsql_execute_immediate(st, db.Handle(), tr.Handle(), 0, sql.c_str(), 1, nullptr);
    Check(st);
}

}  // namespace d3
