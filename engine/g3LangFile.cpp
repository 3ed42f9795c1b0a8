// The ".lgf" dictionary file: a sequence of tagged values starting with "MLstream", then the
// columns, the rows, the words of each column and the flag images.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "g3LangItemSession.h"
#include "g3LangUtil.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Utils.h"
#include "u3ValueStream.h"

namespace g3 {

namespace {

using enum u3::TValueType;

// The message used for load failures, with the file name filled in where it is known.
const char* const kNotDictionary = "File %s is not MultiLanguage dictinary.";
const char* const kSignature = "MLstream";
// Dictionaries larger than this are refused before reading.
constexpr std::int64_t kMaxDictionarySize = std::int64_t(1) << 30;

// Valid UTF-8 only (see WriteLGFStringWide).
std::u16string Utf8ToUtf16(std::string_view s) {
    // A lead byte without enough bytes after it becomes U+FFFD and advances by one byte. Code
    // points above U+FFFF become surrogate pairs: U+1F600 gives 0xF600 after subtracting 0x10000,
    // then 0xD83D and 0xDE00.
    std::u16string r;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F);
            n = 4;
        } else {
            cp = 0xFFFD;
            n = 1;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r += char16_t(0xD800 + (cp >> 10));
            r += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            r += char16_t(cp);
        }
    }
    return r;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void WriteLGFStringWide(std::string& out, std::string_view text) {
    // A text that is no valid UTF-8 (a word imported from a file in another encoding) keeps its
    // bytes: as UTF-16 it would lose them and the characters after them.
    if (!u3::IsValidUtf8(text)) {
        u3::PutValueUtf8Text(out, text);
        return;
    }
    std::u16string w = Utf8ToUtf16(text);
    // Picks the shorter encoding, using 8-bit text when the UTF-8 bytes are fewer than two per
    // UTF-16 unit. For example, "abc" has 3 bytes against 6, while "мир" has 6 bytes against 6 and
    // is written wide. Wide text is the vaWString tag, the unit count, and each unit with its low
    // byte first.
    if (text.size() < 2 * w.size()) {
        if (IsAscii(text))
            u3::PutValueBytesText(out, text);
        else
            u3::PutValueUtf8Text(out, text);
    } else {
        out += char(vaWString);
        u3::PutValueU32(out, static_cast<std::uint32_t>(w.size()));
        for (char16_t c : w) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
    }
}

void WriteBool(std::string& out, bool v) {
    out += char(v ? vaTrue : vaFalse);
}

// A stream kept from loading is written back unchanged. Otherwise a minimal component stream is
// built with the layout that ReadFlagStream expects.
void WriteFlagStream(std::string& out, const TFlagImage& flag) {
    if (!flag.Stream.empty()) {
        out += flag.Stream;
        return;
    }
    // The signature comes first, then the class name with its length byte (6 for "TImage"), an
    // empty component name, and each property as a length-prefixed name followed by a tagged
    // value.
    out += "TPF0";
    out += char(6);
    out += "TImage";
    out += char(0);
    auto prop = [&out](std::string_view name) {
        out += char(name.size());
        out.append(name);
    };
    prop("Width");
    WriteLGFInteger(out, flag.Width);
    prop("Height");
    WriteLGFInteger(out, flag.Height);
    prop("Transparent");
    WriteBool(out, flag.Transparent);
    if (!flag.Picture.empty()) {
        prop("Picture.Data");
        out += char(vaBinary);
        u3::PutValueU32(out, static_cast<std::uint32_t>(flag.Picture.size()));
        out += flag.Picture;
    }
    // The first vaNull ends the property list and the second ends the empty child list, matching
    // the two ListEnd calls in ReadFlagStream.
    out += char(vaNull);
    out += char(vaNull);
}

// Bounded reader over the bytes of a dictionary: every length and position is checked against
// what is left.
class Reader : public u3::TValueBytesReader {
public:
    explicit Reader(std::string_view data) : u3::TValueBytesReader(data) {}

    // Every read failure becomes an ELangException whose detail gives the reason and the byte
    // offset reached.
    [[noreturn]] void Fail(const std::string& what) const override {
        throw ELangException(LangMessage(kNotDictionary, ""),
                             what + " at byte " + std::to_string(FPos));
    }

