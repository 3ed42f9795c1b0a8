// The small PDF reader behind the attachment rules (Annex F) and the PDF check itself. It reads
// the file's text with a few fixed searches: an incremental scan of every object header, the
// cross-reference sections reached from "startxref" with their /Prev chain (classic tables and
// compressed cross-reference streams alike), the objects kept in compressed object streams, and
// look-ups of dictionary values by key. Every count and offset read from the file is checked
// against the file's size, and every decompression is capped, so any file is read in linear time;
// the scan works through a window of bounded size and object texts are read again from the file
// when asked for. Each object stream is decoded once into one buffer that its objects are views
// into; every byte held for the streams, their objects and the font facts is counted against the
// file's budget, so memory grows with the number of objects, never with their size.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace e3 {

// A file that breaks the reader's expectations (a number that is none, an unknown object).
class EPDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks a translated text up by key, the English text being the default.
using TTranslateText = std::function<std::string(const std::string& key, const std::string& def)>;
// Receives one line for each part of a file the reader could not read (a stream it could not
// decode, a cap reached).
using TPDFLog = std::function<void(const std::string& message)>;

struct TPDFObject {
    int Number = -1;       // from the header ("12 0 obj" gives 12); -1 when not a number
    int64_t Offset = 0;    // byte offset of the header's first digit
    std::string Key;       // number and generation as written ("12 0")
    int64_t TextFrom = 0;  // the text between " obj" and "endobj" or "stream", as file offsets
    int64_t TextTo = 0;
    bool FileSpec = false;    // the text holds the names /Type and /FileSpec (TFileSpecMatch)
    bool Linearized = false;  // the text holds "/Linearized"
};

// The open file, its header facts and its scanned objects.
class TPDFFile {
public:
    static constexpr int BufferSize = 32768;
    // The longest object text read back (TPDFFile::ObjectText): its beginning when longer.
    static constexpr int64_t MaxTextLength = int64_t(8) << 20;
    // The longest run of digits and blanks taken as an object header's key.
    static constexpr int MaxKeyLength = 64;
    explicit TPDFFile(const std::string& fileName);

    bool IsPDF = false;
    std::string Version;
    std::vector<TPDFObject> Objects;
    int64_t FileSize() const { return FSize; }

    // The object's dictionary text: trimmed, without the enclosing "<<" and ">>", line breaks
    // as blanks; read again from the file.
    std::string ObjectText(const TPDFObject& object);

    // Line reading for tables and trailers: skips one CR and one LF at the read position,
    // then takes the characters up to a CR or LF (at most maxLength of them kept).
    std::string ReadLine(int maxLength);
    // Sets the read position (clamped to the file) and refills the buffer.
    int64_t Seek(int64_t offset);
    int64_t Position() const { return FBufferOffset + FBufferIndex; }
    bool Eof() const { return Position() >= FSize; }
    // Reads [from, to) of the file (clamped to the file).
    std::string ReadRange(int64_t from, int64_t to);
    std::ifstream& Stream() { return FStream; }

private:
    void ScanObjects();
    bool Fill();
    std::ifstream FStream;
    int64_t FSize = 0;
    std::vector<char> FBuffer;
    int FBufferCount = 0;
    int FBufferIndex = 0;
    int64_t FBufferOffset = 0;
};

// Finds the name /Type followed by the name /FileSpec (any case, with white space, comments or
// nothing between them) in a dictionary's text given piece by piece, as PDF reads the text:
// inside strings and comments they never match.
class TFileSpecMatch {
public:
    void Feed(std::string_view text);
    // The text has ended (a name running to its end is complete).
    void Finish();
    bool Found() const { return FFound; }

private:
    void EndName();
    enum class TState { Normal, Name, Comment, String, Less, Hex };
    TState FState = TState::Normal;
    bool FFound = false;
    bool FAfterType = false;  // the last token was the name /Type
    int64_t FDepth = 0;       // parentheses open in a string
    bool FEscape = false;     // a backslash in a string
    std::string FName;        // the name being read, lower case (its first few characters)
    bool FLongName = false;   // longer than any name looked for
};

// Where a cross-reference stream puts an object: inside an object stream, at an index.
struct TPDFCompressedEntry {
    int64_t Stream = 0;
    int64_t Index = 0;
};

// What the font rules need of one font object, read when the document is loaded.
struct TPDFFontEntry {
    bool IsFont = false;
    bool Fails = false;  // reading the font's values failed; asking for the fonts fails there
    std::string Subtype;
    std::string BaseFont;
    std::string Descriptor;    // the FontDescriptor reference without its " R"
    bool HasFontFile = false;  // its own text names a font file
    bool HasDescendants = false;
    bool DescendantsFail = false;
    std::string Descendants;         // the DescendantFonts value
    bool NameHoldsEmbedded = false;  // "BaseFont; Subtype" holds "Embeded;" by itself
    bool NamePasses = false;         // "BaseFont; Subtype" begins with a standard font's name
};

