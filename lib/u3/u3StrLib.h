// Text and list utilities used by every module. Positions are 1-based, field numbers 0-based.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "u3Classes.h"
#include "u3Clock.h"

namespace u3 {

// ---- field splitting ----
// Field n (0-based) of the text split at the delimiter (one or more characters); empty when the
// text or delimiter is empty, n is negative or there are fewer than n delimiters.
std::string GetField(std::string_view text, int n, std::string_view delimiter);
// 0 for the empty text, otherwise the number of delimiters plus 1.
int GetFieldCount(std::string_view text, std::string_view delimiter);
// GetField(text, n, "<|>") when n < GetFieldCount(text, "<|>"), else the default; a negative n
// gives the empty text.
std::string GetPipeField(std::string_view text, int n, std::string_view def);

// ---- replacing ----
// Every occurrence of oldText replaced, left to right without overlaps, case counting; an empty
// oldText leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
std::string ReplaceAllFast(std::string_view text, std::string_view oldText,
                           std::string_view newText);
std::string ReplaceAllGrow(std::string_view text, std::string_view oldText,
                           std::string_view newText);

// ---- dates and numbers ----
// "dd.mm.yyyy" (each part at least two digits): 5 March 2009 gives "05.03.2009".
std::string DateToDotText(TDateTime date);
// 0 for an empty (trimmed) text or a date that does not exist; fields day.month.year.
TDateTime DotTextToDate(std::string_view text);
// Every ',' and '.' becomes the decimal separator '.'.
std::string NormalizeDecimal(std::string_view text);
// 0 for the empty text; raises EConvertError when not a number.
double TextToFloat(std::string_view text);
// Up to 15 significant digits, '.' decimal separator, no thousands separator.
std::string FloatToDotText(double value);

// ---- string lists ----
// A name=value list with look-up and sorting by value; a value starting with "01 " is primary.
class TStringListExt : public TStringList {
public:
    TStringListExt() = default;
    std::string ClassName() const override { return "TStringListExt"; }
    // The first value with the "01 " prefix (without it, at most 255 characters), else the first
    // value; the default for an empty list.
    std::string GetPrimaryValue(const std::string& def) const;
    // Sorts by value, ignoring case.
    void SortByValue();
};

// Name of the first entry whose value equals value (case counts); empty when none.
std::string GetNameOfValue(const TStringList& list, std::string_view value);
// Names / values, one a line, each line ended by CR LF.
std::string GetNamesText(const TStringList& list);
std::string GetValuesText(const TStringList& list);

// A string list whose clear, delete, exchange, find, index-of, insert and sort run under its own
// lock. Adding at the end, replacing and look-up by name are not locked.
class TGlobalStringList : public TStringList {
public:
    TGlobalStringList() = default;
    explicit TGlobalStringList(bool ownsObjects) : TStringList(ownsObjects) {}
    std::string ClassName() const override { return "TGlobalStringList"; }
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    bool Find(const std::string& s, int& index) const override;
    int IndexOf(const std::string& s) const override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Sort() override;
    void CustomSort(const TStringListSortCompare& compare) override;
    // For callers that need several operations as one.
    std::recursive_mutex& Lock() const { return FLock; }

private:
    mutable std::recursive_mutex FLock;
};

// ---- remote-call diagnostic log ----
// Appends CR LF CR LF and the text to "<executable path without extension>_CORBA.log";
// every failure is swallowed.
void WriteCorbaLog(std::string_view text);

// ---- other routines ----
// 1-based position of the last occurrence of sub in text, 0 when none.
std::size_t LastPos(std::string_view sub, std::string_view text);
// Last occurrence starting at or before offset (1-based), 0 when none.
std::size_t LastPosEx(std::string_view sub, std::string_view text, std::size_t offset);
// 0-based index of the first equal item, -1 when none.
int IndexOfStr(std::string_view text, const std::vector<std::string>& list, bool caseSensitive);
int IndexOfChar(char c, std::string_view chars);
// The file's first line (within its first 4096 bytes, cut at CR or LF); empty when missing.
std::string ReadFirstLine(const std::string& fileName);
// Trimmed, every run of blanks reduced to one.
std::string TrimSpaces(std::string_view text);
// Blanks become "_"; a text without blanks gets "_" in front.
std::string SpacesToUnderscores(std::string_view text);
std::string BoolToText(bool value);
// Text of a value: Booleans as "true"/"false", numbers locale-free, texts as they are.
std::string VariantToText(bool value);
std::string VariantToText(std::int64_t value);
std::string VariantToText(int value);
std::string VariantToText(double value);
std::string VariantToText(std::string_view value);
std::string VariantToText(const char* value);
std::string VariantToText(const std::string& value);
template <class... Ts>
std::string VariantToText(const std::variant<Ts...>& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) {
                return std::string();
            } else if constexpr (requires { VariantToText(x); }) {
                return VariantToText(x);
            } else {
                return std::string();
            }
        },
        v);
}
// Every LF not preceded by CR becomes CR LF.
void ExpandLineBreaks(std::string& text);
// The text with every line ended by CR LF: CR LF, a lone CR and a lone LF each end one line,
// and a last line without an end gets one.
std::string CrLfLines(std::string_view text);
// The lines of a text, split at CR LF, a lone CR or a lone LF; a last line without an end counts.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines, each with its own line end (CR LF, CR, LF, or none for a last line without
// one): joined again they give the text back unchanged.
std::vector<std::string> SplitLinesKeepingEnds(std::string_view text);
// Every character outside 0-9, A-Z, a-z becomes "_".
std::string ToIdentifier(std::string_view text);
// Makes every line an identifier unique in the list (ignoring case) with "_001", "_002"...
void MakeUniqueIdentifiers(TStringList& list);
// Text after / up to and including the last ':', '\' or '/'.
std::string ExtractNamePart(std::string_view path);
std::string ExtractPathPart(std::string_view path);
// Text between the first start marker and the first end marker (to the end when the end marker
// comes first); empty when either marker is missing.
std::string TextBetween(std::string_view startMarker, std::string_view endMarker,
                        std::string_view text);
// Position of the first ';' after pos with an even number of '\'' before it; 0 when none.
std::size_t NextSemicolonOutsideQuotes(std::string_view text, std::size_t pos);

}  // namespace u3