    bool Boolean() { return Byte() == vaTrue; }
    void ListBegin() {
        // Steps back over the wrong byte so that the offset in the message points at it.
        if (Byte() != vaList) {
            --FPos;
            Fail("list expected");
        }
    }
    bool EndOfList() { return Peek() == vaNull; }
    void ListEnd() {
        if (Byte() != vaNull) {
            --FPos;
            Fail("end of list expected");
        }
    }
    // Reads a length byte followed by that many bytes, so a short text holds at most 255 bytes.
    std::string_view ShortText() { return Bytes(Byte()); }

    // Skips one tagged value of the component streaming (flag images).
    void SkipValue(int depth = 0) {
        // The depth limit keeps deeply nested lists in a damaged file from exhausting the stack.
        if (depth > 32) Fail("values nested too deeply");
        unsigned char tag = Byte();
        switch (tag) {
            case vaNull:
            case vaFalse:
            case vaTrue:
            case vaNil:
                return;
            case vaList:
                while (!EndOfList()) SkipValue(depth + 1);
                ListEnd();
                return;
            case vaInt8:
                Bytes(1);
                return;
            case vaInt16:
                Bytes(2);
                return;
            case vaInt32:
            case vaSingle:
                Bytes(4);
                return;
            case vaExtended:
                Bytes(10);
                return;
            case vaCurrency:
            case vaDate:
            case vaInt64:
            case vaDouble:
                Bytes(8);
                return;
            case vaString:
            case vaIdent:
                Bytes(Byte());
                return;
            case vaLString:
            case vaBinary:
            case vaUTF8String:
                Bytes(U32());
                return;
            case vaWString: {
                std::uint32_t n = U32();
                // The count is checked against half the bytes left before it is doubled, so the
                // product cannot wrap.
                if (n > Left() / 2) Fail("wide text longer than the data left");
                Bytes(std::size_t(n) * 2);
                return;
            }
            case vaSet:
                // A set is a sequence of short texts closed by an empty one.
                for (;;) {
                    std::string_view s = ShortText();
                    if (s.empty()) return;
                }
            default:
                --FPos;
                Fail("unknown value tag " + std::to_string(tag));
        }
    }
};

// Reads one flag image component stream into `flag`.
void ReadFlagStream(Reader& r, TFlagImage& flag) {
    const std::size_t start = r.Pos();
    // Reads "TPF0", the class and component names, then properties until the list ends. A property
    // is taken only when its name has the expected value tag; any other name or tag is skipped as
    // a whole value.
    if (r.Bytes(4) != "TPF0") r.Fail("component stream expected");
    r.ShortText();  // class name
    r.ShortText();  // component name
    TFlagImage f;
    while (!r.EndOfList()) {
        std::string name(r.ShortText());
        unsigned char tag = r.Peek();
        if (u3::SameText(name, "Width") && (tag == vaInt8 || tag == vaInt16 || tag == vaInt32)) {
            f.Width = r.Integer();
        } else if (u3::SameText(name, "Height") &&
                   (tag == vaInt8 || tag == vaInt16 || tag == vaInt32)) {
            f.Height = r.Integer();
        } else if (u3::SameText(name, "Transparent") && (tag == vaTrue || tag == vaFalse)) {
            f.Transparent = r.Boolean();
        } else if (u3::SameText(name, "Picture.Data") && tag == vaBinary) {
            // Consumes the vaBinary tag, then reads a 32-bit length and that many bytes.
            r.Byte();
            f.Picture = std::string(r.Bytes(r.U32()));
        } else {
            r.SkipValue();
        }
    }
    r.ListEnd();  // properties
    r.ListEnd();  // children
    // Sizes are capped at 32, e.g. a stored width of 48 becomes 32.
    f.Width = std::min(f.Width, 32);
    f.Height = std::min(f.Height, 32);
    // Stream is cleared here; LoadStream sets it from the raw bytes afterwards.
    flag = std::move(f);
    flag.Stream.clear();
    (void)start;
}

// Loads the whole file into data and refuses files that cannot be opened or measured or that
// exceed kMaxDictionarySize. An empty file gives empty data and true. On false, error holds a
// short reason.
bool ReadWholeFile(const std::string& fileName, std::string& data, std::string& error) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxDictionarySize) {
        error = "file size not acceptable";
        return false;
    }
    in.seekg(0, std::ios::beg);
    data.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(data.data(), size)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

}  // namespace

void WriteLGFString(std::string& out, std::string_view text) {
    u3::PutValueText(out, text);
}

void WriteLGFInteger(std::string& out, int value) {
    u3::PutValueInteger(out, value);
}

// ---- writing ---------------------------------------------------------------------------------

