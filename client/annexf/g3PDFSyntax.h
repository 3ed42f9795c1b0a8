// The PDF text as the reader reads it: white space and delimiters, integers, the skipping of one
// object of the syntax, dictionary values by key (the strict look-up the reader uses for stream
// dictionaries and the loose one the attachment rules use), and the /Filespec mark of attached
// files.
// Plain functions on text views: no file, no state.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace e3 {

// A file that breaks the reader's expectations (a number that is none, an unknown object).
class EPDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace pdf {

// Character classes, one table lookup each.
enum TCharClass : uint8_t { ClassBlankOrCtl = 1, ClassPdfSpace = 2, ClassPdfDelimiter = 4 };
struct TCharClasses {
    uint8_t Of[256] = {};
    constexpr TCharClasses() {
        for (int c = 0; c <= ' '; ++c) Of[c] |= ClassBlankOrCtl;
        for (char c : {' ', '\n', '\r', '\t', '\f', '\0'})
            Of[static_cast<unsigned char>(c)] |= ClassPdfSpace;
        for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
            Of[static_cast<unsigned char>(c)] |= ClassPdfDelimiter;
    }
};
inline constexpr TCharClasses kCharClasses{};

inline bool IsBlankOrCtl(char c) {
    return kCharClasses.Of[static_cast<unsigned char>(c)] & ClassBlankOrCtl;
}
// White space as PDF reads it: NUL, tab, line feed, form feed, carriage return and blank.
inline bool IsPdfSpace(char c) {
    return kCharClasses.Of[static_cast<unsigned char>(c)] & ClassPdfSpace;
}
inline bool IsPdfDelimiter(char c) {
    return kCharClasses.Of[static_cast<unsigned char>(c)] & ClassPdfDelimiter;
}
// A token ends here: a blank, a control character or a delimiter.
inline bool IsDelimiter(char c) {
    return kCharClasses.Of[static_cast<unsigned char>(c)] & (ClassBlankOrCtl | ClassPdfDelimiter);
}

// Finds the next byte of a set of at most N, sixteen bytes a step where the processor can.
template <size_t N = 4>
class TByteFinder {
public:
    // The bytes looked for: one to N.
    explicit TByteFinder(std::string_view bytes) {
        for (size_t k = 0; k < N; ++k)
            FBytes[k] = bytes.empty() ? '\0' : bytes[k < bytes.size() ? k : bytes.size() - 1];
        for (char c : bytes) FOf[static_cast<unsigned char>(c)] = true;
#ifdef __SSE2__
        for (size_t k = 0; k < N; ++k) FWide[k] = _mm_set1_epi8(FBytes[k]);
#endif
    }
    bool Has(char c) const { return FOf[static_cast<unsigned char>(c)]; }
    // The first position in [from, end) of `data` that holds one of the bytes; `end` when none.
    size_t Find(const char* data, size_t from, size_t end) const {
#ifdef __SSE2__
        for (; from + 16 <= end; from += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
            __m128i hit = _mm_cmpeq_epi8(v, FWide[0]);
            for (size_t k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, FWide[k]));
            if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit)))
                return from + static_cast<size_t>(__builtin_ctz(bits));
        }
#endif
        while (from < end && !Has(data[from])) ++from;
        return from;
    }

private:
    char FBytes[N];
    bool FOf[256] = {};
#ifdef __SSE2__
    __m128i FWide[N];
#endif
};

std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
// A decimal integer with an optional sign and nothing else.
bool ParseInt64(std::string_view s, int64_t& out);
// The trimmed text as an integer; EPDFError when it is none.
int64_t StrToInt64OrThrow(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t def);
// The text up to the first blank of a reference ("12 0 R" gives "12").
std::string_view BeforeBlank(std::string_view s);

