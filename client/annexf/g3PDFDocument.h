// The small PDF reader behind the attachment rules: the file and its objects (g3PDFFile.h),
// the cross-reference sections reached from "startxref" with their /Prev chain (classic tables
// and compressed cross-reference streams alike) in one compact table (g3PDFXRef.h), believed
// where it reads and its offsets lead to objects (only those objects are read), else rebuilt
// from the objects a scan of the whole file finds, and the objects kept in compressed object
// streams. Each object stream is decoded once,
// into one buffer reused for the next, and the facts the rules ask for are taken from each of
// its texts once, however many object numbers lead to it; a text asked for later is decoded
// again. Every count and offset read from the file is checked against the file's size, and
// every decompression is capped, so any file is read in linear time; every byte held for the
// streams, the entries and the font facts is counted against the file's budget.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "g3PDFFile.h"
#include "g3PDFStreams.h"
#include "g3PDFSyntax.h"
#include "g3PDFXRef.h"

namespace e3 {

// What the font rules need of one font object, read when the document is loaded.
struct TPDFFontEntry {
    bool IsFont = false;
    bool Fails = false;  // reading the font's values failed; asking for the fonts fails there
    std::string Subtype;
    std::string BaseFont;
    std::string Descriptor;    // the FontDescriptor reference without its " R"
    // The font file its own text names (/FontFile, /FontFile2 or /FontFile3 read as a key of
    // its dictionary, given by reference); Number -1 when none.
    pdf::TObjectRef FontFile;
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
    // What one entry, view or font fact is counted as besides its text.
    static constexpr int64_t EntryCost = 96;

    explicit TPDFDocument(const std::string& fileName);

    TPDFFile File;
    int64_t StartXRef = -1;
    // The cross-reference: read from the file's sections, or rebuilt from the scanned objects.
    TPDFXRef XRef;
    // A section was read from the file (before any rebuilding).
    bool TablesRead = false;
    // The cross-reference was rebuilt from the scanned objects: it could not be read, or its
    // offsets do not lead to the objects it names, or its catalogue gave no page count.
    bool Rebuilt = false;
    // The font facts read, once for each text they come from.
    std::vector<TPDFFontEntry> FontFacts;
    // By object number (sorted, one for each): the index into FontFacts of every font object.
    std::vector<std::pair<int64_t, uint32_t>> FontEntries;
    std::string Root;
    std::string ID;
    std::string Encrypt;
    // The trailer's /Info value; stored, no check reads it.
    std::string Info;
    std::string FileName;
    // The cross-reference was rebuilt and no trailer of the file (a "trailer" dictionary or a
    // cross-reference stream's) that reads whole names an object the file has as its /Root:
    // readers find no catalogue, and the file has no page count. The catalogue is still looked
    // for among the objects, for the rules that walk the page tree.
    bool RootLost = false;
    // The file is damaged in a way no reader opens it: its encryption dictionary cannot be
    // valid. It has no page count.
    bool Damaged = false;
    // What could not be read: streams that did not decode, caps reached.
    std::vector<std::string> Notes;