class TPDFDocument {
public:
    // Caps on what streams may decode to, and on what they may hold.
    static constexpr int64_t MaxStreamDecoded = int64_t(8) << 20;  // one stream
    static constexpr int64_t MaxFileDecoded = int64_t(32) << 20;   // all streams of a file
    static constexpr int64_t MaxObjectsPerStream = 65536;
    // Entries from all cross-reference streams: at most MaxStreamEntries, and at most
    // MinStreamEntries and one for every BytesPerEntry bytes of the file.
    static constexpr int64_t MaxStreamEntries = int64_t(1) << 20;
    static constexpr int64_t MinStreamEntries = 65536;
    static constexpr int64_t BytesPerEntry = 8;
    static constexpr size_t MaxNotes = 100;
    // The most deflate can make of one input byte: what a file of N bytes may decode to, its
    // compressed data read at most twice over, is at most 2 x N x this.
    static constexpr int64_t MaxInflateRatio = 1032;
    // What one entry, view or font fact costs besides its text (list node, keys, sizes).
    static constexpr int64_t EntryCost = 96;

    explicit TPDFDocument(const std::string& fileName);

    TPDFFile File;
    int64_t StartXRef = -1;
    // By object number: the cross-reference entry line of that object (a cross-reference
    // stream's entries of types 0 and 1 written as the table's lines).
    std::map<int64_t, std::string> XRefEntries;
    // By object number: the objects a cross-reference stream puts into object streams.
    std::map<int64_t, TPDFCompressedEntry> CompressedEntries;
    // By object number: the text of each object decoded from an object stream, a view into the
    // stream's decoded buffer from the object's offset to its end (or the next object's offset).
    // Objects at one offset share one view.
    std::map<int64_t, std::string_view> CompressedTexts;
    // The font facts read, once for each text they come from.
    std::vector<TPDFFontEntry> FontFacts;
    // By object number: the index into FontFacts of every font object, from the raw text between
    // its offset and the next object's (its beginning only) or from its object stream.
    std::map<int64_t, size_t> FontEntries;
    std::string Root;
    std::string ID;
    std::string Encrypt;
    std::string FileName;
    // What could not be read: streams that did not decode, caps reached.
    std::vector<std::string> Notes;

    bool IsVersionValid() const;
    int GetPageCount();
    bool IsPageCountKnown() { return GetPageCount() != -1; }
    bool HasFileSpec() const;
    int GetFonts(std::vector<std::string>& list);
    bool AllFontsEmbedded();
    std::string ObjectTextByRef(const std::string& reference);
    // The page-box rule over the objects decoded from object streams.
    bool CompressedPageSizesFit() const;
    // Bytes held now for the file's streams, objects and font facts, and the most ever held.
    int64_t HeldBytes() const { return FHeld; }
    int64_t PeakHeldBytes() const { return FPeakHeld; }
    // What a file of the size may make the reader hold is a small multiple of this:
    // min(size x MaxInflateRatio, MaxFileDecoded). Entries past the first MinStreamEntries stop
    // at twice this.
    static int64_t MemoryBudget(int64_t fileSize);

    static std::string GetValue(std::string_view text, std::string_view name,
                                std::string_view expected);
    static bool IsValue(std::string_view text, std::string_view name, std::string_view expected) {
        return !expected.empty() && GetValue(text, name, expected) == expected;
    }

private:
    struct TStreamObject;
    void Load();
    bool FindStartXRef();
    void ReadTables();
    bool ReadTable(int64_t& prev, bool& hasPrev);
    bool ReadXRefStream(int64_t offset, bool inTable, int64_t* prev, bool* hasPrev);
    bool OpenStream(int64_t offset, TStreamObject& s);
    bool DecodeStream(const TStreamObject& s, std::string& out, const std::string& where);
    void LoadObjectStreams();
    void LoadObjectTexts();
    void PruneObjects();
    void Note(std::string message);
    void Hold(int64_t bytes);
    void Release(int64_t bytes) { FHeld -= bytes; }
    size_t AddFontFacts(const TPDFFontEntry& facts);
    // Whether the object a descriptor reference names has a font file, read once per object.
    bool DescriptorHasFontFile(const std::string& reference);
    // What the font rules say of each font object: its number, its facts and whether it counts
    // as embedded (composite fonts by their descendants).
    struct TFontVerdict {
        int64_t Number;
        const TPDFFontEntry* Facts;
        bool Embedded;   // a font file in its descriptor or its own text
        bool Composite;  // every descendant passed
    };
    std::vector<TFontVerdict> FontVerdicts();
    int64_t EntryOffset(const std::string& entry) const;
    std::deque<std::string> FStreamData;           // one decoded buffer per object stream read
    std::vector<std::string_view> FDistinctTexts;  // CompressedTexts, each view once
    std::unordered_map<int64_t, bool> FDescriptorFontFile;
    int64_t FHeld = 0;
    int64_t FPeakHeld = 0;
    std::unordered_map<int64_t, size_t> FByOffset;  // first scanned object at an offset
    int64_t FDecoded = 0;                           // bytes decoded from the file's streams
    int64_t FInflated = 0;                          // compressed bytes zlib took for them
    int64_t FTableBytes = 0;                        // bytes read as table and trailer lines
    std::set<int64_t> FSectionFree;  // free entries of the table read last (a stream may fill)
    int64_t FStreamEntries = 0;      // entries taken from cross-reference streams
};

// The page-box rule on the raw file: no page larger than 227 x 312 mm, upright or turned.
bool CheckPDFPageSizes(const std::string& fileName);
// The whole Annex F check of a PDF file; on a failure with a known reason, `reason` holds it.
// What the reader could not read is passed to `log`.
bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate = {}, const TPDFLog& log = {});

}  // namespace e3