// Past white space and comments from i.
size_t SkipSpace(std::string_view s, size_t i);
// Where the object that begins at i ends: a name, a number or keyword, a string, or an array or
// dictionary with everything nested in it (depth is counted, never recursed).
size_t SkipObject(std::string_view s, size_t i);
// Whether the array or dictionary that begins at i (after white space and comments) ends
// within the text: every string, array and dictionary in it closed, as PDF reads it.
bool ContainerCloses(std::string_view s, size_t i);
// Whether the text (an object's, from after its header) is a dictionary that closes: one whose
// keys can be read. A text that is no dictionary, or one a string or a nested dictionary runs
// past, is none.
bool DictionaryCloses(std::string_view text);
// The value of a key in a dictionary's text ("<<" and ">>" around it or not), a reference
// ("12 0 R") taken whole; empty when the key is not at the dictionary's top level.
std::string_view DictValue(std::string_view dict, std::string_view key);
int64_t DictInt(std::string_view dict, std::string_view key, int64_t def);
// The top-level keys of a dictionary's text read once, for asking many: each look-up gives what
// DictValue and DictInt give on the same text, which is passed again (positions are kept).
class TDictIndex {
public:
    void Read(std::string_view dict);
    std::string_view Value(std::string_view dict, std::string_view key) const;
    int64_t Int(std::string_view dict, std::string_view key, int64_t def) const;

private:
    struct TEntry {
        size_t Name, NameLength, Value, ValueLength;
    };
    std::vector<TEntry> FEntries;
};
// The fonts a text's resource dictionaries name: for every key /Font (read as PDF reads the
// text: not inside a string or a comment) whose value is a dictionary, the objects its values
// name by reference go to `fonts`; for one whose value is a reference, the object named (a
// dictionary of fonts) goes to `fontDictionaries`.
void FontResources(std::string_view text, std::vector<int64_t>& fonts,
                   std::vector<int64_t>& fontDictionaries);
// The numbers of the references among a dictionary's values, or an array's items.
void References(std::string_view text, std::vector<int64_t>& numbers);
// The elements of an array value ("[1 2 1]" gives three), each an object's text.
std::vector<std::string_view> ArrayItems(std::string_view value);

// Every comment of the text (from a "%" outside strings to the end of its line) made blanks;
// the rest, strings included, as it is.
void BlankComments(std::string& text);
// Every name of the text (outside strings and comments) with its "#xx" escapes read, as PDF
// reads a name: "/F#6fnt" becomes "/Font". An escape that stands for white space, a delimiter,
// "#" or a byte outside the printable ones is kept as written, so that the text's tokens stay
// what they were and such a name equals none the reader looks for. Texts without "#" are left
// at once.
void DecodeNames(std::string& text);
// Whether the text holds "#" and two hexadecimal digits: a name in it may be escaped.
bool MayHoldEscape(std::string_view text);
// An object's text as the attachment rules read it: comments blanked, trimmed, without the
// enclosing "<<" and ">>" (only the opening one when `cut`: the text was cut short), every CR
// and LF a blank.
std::string DictionaryText(std::string_view body, bool cut);
// The first `key` ("/" and a name) at or after `from`, found by the name's first letter: "/"
// is the most frequent character of a dictionary.
size_t FindKey(std::string_view text, std::string_view key, size_t from = 0);
// The loose look-up of the rules: the value after "/Name" up to the next "/" or ">", or, with
// `expected`, that text when it follows the name. EPDFError when the name ends the text.
std::string GetValue(std::string_view text, std::string_view name, std::string_view expected);

// The page-box rule on one text: every "/MediaBox" whose "]" follows fits 227 x 312 mm,
// upright or turned. A box given by reference ("/MediaBox 12 0 R") adds the object's number to
// `references`, and a box whose numbers are given by reference ("[0 0 8 0 R 9 0 R]") its
// tokens to `boxes`, when given (else such a box is judged on its tokens as they stand).
bool BoxesFit(std::string_view text, std::vector<int64_t>* references = nullptr,
              std::vector<std::string>* boxes = nullptr);