    bool IsVersionValid() const;
    int GetPageCount();
    // A document of no pages is no document: its count is as unknown as a missing one.
    bool IsPageCountKnown() { return GetPageCount() > 0; }
    // Some object declares a file-entry dictionary, or the catalogue's name tree of embedded
    // files (/Names /EmbeddedFiles) holds an entry: readers list that file whatever its
    // /Filespec dictionary holds.
    bool HasFileSpec();
    bool HasEmbeddedFiles();
    int GetFonts(std::vector<std::string>& list);
    bool AllFontsEmbedded();
    std::string ObjectTextByRef(const std::string& reference);
    // Whether the object a reference names is a dictionary that closes (DictionaryCloses);
    // EPDFError when the cross-reference does not give it.
    bool DictionaryClosesAt(const std::string& reference);
    // The same by object number; EPDFError when the cross-reference does not give it.
    std::string ObjectTextByNumber(int64_t number);
    // A value as the rules read it: a reference ("12 0 R") followed to the text of the object
    // it names, and on while that is a reference itself (a few steps at most); anything else
    // as it is.
    std::string Resolve(std::string value);
    // The page boxes given by reference ("/MediaBox 12 0 R"), each read from its object, fit
    // the page-box rule. A reference that leads to no box is no box; one that leads into an
    // object stream that could not be read fails.
    bool ReferencedBoxesFit();
    // The page-box rule over the objects read one by one: decoded from object streams, and
    // plain ones whose names are escaped (which the rule on the raw file cannot read).
    bool CompressedPageSizesFit() const { return FCompressedBoxesFit; }
    // No page the page tree names lies in an object stream that could not be read: a page
    // whose box could not be read is no page that fits.
    bool PageBoxesRead();
    // Entries taken from the file's cross-reference streams (before any rebuilding).
    int64_t StreamEntries() const { return FStreamEntries; }
    // Bytes held now for the file's streams, entries and font facts, and the most ever held.
    int64_t HeldBytes() const { return FHeld; }
    int64_t PeakHeldBytes() const { return FPeakHeld; }
    // What a file of the size may make the reader hold is a small multiple of this:
    // min(size x MaxInflateRatio, MaxFileDecoded). Entries past the first MinStreamEntries stop
    // at twice this.
    static int64_t MemoryBudget(int64_t fileSize);

    static std::string GetValue(std::string_view text, std::string_view name,
                                std::string_view expected) {
        return pdf::GetValue(text, name, expected);
    }
    static bool IsValue(std::string_view text, std::string_view name, std::string_view expected) {
        return !expected.empty() && GetValue(text, name, expected) == expected;
    }

private:
    struct TStreamObject {
        int64_t Number = -1;  // the number its header must carry; -1 for any
        int64_t Offset = 0;
        std::string Dict;  // the raw text between "obj" and "stream"
        pdf::TDictIndex Keys;  // its keys, read once
        int64_t DataOffset = 0;
        std::string_view Value(std::string_view key) const { return Keys.Value(Dict, key); }
        int64_t Int(std::string_view key, int64_t def) const { return Keys.Int(Dict, key, def); }
    };
    // The header of a decoded object stream: its objects' numbers and offsets.
    struct TObjStmIndex {
        std::vector<std::pair<int64_t, int64_t>> Pairs;  // number, offset from /First
        std::vector<int64_t> Starts;                     // the offsets, sorted, each once
        std::vector<std::pair<int64_t, uint32_t>> ByNumber;  // number, pair (made when needed)
        std::string_view Data;
        int64_t First = 0;
        // Where each text's region (by Starts) begins in Data, and where the last one ends.
        std::vector<size_t> Bounds;
        // By text: the words its region holds (TWord), found by one search of the whole data
        // for each word rather than of each region.
        std::vector<uint8_t> Words;
        std::vector<uint32_t> Hits;  // where FindWords' wide search found a word's first letters
        enum TWord : uint8_t {
            WordFont = 1, WordFontFile = 2, WordCatalog = 4, WordMediaBox = 8,
            // The tail of "FileSpec" in any case, "/EF" or "FileAttachment": where an attached
            // file may be marked.
            WordFileSpecTail = 16,
            WordEscape = 32,  // "#" and two hexadecimal digits: a name may be escaped
        };
        void Parse(std::string_view data, int64_t count, int64_t first);
        // Fills Bounds and Words.
        void FindWords();
        // The region of text t.
        std::string_view RegionOf(size_t t) const {
            return Data.substr(Bounds[t], Bounds[t + 1] - Bounds[t]);
        }
        // The text whose offset is `offset`, looked for at `hint` first.
        size_t TextIndex(int64_t offset, size_t hint) const {
            for (size_t t = hint; t < Starts.size() && t < hint + 2; ++t)
                if (Starts[t] == offset) return t;
            return SearchText(offset);
        }
        size_t SearchText(int64_t offset) const;
        // The pair of object n, which the cross-reference puts at `index`; -1 when none is.
        int64_t Find(int64_t n, int64_t index) {
            if (index >= 0 && index < static_cast<int64_t>(Pairs.size()) &&
                Pairs[static_cast<size_t>(index)].first == n)
                return index;
            return Search(n);
        }
        // The first pair of object n; -1 when none is.
        int64_t Search(int64_t n);
        // The text from the offset up to the next offset (or the end).
        std::string_view Region(int64_t offset) const;
        // The text of the objects at the offset: to its end, never past the next offset.
        std::string_view Text(int64_t offset) const;
    };
    // Per entry of the cross-reference: what its text showed. EntryFontFile: a dictionary that
    // closes and names a font file by reference (FCompressedFontFiles gives its number).
    enum TEntryFlag : uint8_t { EntryHasText = 1, EntryFontFile = 2, EntryCatalog = 4 };