void TItemSession::WriteStream(std::string& out, bool wide) const {
    // Writes the layout that LoadStream reads back, in the same order: signature, column list, row
    // list, one word list per column, and the flag list. wide chooses the encoding of every
    // string.
    auto text = [&out, wide](std::string_view s) {
        if (wide)
            WriteLGFStringWide(out, s);
        else
            WriteLGFString(out, s);
    };
    u3::PutValueBytesText(out, kSignature);
    out += char(vaList);
    // Each column is written as eight values; the stored index is the column's current position c.
    for (int c = 0; c < ColumnCount(); ++c) {
        const TLanguage* l = fLanguages[c];
        text(l->Name);
        text(l->Caption);
        text(l->Tag);
        WriteLGFInteger(out, c);
        WriteBool(out, l->Visible);
        WriteBool(out, l->Remark);
        WriteLGFInteger(out, l->ColumnWidth);
        WriteBool(out, l->UserFlag);
    }
    out += char(vaNull);
    out += char(vaList);
    // Each row is a list with one word position per column; a negative position marks an empty
    // cell.
    for (const auto& row : fRows) {
        out += char(vaList);
        for (int c = 0; c < ColumnCount(); ++c)
            WriteLGFInteger(out, row->Positions[static_cast<std::size_t>(c)]);
        out += char(vaNull);
    }
    out += char(vaNull);
    // Words are written in word-list order, so the positions stored in the rows index these lists.
    for (int c = 0; c < ColumnCount(); ++c) {
        out += char(vaList);
        const TOneLangList& list = WordList(c);
        for (int i = 0; i < list.Count(); ++i) text(list.At(i).Word);
        out += char(vaNull);
    }
    out += char(vaList);
    // Remark columns write "N" and no image; other columns write "Y" followed by a flag stream.
    for (int c = 0; c < ColumnCount(); ++c) {
        const TLanguage* l = fLanguages[c];
        if (l->Remark) {
            text("N");
        } else {
            text("Y");
            WriteFlagStream(out, l->GetFlagImage());
        }
    }
    out += char(vaNull);
}

void TItemSession::SaveToStream(std::string& out) const {
    WriteStream(out, false);
}
void TItemSession::SaveToStreamWide(std::string& out) const {
    WriteStream(out, true);
}

// Inserts "~" after the last dot of the file name and drops the directory: "dict.lgf" gives
// "dict.~lgf" and "dict" gives "dict.~".
std::string DictionaryBackupName(const std::string& fileName) {
    std::string name = u3::ExtractFileName(fileName);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + ".~";
    return name.substr(0, dot + 1) + "~" + name.substr(dot + 1);
}

// File errors from the replacement are rethrown as ELangException so callers catch one type; other
// exceptions pass through unchanged.
void WriteWithBackup(const std::string& target, const std::string& backup, std::string_view data) {
    try {
        u3::TReplaceOptions o;
        o.Link = u3::TLinkRule::Replace;
        o.BackupPath = backup;
        u3::ReplaceFileContent(target, data, o);
    } catch (const u3::EFileError& e) {
        throw ELangException(e.what());
    }
}

// A name without a directory is saved beside the executable.
void TItemSession::SaveFile(const std::string& fileName, bool wide) {
    std::string dir = u3::ExtractFilePath(fileName);
    if (dir.empty()) dir = u3::ExtractFilePath(u3::GetExeFileName());
    const std::string target = dir + u3::ExtractFileName(fileName);
    const std::string backup = dir + DictionaryBackupName(fileName);
    std::string data;
    WriteStream(data, wide);
    // The new file is complete on disk before anything is renamed, and the backup is replaced
    // in one step: a crash leaves the old or the new dictionary, and a backup.
    WriteWithBackup(target, backup, data);
    // Reached only when writing succeeded, so a failed save leaves the session marked as modified.
    Modified = false;
}

void TItemSession::SaveToFile(const std::string& fileName) {
    SaveFile(fileName, false);
}
void TItemSession::SaveToFileWide(const std::string& fileName) {
    SaveFile(fileName, true);
}

// ---- reading ---------------------------------------------------------------------------------

