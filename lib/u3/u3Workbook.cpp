// Workbook writer (libxlsxwriter) and first-worksheet reader (minizip + libxml2).
#include "u3Workbook.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <xlsxwriter.h>

#include "u3Convert.h"
#include "u3FileReplace.h"
#include "u3Utils.h"
#include "u3XMLParser.h"
#include "u3Zip.h"

namespace u3 {

namespace {

// Caps on what one workbook may unpack to: a dictionary sheet is a few megabytes.
constexpr std::uint64_t kMaxPartBytes = 256ull << 20;
constexpr std::uint64_t kMaxTotalBytes = 512ull << 20;
// The spreadsheet's own limits.
constexpr int kMaxRows = 1'048'576;
constexpr int kMaxColumns = 16'384;
constexpr double kMaxColumnWidth = 255;

std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The code point of the valid UTF-8 text `s` at `at`; `at` moves past it.
char32_t CodePointAt(std::string_view s, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && at + static_cast<std::size_t>(k) < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]) & 0x3F);
    at += static_cast<std::size_t>(length);
    return cp;
}

// A character XML cannot carry, stored as its escape.
bool StoredAsEscape(char32_t cp) {
    return (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF;
}

// The code of an escape "_xHHHH_" at `at`, or -1.
long EscapeAt(std::string_view s, std::size_t at) {
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
    long code = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = s[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        code = code * 16 + digit;
    }
    return code;
}

// ---------------------------------------------------------------- scratch folders

// The spreadsheet library makes its scratch files by name and removes the name at once; a writer
// killed in between would leave the file for good. So each writer gives the library a folder of
// its own in the system's temporary folder, "e3admin-xlsx.XXXXXX", holds it locked while it
// works and removes it at the end; the next writer removes every such folder of this user that
// nobody holds any more.
constexpr const char* kScratchPrefix = "e3admin-xlsx.";

std::string ScratchParent() {
    std::error_code ec;
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    return folder.empty() || ec ? std::string("/tmp") : folder;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entries of the locked folder `fd` (links and files alike; nothing is followed).
void EmptyFolder(int fd) {
    const int listFd = ::dup(fd);
    if (listFd < 0) return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
}

// Removes the folder `name` of `parentFd`, opened and locked as `fd`, when the name still
// stands for it.
void RemoveLockedFolder(int parentFd, const std::string& name, int fd) {
    struct stat held, named;
    EmptyFolder(fd);
    if (::fstat(fd, &held) == 0 &&
        ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(held, named))
        ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Removes the scratch folders in parent that are real folders of this user and that no writer
// holds locked.
void SweepScratchFolders(const std::string& parent) {
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    std::vector<std::string> names;
    if (const int listFd = ::dup(parentFd); listFd >= 0) {
        if (DIR* d = ::fdopendir(listFd)) {
            while (const dirent* e = ::readdir(d))
                if (std::string_view(e->d_name).starts_with(kScratchPrefix))
                    names.emplace_back(e->d_name);
            ::closedir(d);
        } else {
            ::close(listFd);
        }
    }
    for (const std::string& name : names) {
        const int fd =
            ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveLockedFolder(parentFd, name, fd);
        ::close(fd);
    }
    ::close(parentFd);
}

// A writer's scratch folder, locked from its making to its removal.
class TScratchFolder {
public:
    TScratchFolder() {
        const std::string parent = ScratchParent();
        SweepScratchFolders(parent);
        // A sweep of another writer may take a folder between its making and its locking; the
        // folder is then gone once the lock is had, and another one is made.
        for (int attempt = 0; attempt < 16 && FFd < 0; ++attempt) {
            std::string path = parent + "/" + kScratchPrefix + "XXXXXX";
            if (!::mkdtemp(path.data()))
                throw EWorkbookError("Cannot create a scratch folder in " + parent + ": " +
                                     std::strerror(errno));
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat held, named;
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
                ::lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
                FFd = fd;
                FPath = path;
                FParent = parent;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        if (FFd < 0) throw EWorkbookError("Cannot hold a scratch folder in " + parent);
    }
    ~TScratchFolder() {
        const int parentFd = ::open(FParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd >= 0) {
            RemoveLockedFolder(parentFd, FPath.substr(FParent.size() + 1), FFd);
            ::close(parentFd);
        }
        ::close(FFd);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    int FFd = -1;
    std::string FPath, FParent;
};

// ---------------------------------------------------------------- reading

using TXmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Reads workbook parts under the caps on their unpacked size.
class TPartReader {
public:
    explicit TPartReader(const TZipReader& zip) : FZip(zip) {}
    bool Read(const std::string& name, std::string& out) {
        if (!FZip.Read(name, out, std::min(kMaxPartBytes, kMaxTotalBytes - FTotal))) return false;
        FTotal += out.size();
        return true;
    }

private:
    const TZipReader& FZip;
    std::uint64_t FTotal = 0;
};

// Parts are read without any document type declaration: its entities would be expanded each
// time a text is read (a part of a hundred kilobytes can stand for gigabytes of cell text), and
// no spreadsheet writes one. The parser stops at the declaration, before its content is read.
void RefuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(ctxt->_private) = true;
    xmlStopParser(ctxt);
}

TXmlDoc ParseXml(const std::string& bytes, const std::string& name) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        throw EWorkbookError("Workbook part " + name + " is too large");
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())),
        &xmlFreeParserCtxt);
    if (!ctxt || !ctxt->sax) throw EWorkbookError("Workbook part " + name + " is no XML document");
    bool doctype = false;
    ctxt->_private = &doctype;
    ctxt->sax->internalSubset = &RefuseDoctype;
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(ctxt.get());
    TXmlDoc doc(ctxt->myDoc, &xmlFreeDoc);
    ctxt->myDoc = nullptr;
    if (doctype)
        throw EWorkbookError("Workbook part " + name + " holds a document type declaration");
    if (!doc || !ctxt->wellFormed)
        throw EWorkbookError("Workbook part " + name + " is no XML document");
    return doc;
}