// One box: the text between "[" and "]".
bool BoxFits(std::string_view box);
// Whether a box (the text between "[" and "]") gives one of its numbers by reference.
bool BoxHasReference(std::string_view box);
// A box's tokens joined by single blanks (comments dropped), at most the first 16 of them,
// none longer than 32 bytes (a longer one is kept as "x", no number).
std::string BoxTokens(std::string_view box);
// Whether the text is a reference ("12 0 R", white space around it allowed, its numbers within
// 32 bits and the object's not 0); its number and generation.
bool IsReference(std::string_view text, int64_t* number = nullptr, int64_t* generation = nullptr);
// Whether a reference's object number and generation are ones readers take: any other is null.
inline bool IsReferenceNumber(int64_t number, int64_t generation) {
    return number >= 1 && number <= INT32_MAX && generation >= 0 && generation <= INT32_MAX;
}
// An object named by reference (its numbers within 32 bits, as IsReference takes them); Number
// -1 for none.
struct TObjectRef {
    int32_t Number = -1;
    int32_t Generation = 0;
};

// The page-box rule over a text given block by block: after each "/MediaBox" (and white space
// or comments) either "[" and the box up to the first "]", or a reference, whose number is
// kept; anything else is no box. Only a keyword whose value a block border cuts is kept from
// one block to the next, with what follows it.
class TBoxScan {
public:
    // The most boxes with references kept, each once.
    static constexpr size_t kMaxReferringBoxes = 65536;
    // False as soon as a box does not fit.
    bool Feed(const char* data, size_t size);
    // The text has ended; false when a box did not fit.
    bool Finish();
    // The numbers of the boxes given by reference, each once, in rising order.
    std::vector<int64_t> References() const;
    // The boxes whose numbers are given by reference (BoxTokens), each once, sorted.
    std::vector<std::string> ReferringBoxes() const;

private:
    friend bool BoxesFit(std::string_view text, std::vector<int64_t>* references,
                         std::vector<std::string>* boxes);
    // Reads the boxes of the text; the position of a keyword whose value the text's end cuts,
    // or npos.
    size_t Scan(std::string_view text, bool final);
    std::string FWin;       // a keyword whose value was cut, or the last bytes of the text
    bool FPending = false;  // FWin begins with a keyword
    bool FFits = true;
    std::vector<int64_t> FRefs;
    size_t FRefsKept = 0;  // FRefs's size when its numbers were last made unique
    std::vector<std::string> FBoxes;
    size_t FBoxesKept = 0;
    bool FKeepBoxes = true;  // boxes with references are kept (else judged as they stand)
};

}  // namespace pdf

// Finds what marks an attached file in a dictionary's text given piece by piece, as PDF reads
// the text (inside strings and comments nothing matches, names are read with their "#xx"
// escapes): the name /Type followed by the name /FileSpec (any case, with white space, comments
// or nothing between them); a Filespec dictionary's /EF followed by a dictionary or a
// reference, whatever its /Type says; an annotation's /Subtype /FileAttachment with its /FS.
class TFileSpecMatch {
public:
    void Feed(std::string_view text);
    // The text has ended (a name running to its end is complete).
    void Finish();
    bool Found() const { return FFound; }
    // The whole text at once. A text without the name's last four letters in any case holds no
    // such name, which a search for the letter p shows faster than reading it as PDF.
    static bool In(std::string_view text) {
        if (!MayHold(text)) return false;
        TFileSpecMatch m;
        m.Feed(text);
        m.Finish();
        return m.Found();
    }

    // Whether the text may hold one of the marks: the last four letters of /FileSpec in any
    // case, "EF", "FileAttachment", or an escaped name.
    static bool MayHold(std::string_view text);

private:
    void EndName();
    // A token other than a name begins with c.
    void OtherToken(char c);
    enum class TState { Normal, Name, Comment, String, Less, Hex };
    TState FState = TState::Normal;
    bool FFound = false;
    bool FAfterType = false;  // the last token was the name /Type
    bool FAfterSubtype = false;  // the name /Subtype
    bool FAfterEF = false;       // the name /EF
    bool FAttachment = false;    // the names /Subtype /FileAttachment were read
    bool FFileKey = false;       // the name /FS was read
    bool FEFLess = false;        // /EF and then one "<"
    int FEscape2 = -1;           // in a name: the digits of an escape read so far (0 or 1), or -1
    int FEscapeValue = 0;
    int64_t FDepth = 0;       // parentheses open in a string
    bool FEscape = false;     // a backslash in a string
    std::string FName;        // the name being read (its first few characters)
    bool FLongName = false;   // longer than any name looked for
};

}  // namespace e3