void TItemSession::LoadStream(std::string_view data, LoadMode mode,
                              const std::vector<int>& positionsIn,
                              const std::vector<std::string>& names) {
    // Parses one dictionary from data and adds the selected columns, all rows and their words to
    // the session. Any inconsistency throws through Reader::Fail.
    Reader r(data);
    if (r.Text() != kSignature) r.Fail("signature \"MLstream\" missing");

    struct FileColumn {
        std::unique_ptr<TLanguage> Column;
        bool Selected = false;
        TLanguage* InSession = nullptr;
    };
    std::vector<FileColumn> cols;
    r.ListBegin();
    while (!r.EndOfList()) {
        auto l = std::make_unique<TLanguage>();
        l->Name = r.Text();
        l->Caption = r.Text();
        l->Tag = r.Text();
        l->Index = r.Integer();
        l->Visible = r.Boolean();
        l->Remark = r.Boolean();
        l->ColumnWidth = r.Integer();
        l->UserFlag = r.Boolean();
        // Duplicate column names within the file are rejected, compared with u3::SameText.
        for (const FileColumn& fc : cols)
            if (u3::SameText(fc.Column->Name, l->Name))
                r.Fail("column \"" + l->Name + "\" stored twice");
        cols.push_back(FileColumn{std::move(l)});
    }
    r.ListEnd();

    // Sorted so that binary_search can test file column indexes; positions {2, 0} select the first
    // and third columns of the file.
    std::vector<int> positions = positionsIn;
    std::sort(positions.begin(), positions.end());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        switch (mode) {
            case LoadMode::NoRemarks:
                cols[i].Selected = !cols[i].Column->Remark;
                break;
            case LoadMode::All:
                cols[i].Selected = true;
                break;
            case LoadMode::Positions:
                cols[i].Selected =
                    std::binary_search(positions.begin(), positions.end(), static_cast<int>(i));
                break;
            case LoadMode::Names:
                // Names are matched exactly. Names absent from the file are ignored, and a
                // repeated name selects its column only once.
                break;
        }
    }
    if (mode == LoadMode::Names) {
        for (const std::string& n : names)
            for (FileColumn& fc : cols)
                if (fc.Column->Name == n) {
                    fc.Selected = true;
                    break;
                }
    }
    // Selected columns join the session in file order.
    for (FileColumn& fc : cols) {
        if (!fc.Selected) continue;
        // The Index of InSession is used below as the session column for this file column; a null
        // result means AddLanguage refused it.
        fc.InSession = AddLanguage(std::move(fc.Column));
        if (!fc.InSession) r.Fail("column already in the session");
    }

    // Rows.
    r.ListBegin();
    while (!r.EndOfList()) {
        r.ListBegin();
        // Each row gets a slot for every session column. Cells of file columns that were not
        // selected are read and dropped.
        auto row = std::make_unique<TLanguageItem>(this);
        row->Fill(ColumnCount());
        std::size_t p = 0;
        while (!r.EndOfList()) {
            int v = r.Integer();
            // A row must have exactly one cell per file column and no position below -1.
            if (p >= cols.size()) r.Fail("row with more cells than columns");
            if (v < -1) r.Fail("negative word position");
            if (cols[p].InSession)
                row->Positions[static_cast<std::size_t>(cols[p].InSession->Index)] = v;
            ++p;
        }
        r.ListEnd();
        if (p != cols.size()) r.Fail("row with fewer cells than columns");
        fRows.push_back(std::move(row));
    }
    r.ListEnd();

    // Word lists.
    std::size_t lastSelected = 0;
    // In NoRemarks mode, reading stops after the word list of the last selected column, so later
    // lists and the flag section are never parsed; with no column selected, no list is read. Other
    // modes read every list so that the reader reaches the flag section.
    bool anySelected = false;
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].InSession) {
            lastSelected = i;
            anySelected = true;
        }
    const bool readAllWords = mode != LoadMode::NoRemarks;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!readAllWords && (!anySelected || i > lastSelected)) break;
        r.ListBegin();
        // Lists of unselected columns are still read to move past them, and their words are
        // discarded.
        TOneLangList* list = cols[i].InSession ? &WordList(cols[i].InSession->Index) : nullptr;
        while (!r.EndOfList()) {
            std::string w = r.Text();
            if (list) list->Append(w, nullptr);
        }
        r.ListEnd();
    }

    // Link back: every word is referred to by exactly one row.
    for (auto& row : fRows) {
        // Each position must lie inside its column's list, and no word may be claimed twice. The
        // loop after this one rejects words that no row refers to.
        for (int c = 0; c < ColumnCount(); ++c) {
            int p = row->Positions[static_cast<std::size_t>(c)];
            if (p < 0) continue;
            TOneLangList& list = WordList(c);
            if (p >= list.Count())
                r.Fail("row refers to word " + std::to_string(p) + " beyond its word list");
            if (list.At(p).Row) r.Fail("two rows refer to one word");
            list.At(p).Row = row.get();
        }
    }
    for (int c = 0; c < ColumnCount(); ++c) {
        TOneLangList& list = WordList(c);
        for (int i = 0; i < list.Count(); ++i)
            if (!list.At(i).Row) r.Fail("word without a row");
        // The lists are marked Sorted as read, without being reordered.
        list.Sorted = true;
    }

    // Only LoadMode::All reads the flags. The raw bytes of each image stream are kept in Stream so
    // that saving writes them back unchanged.
    if (mode == LoadMode::All) {
        try {
            r.ListBegin();
            for (std::size_t i = 0; i < cols.size() && !r.EndOfList(); ++i) {
                std::string yn = r.Text();
                if (yn == "Y") {
                    std::size_t start = r.Pos();
                    TFlagImage flag;
                    ReadFlagStream(r, flag);
                    flag.Stream = std::string(data.substr(start, r.Pos() - start));
                    // Flags are matched to file columns by order; the flag of an unselected column
                    // is read and dropped.
                    if (cols[i].InSession) cols[i].InSession->FlagImage() = std::move(flag);
                }
            }
        } catch (const ELangException&) {
            // A damaged flag section ends the reading quietly.
        }
    }

    if (mode == LoadMode::Names) {
        // Columns that were not asked for leave again (none joined in this reader).
    }
}