    void Load();
    // A stream's /Length: written there, or in the object it names (found through the
    // cross-reference once it is read, else among the scanned objects); -1 when none.
    int64_t StreamLength(const TStreamObject& s);
    bool FindStartXRef();
    bool ReadTables();
    bool ReadTable(int64_t& prev, bool& hasPrev);
    bool ReadXRefStream(int64_t offset, bool inTable, int64_t* prev, bool* hasPrev);
    // Marks the file damaged where its encryption dictionary cannot be valid.
    void CheckEncryption();
    // Whether an AES-256 file key is shown right by the file's streams: the first of them whose
    // data has the length AES gives ends in sound padding. False where no stream shows it.
    // `metadataEncrypted`: the metadata stream is encrypted too.
    bool StreamsOpenWith(const std::string& key, bool metadataEncrypted);
    void Rebuild();
    // The trailers the scan found, and the dictionaries of the cross-reference streams among
    // the scanned objects, in file order: each that reads whole and gives /Root as a reference.
    struct TTrailer {
        int64_t Root = -1;
        std::string RootRef, Encrypt, ID, Info;
    };
    std::vector<TTrailer> FindTrailers();
    void ResetFacts();
    bool OpenStream(int64_t offset, TStreamObject& s);
    // `expect`: what the data is thought to decode to, if known (else 0).
    bool DecodeStream(const TStreamObject& s, TByteBuffer& out, const std::string& where,
                      int64_t& inflated, int64_t expect = 0);
    bool OpenObjectStream(int64_t number, int64_t offset, TStreamObject& s, int64_t& count,
                          int64_t& first, const std::string& where);
    // Decoding for a look-up or the rebuilding, within caps of its own.
    bool DecodeAgain(const TStreamObject& s, TByteBuffer& out, const std::string& where);
    void LoadObjectStreams();
    void LoadObjectTexts();
    void ChooseRoot();
    void PruneObjects();
    int PageCountFromCatalog();
    std::string_view CompressedText(const TPDFXRef::TEntry& entry);
    void Note(std::string message);
    void Hold(int64_t bytes) {
        FHeld += bytes;
        if (FHeld > FPeakHeld) FPeakHeld = FHeld;
    }
    void Release(int64_t bytes) { FHeld -= bytes; }
    uint32_t AddFontFacts(const TPDFFontEntry& facts);
    // The font file the object a descriptor reference names has: in a dictionary that closes,
    // the object its /FontFile, /FontFile2 or /FontFile3 key names by reference (whether that
    // object can be read is not asked); Number -1 when none. Each text is read once, however many
    // numbers lead to it (for a text in an object stream, the number was noted when the stream
    // was loaded).
    pdf::TObjectRef DescriptorFontFile(const std::string& reference);
    // Whether the object of that number, as the cross-reference places it, is a stream, of that
    // generation (any, for -1).
    bool IsStream(int64_t number, int64_t generation);
    // By entry of an object stream's text flagged EntryFontFile: the font file it names.
    std::unordered_map<uint32_t, pdf::TObjectRef> FCompressedFontFiles;
    // By offset of a plain descriptor read: the font file it names.
    std::unordered_map<int64_t, pdf::TObjectRef> FPlainFontFiles;
    // What the font rules say of each font object: its number, its facts and whether it counts
    // as embedded (composite fonts by their descendants).
    struct TFontVerdict {
        int64_t Number;
        const TPDFFontEntry* Facts;
        bool Embedded;   // a font file in its descriptor or its own text
        bool Composite;  // every descendant passed
    };
    std::vector<TFontVerdict> FontVerdicts();