bool Named(const xmlNode* node, const char* localName) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(localName)) == 0;
}

const xmlNode* FirstChild(const xmlNode* parent, const char* localName) {
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (Named(n, localName)) return n;
    return nullptr;
}

// The value of the attribute with this local name (any namespace when `anyNamespace`, else
// none); empty when absent.
std::string Attribute(const xmlNode* node, const char* localName, bool anyNamespace = false) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(localName)) != 0) continue;
        if (!anyNamespace && a->ns) continue;
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        std::string s = v ? reinterpret_cast<const char*>(v) : "";
        xmlFree(v);
        return s;
    }
    return {};
}

std::string Content(const xmlNode* node) {
    xmlChar* v = xmlNodeGetContent(node);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// A rich or plain string item (<si> or <is>): its <t> texts, phonetic runs left out, with the
// characters XML cannot carry decoded (DecodeCellText).
std::string StringItem(const xmlNode* item) {
    std::string text;
    for (const xmlNode* n = item->children; n; n = n->next) {
        if (Named(n, "t")) {
            text += Content(n);
        } else if (Named(n, "r")) {
            if (const xmlNode* t = FirstChild(n, "t")) text += Content(t);
        }
    }
    return DecodeCellText(text);
}

// The part name of the first worksheet, from the workbook and its relationships.
std::string FirstSheetPart(TPartReader& zip) {
    const std::string fallback = "xl/worksheets/sheet1.xml";
    std::string bytes;
    if (!zip.Read("xl/workbook.xml", bytes)) throw EWorkbookError("The file is no workbook");
    TXmlDoc book = ParseXml(bytes, "xl/workbook.xml");
    const xmlNode* sheet =
        FirstChild(FirstChild(xmlDocGetRootElement(book.get()), "sheets"), "sheet");
    if (!sheet) throw EWorkbookError("The workbook has no worksheet");
    const std::string id = Attribute(sheet, "id", true);
    if (id.empty() || !zip.Read("xl/_rels/workbook.xml.rels", bytes)) return fallback;
    TXmlDoc rels = ParseXml(bytes, "xl/_rels/workbook.xml.rels");
    for (const xmlNode* n = xmlDocGetRootElement(rels.get())->children; n; n = n->next) {
        if (!Named(n, "Relationship") || Attribute(n, "Id") != id) continue;
        std::string target = Attribute(n, "Target");
        if (target.empty()) return fallback;
        if (target.front() == '/') return target.substr(1);
        return "xl/" + target;
    }
    return fallback;
}

// A cell's text as stored (EncodeCellText). With `byLibrary`, the control characters other than
// a NUL stay as they are: the spreadsheet library writes their escapes itself, and counts the
// cell's length on the text it is given.
std::string StoredCellText(std::string_view text, bool byLibrary) {
    static const char hex[] = "0123456789ABCDEF";
    const auto appendEscape = [](std::string& out, char32_t cp) {
        out += "_x";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 0x0F];
        out += '_';
    };
    // Whether the character at `at` is written as an escape, or as an underscore that starts one.
    const auto startsEscape = [&](std::size_t at) {
        if (at >= text.size()) return false;
        if (text[at] == '_') return true;
        std::size_t next = at;
        return StoredAsEscape(CodePointAt(text, next));
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t cp = CodePointAt(text, i);
        // An underscore, "x" and four hex digits read as an escape when an underscore follows
        // in the stored text: the underscore is then escaped itself.
        if (cp == '_' && EscapeAt(std::string(text.substr(at, 6)) + "_", 0) >= 0 &&
            startsEscape(at + 6)) {
            appendEscape(out, '_');
        } else if (StoredAsEscape(cp) && !(byLibrary && cp != 0 && cp < 0x20)) {
            appendEscape(out, cp);
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

// The text handed to the spreadsheet library for a cell.
std::string LibraryCellText(std::string_view text) {
    return StoredCellText(text, true);
}

// A cell text the library refuses as too long, because it counts the escapes it is handed (of
// NULs, of underscores before what reads as an escape) as characters of their own: the library
// is handed `Text`, a text of no other cell, and the stored form takes its place in the written
// workbook (PutStoredTexts).
struct TStandIn {
    std::string Text;
    std::string Stored;
};

// Puts the stored forms of the stand-ins into the shared strings of the workbook the library
// wrote to `out`'s temporary file, and writes the workbook there again (made in `scratch`).
void PutStoredTexts(TFileReplacer& out, const std::string& scratch,
                    const std::vector<TStandIn>& standIns) {
    const std::string again = scratch + "/workbook.xlsx";
    {
        const TZipReader made(out.TempName());
        TZipWriter writer(again);
        for (const TZipEntry& entry : made.Entries()) {
            std::string data;
            if (!made.Read(entry.Name, data, kMaxTotalBytes))
                throw EWorkbookError("The workbook made has no part " + entry.Name);
            if (entry.Name == "xl/sharedStrings.xml") {
                for (const TStandIn& s : standIns) {
                    const std::string item = "<si><t>" + s.Text + "</t></si>";
                    const std::size_t at = data.find(item);
                    if (at == std::string::npos)
                        throw EWorkbookError("The workbook made does not hold every text");
                    data.replace(
                        at, item.size(),
                        "<si><t xml:space=\"preserve\">" + XMLEscape(s.Stored) + "</t></si>");
                }
            }
            writer.AddData(entry.Name, data);
        }
        writer.Close();
    }
    std::string bytes;
    if (!ReadFileText(again, bytes)) throw EWorkbookError("Cannot read the workbook made again");
    if (::ftruncate(out.Handle(), 0) != 0)
        throw EWorkbookError(std::string("Cannot write the workbook: ") + std::strerror(errno));
    try {
        out.Write(bytes);
    } catch (const EFileError& e) {
        throw EWorkbookError(e.what());
    }
}

}  // namespace

bool ParseCellReference(const std::string& reference, int& row, int& column) {
    std::size_t i = 0;
    long long c = 0, r = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z' && c <= kMaxColumns)
        c = c * 26 + (reference[i++] - 'A' + 1);
    const std::size_t digits = i;
    while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9' && r <= kMaxRows)
        r = r * 10 + (reference[i++] - '0');
    if (digits == 0 || i == digits || i != reference.size()) return false;
    if (c < 1 || c > kMaxColumns || r < 1 || r > kMaxRows) return false;
    row = static_cast<int>(r);
    column = static_cast<int>(c);
    return true;
}

// ---------------------------------------------------------------- cell texts

std::string CellTextFault(std::string_view text) {
    if (!IsValidUtf8(text)) return "it is no UTF-8 text";
    if (CodePoints(text) > kMaxCellCharacters)
        return "it is longer than the 32,767 characters a cell holds";
    return {};
}

std::string EncodeCellText(std::string_view text) {
    return StoredCellText(text, false);
}

std::string DecodeCellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const long code = EscapeAt(text, i);
        // A surrogate half is no character of its own: such an escape stays as it stands.
        if (code >= 0 && (code < 0xD800 || code > 0xDFFF)) {
            AppendUtf8(out, static_cast<char32_t>(code));
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// ---------------------------------------------------------------- TWorkbookWriter

void TWorkbookWriter::SetCell(int row, int column, const std::string& text, const TCellFont* font) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw EWorkbookError("Cell (" + std::to_string(row) + ", " + std::to_string(column) +
                             ") is outside the worksheet");
    if (const std::string fault = CellTextFault(text); !fault.empty())
        throw EWorkbookError("The text \"" + text.substr(0, 80) + (text.size() > 80 ? "..." : "") +
                             "\" cannot be stored in a workbook: " + fault);
    TCell& cell = FCells[{row, column}];
    cell.Text = text;
    cell.HasFont = font != nullptr;
    if (font) cell.Font = *font;
}

void TWorkbookWriter::AutoFitColumns() {
    FWidths.clear();
    for (const auto& [at, cell] : FCells) {
        const double width =
            std::min(kMaxColumnWidth, static_cast<double>(CodePoints(cell.Text)) * 1.1 + 2);
        double& w = FWidths[at.second];
        w = std::max(w, width);
    }
}

void TWorkbookWriter::SaveAs(const std::string& fileName) const {
    // The workbook is made in a temporary file beside the target (libxlsxwriter writes it by
    // name) and renamed over the target when it is whole. The library's scratch files carry a
    // name for a moment: they are made in a scratch folder of this writer (see TScratchFolder),
    // so that a killed writer leaves none beside the target and none that stays.
    std::unique_ptr<TFileReplacer> out;
    try {
        TReplaceOptions o;
        o.Link = TLinkRule::Follow;
        out = std::make_unique<TFileReplacer>(fileName, o);
    } catch (const EFileError& e) {
        throw EWorkbookError(e.what());
    }
    const TScratchFolder scratch;
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(scratch.Path().c_str());
    lxw_workbook* book = workbook_new_opt(out->TempName().c_str(), &options);
    if (!book) throw EWorkbookError("Cannot create the workbook");
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error failure = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // What the library is handed for each cell, in the cells' order.
    std::vector<std::string> handed;
    handed.reserve(FCells.size());
    std::set<std::string> taken;
    for (const auto& [at, cell] : FCells)
        taken.insert(handed.emplace_back(LibraryCellText(cell.Text)));
    std::vector<TStandIn> standIns;
    auto next = handed.begin();
    for (const auto& [at, cell] : FCells) {
        std::string& text = *next++;
        if (CodePoints(text) <= kMaxCellCharacters) continue;
        std::string standIn;
        do {
            standIn = "stand-in " + std::to_string(standIns.size() + taken.size());
        } while (!taken.insert(standIn).second);
        standIns.push_back({standIn, EncodeCellText(cell.Text)});
        text = standIn;
    }
    std::map<std::tuple<bool, bool, bool, std::uint32_t>, lxw_format*> formats;
    next = handed.begin();
    for (const auto& [at, cell] : FCells) {
        if (failure != LXW_NO_ERROR) break;
        lxw_format* format = nullptr;
        if (cell.HasFont) {
            const auto key = std::make_tuple(cell.Font.Bold, cell.Font.Italic, cell.Font.Underline,
                                             cell.Font.Rgb);
            lxw_format*& f = formats[key];
            if (!f) {
                f = workbook_add_format(book);
                if (cell.Font.Bold) format_set_bold(f);
                if (cell.Font.Italic) format_set_italic(f);
                if (cell.Font.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
                format_set_font_color(f, cell.Font.Rgb);
            }
            format = f;
        }
        failure = worksheet_write_string(sheet, static_cast<lxw_row_t>(at.first - 1),
                                         static_cast<lxw_col_t>(at.second - 1), (next++)->c_str(),
                                         format);
    }
    for (const auto& [column, width] : FWidths) {
        if (failure != LXW_NO_ERROR) break;
        const auto c = static_cast<lxw_col_t>(column - 1);
        failure = worksheet_set_column(sheet, c, c, width, nullptr);
    }
    const lxw_error closed = workbook_close(book);  // frees the workbook in every case
    if (failure == LXW_NO_ERROR) failure = closed;
    if (failure != LXW_NO_ERROR)
        throw EWorkbookError(std::string("Cannot write the workbook: ") + lxw_strerror(failure));
    if (!standIns.empty()) PutStoredTexts(*out, scratch.Path(), standIns);
    // The workbook is put in place only when it reads back as it was meant.
    const TWorksheet back = TWorksheet::LoadFirstSheet(out->TempName());
    for (const auto& [at, cell] : FCells)
        if (back.Cell(at.first, at.second) != cell.Text)
            throw EWorkbookError("The workbook made does not read back: cell (" +
                                 std::to_string(at.first) + ", " + std::to_string(at.second) +
                                 ") changed");
    try {
        out->Commit();
    } catch (const EFileError& e) {
        throw EWorkbookError(e.what());
    }
}

// ---------------------------------------------------------------- TWorksheet

std::string TWorksheet::Cell(int row, int column) const {
    auto it = FCells.find({row, column});
    return it == FCells.end() ? std::string() : it->second;
}

TWorksheet TWorksheet::FromParts(const std::string& sheetXml, const std::string& sharedStringsXml) {
    std::vector<std::string> shared;
    if (!sharedStringsXml.empty()) {
        TXmlDoc sst = ParseXml(sharedStringsXml, "sharedStrings.xml");
        if (const xmlNode* root = xmlDocGetRootElement(sst.get()))
            for (const xmlNode* n = root->children; n; n = n->next)
                if (Named(n, "si")) shared.push_back(StringItem(n));
    }
    TXmlDoc doc = ParseXml(sheetXml, "sheet.xml");
    TWorksheet sheet;
    const xmlNode* data = FirstChild(xmlDocGetRootElement(doc.get()), "sheetData");
    int minRow = kMaxRows + 1, minColumn = kMaxColumns + 1, maxRow = 0, maxColumn = 0;
    int rowNumber = 0;
    for (const xmlNode* rowNode = data ? data->children : nullptr; rowNode;
         rowNode = rowNode->next) {
        if (!Named(rowNode, "row")) continue;
        const std::string r = Attribute(rowNode, "r");
        int number = 0, first = 0;
        if (!r.empty() && ParseCellReference("A" + r, number, first))
            rowNumber = number;
        else
            ++rowNumber;
        if (rowNumber > kMaxRows) break;
        int columnNumber = 0;
        for (const xmlNode* c = rowNode->children; c; c = c->next) {
            if (!Named(c, "c")) continue;
            int row = rowNumber, column = columnNumber + 1;
            const std::string ref = Attribute(c, "r");
            if (!ref.empty() && !ParseCellReference(ref, row, column)) continue;
            columnNumber = column;
            if (column > kMaxColumns) break;
            const std::string type = Attribute(c, "t");
            const xmlNode* v = FirstChild(c, "v");
            std::string text;
            bool has = true;
            if (type == "inlineStr") {
                const xmlNode* is = FirstChild(c, "is");
                has = is != nullptr;
                if (is) text = StringItem(is);
            } else if (!v) {
                has = false;
            } else if (type == "s") {
                char* end = nullptr;
                const std::string index = Content(v);
                const unsigned long k = std::strtoul(index.c_str(), &end, 10);
                has = !index.empty() && *end == '\0' && k < shared.size();
                if (has) text = shared[k];
            } else if (type == "b") {
                text = Content(v) == "1" ? "TRUE" : "FALSE";
            } else {
                text = Content(v);
            }
            if (!has) continue;
            sheet.FCells[{row, column}] = std::move(text);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
        }
    }
    if (maxRow > 0) {
        sheet.FFirstRow = minRow;
        sheet.FFirstColumn = minColumn;
        sheet.FRowCount = maxRow - minRow + 1;
        sheet.FColumnCount = maxColumn - minColumn + 1;
    }
    return sheet;
}

TWorksheet TWorksheet::LoadFirstSheet(const std::string& fileName) {
    if (::access(fileName.c_str(), R_OK) != 0)
        throw EWorkbookError("Cannot open workbook " + fileName);
    std::optional<TZipReader> archive;
    try {
        archive.emplace(fileName);
    } catch (const EZipError&) {
        throw EWorkbookError("The file " + fileName + " is no workbook");
    }
    try {
        TPartReader zip(*archive);
        const std::string part = FirstSheetPart(zip);
        std::string sheetXml, sharedXml;
        if (!zip.Read(part, sheetXml))
            throw EWorkbookError("The workbook " + fileName + " has no worksheet " + part);
        zip.Read("xl/sharedStrings.xml", sharedXml);
        return FromParts(sheetXml, sharedXml);
    } catch (const EZipError& e) {
        throw EWorkbookError(e.what());
    }
}

}  // namespace u3