void TItemSession::LoadFromStream(std::string_view data) {
    LoadStream(data, LoadMode::NoRemarks, {}, {});
}
void TItemSession::LoadAllFromStream(std::string_view data) {
    LoadStream(data, LoadMode::All, {}, {});
}
void TItemSession::LoadLanguagesFromStream(std::string_view data,
                                           const std::vector<int>& positions) {
    LoadStream(data, LoadMode::Positions, positions, {});
}
void TItemSession::LoadNamedLanguagesFromStream(std::string_view data,
                                                const std::vector<std::string>& names) {
    LoadStream(data, LoadMode::Names, {}, names);
}

// Tries, in order, the name as given if it contains a directory, then the file name beside the
// executable, then the bare name against the current directory. On success, fileName is changed to
// the path found.
bool FindDictionaryFile(std::string& fileName) {
    const std::string namePart = u3::ExtractFileName(fileName);
    if (namePart != fileName && u3::FileExists(fileName)) return true;
    const std::string besideExe = u3::ExtractFilePath(u3::GetExeFileName()) + namePart;
    if (!namePart.empty() && u3::FileExists(besideExe)) {
        fileName = besideExe;
        return true;
    }
    if (!namePart.empty() && u3::FileExists(namePart)) {
        fileName = namePart;
        return true;
    }
    return false;
}

// Returns false without touching the session when no file is found; otherwise the session is
// cleared before reading.
bool TItemSession::LoadFile(const std::string& fileNameIn, LoadMode mode,
                            const std::vector<int>& positions,
                            const std::vector<std::string>& names) {
    std::string fileName = fileNameIn;
    if (!FindDictionaryFile(fileName)) return false;
    ClearAll();
    try {
        std::string data, error;
        if (!ReadWholeFile(fileName, data, error))
            throw ELangException(LangMessage(kNotDictionary, fileName), error);
        LoadStream(data, mode, positions, names);
    } catch (const ELangException& e) {
        // On failure, the loaded items are cleared and the error is rethrown with the file name in
        // the message, keeping the original detail, or the message, as detail.
        ClearItems();
        throw ELangException(LangMessage(kNotDictionary, fileName),
                             e.Detail().empty() ? e.what() : e.Detail());
    } catch (const std::exception& e) {
        ClearItems();
        throw ELangException(LangMessage(kNotDictionary, fileName), e.what());
    }
    // Only a complete load resets Modified.
    Modified = false;
    return true;
}

bool TItemSession::LoadFromFile(const std::string& fileName) {
    return LoadFile(fileName, LoadMode::NoRemarks, {}, {});
}
bool TItemSession::LoadAllFromFile(const std::string& fileName) {
    return LoadFile(fileName, LoadMode::All, {}, {});
}
bool TItemSession::LoadLanguagesFromFile(const std::string& fileName,
                                         const std::vector<int>& positions) {
    return LoadFile(fileName, LoadMode::Positions, positions, {});
}
bool TItemSession::LoadNamedLanguagesFromFile(const std::string& fileName,
                                              const std::vector<std::string>& names) {
    return LoadFile(fileName, LoadMode::Names, {}, names);
}

}  // namespace g3