    TInflater FInflater;
    TByteBuffer FStreamData;  // the object stream being read
    std::string FHead;        // a stream object's header being read
    std::string FText;        // an object's text being read
    std::vector<uint8_t> FEntryFlags;  // by index into XRef.Entries()
    bool FCompressedFileSpec = false;
    bool FCompressedBoxesFit = true;
    // The object stream FStreamData holds from loading (-1 when it holds something else), and
    // its header: look-ups of its objects need no decoding.
    int64_t FLoadedStream = -1;
    TObjStmIndex FLoadedIndex;
    // Where the data of streams that did not decode lies: they are not tried again.
    std::unordered_set<int64_t> FFailed;
    // The object streams the cross-reference names that could not be read.
    std::vector<int64_t> FUnreadStreams;
    bool InUnreadStream(int64_t number) const;
    // The numbers of the page boxes that objects in object streams give by reference.
    std::vector<int64_t> FCompressedBoxReferences;
    // The boxes whose numbers are given by reference, in objects read one by one (in object
    // streams, or plain ones whose names are escaped), as pdf::BoxTokens gives them.
    std::vector<std::string> FCompressedReferringBoxes;
    std::vector<int64_t> FBoxReferences;  // the references of the region being read
    std::vector<std::string> FBoxTexts;   // and its boxes with references
    std::string FEscapedText;  // a text with its names' escapes read
    // The fonts the resource dictionaries of the texts read name (pdf::FontResources), and the
    // dictionaries of fonts they name by reference; read into FontEntries when the fonts are
    // first asked for.
    std::vector<int64_t> FUsedFonts;
    std::vector<int64_t> FFontDictionaries;
    size_t FUsedFontsKept = 0, FFontDictionariesKept = 0;  // their sizes when last made unique
    bool FFontsByUseRead = false;
    void NoteFontResources(std::string_view text);
    // Adds to FontEntries the fonts the pages use that say nothing of being fonts (no /Type
    // /Font), and the descendants of the composite fonts among them.
    void ReadFontsByUse();
    // An object's text from after its header, as PDF reads it (comments blanked, names
    // decoded); empty when the cross-reference does not place it, or its stream is not read.
    std::string RawObjectText(int64_t number);
    // A box whose numbers are given by reference (pdf::BoxTokens) fits, its references followed.
    bool ReferringBoxFits(std::string_view tokens);
    bool FXRefReady = false;  // XRef may be asked (it is finished)
    // The scanned objects by number (the last of a number in the file), made when first asked.
    std::vector<std::pair<int64_t, size_t>> FScannedByNumber;
    // The object stream last decoded for a look-up, and its header.
    int64_t FLookupStream = -1;
    TByteBuffer FLookupData;
    TObjStmIndex FLookupIndex;
    int64_t FLookupInflated = 0;  // what look-ups and the rebuilding took of the file
    int64_t FLookupDecoded = 0;   // and decoded
    int64_t FHeld = 0;
    int64_t FPeakHeld = 0;
    int64_t FDecoded = 0;     // bytes decoded from the file's streams
    int64_t FInflated = 0;    // compressed bytes zlib took for them
    int64_t FTableBytes = 0;  // bytes read as table and trailer lines
    int64_t FStreamEntries = 0;  // entries taken from cross-reference streams
    int FSectionsRead = 0;       // sections read along /Prev, the newest first
    int64_t FEntriesHeld = 0;    // what the entries are counted as
};

}  // namespace e3
