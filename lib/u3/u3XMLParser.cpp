/*
 * Reads, writes and serializes a small XML tree. TXMLParser splits the text into lines and pulls
 * words from a line and column cursor; ParseLevel, a recursive state machine, builds a
 * TXMLSimpleDocument of head nodes (declaration, document type, comments), a single root element
 * and its children. Element and attribute values are kept as read, still escaped: GetValue
 * unescapes them, SetValue escapes, and SetRawValue stores text unchanged. WriteTo methods produce
 * text again using the document's shared indentation, which Deepen and Shallow adjust around each
 * element. WriteXMLNode and ReadXMLNode turn a node and its subtree into a typed value stream and
 * back, bounded by kXMLMaxDepth.
 */
#include "u3XMLParser.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "u3Convert.h"
#include "u3StrLib.h"
#include "u3Text.h"
#include "u3ValueStream.h"

namespace u3 {

namespace {

// NUL counts as whitespace, so ReadWord skips it like a blank.
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}
bool IsDelimiter(char c) {
    return c == '<' || c == '>' || c == '!' || c == '?' || c == '/' || c == '=';
}

struct Entity {
    char Ch;
    std::string_view Text;
};
// Each entry pairs a character with its escaped form; line feed and carriage return become
// character references so that a value survives the writer's line-based output. The texts are
// distinct and none is a prefix of another, so XMLUnescape's first prefix match is the right one.
constexpr Entity kEntities[] = {
    {'&', "&amp;"},  {'\'', "&apos;"}, {'>', "&gt;"},   {'<', "&lt;"},
    {'"', "&quot;"}, {'\n', "&#xA;"},  {'\r', "&#xD;"},
};

// Reads the character reference "&#...;" whose body (between "&#" and ";") is `body`.
bool DecodeCharRef(std::string_view body, std::uint32_t& cp) {
    if (body.empty()) return false;
    std::uint64_t v = 0;
    // Only a lowercase 'x' marks the hex form, with one to eight digits, so the value fits in 32
    // bits; "x41" gives 0x41.
    if (body[0] == 'x') {
        if (body.size() < 2 || body.size() > 9) return false;
        for (std::size_t i = 1; i < body.size(); ++i) {
            char c = body[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * 16 + d;
        }
    } else {
        // The decimal form takes at most ten digits, which cannot overflow the 64-bit accumulator;
        // any non-digit refuses the reference.
        if (body.size() > 10) return false;
        for (char c : body) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
    }
    // Zero, values past U+10FFFF and UTF-16 surrogate codes are refused, so the caller keeps the
    // reference as literal text.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    cp = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

// Each character is escaped on its own through kEntities, so "a<b" followed by a line feed becomes
// "a&lt;b&#xA;"; text already escaped is escaped again, "&amp;" becoming "&amp;amp;".
std::string XMLEscape(std::string_view text) {
    std::string r;
    r.reserve(text.size() + 8);
    for (char c : text) {
        bool done = false;
        for (const Entity& e : kEntities) {
            if (e.Ch == c) {
                r += e.Text;
                done = true;
                break;
            }
        }
        if (!done) r += c;
    }
    return r;
}

std::string XMLUnescape(std::string_view text) {
    // Text without '&' is returned unchanged without scanning.
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string r;
    r.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            r += text[i++];
            continue;
        }
        std::string_view rest = text.substr(i);
        bool done = false;
        for (const Entity& e : kEntities) {
            if (rest.substr(0, e.Text.size()) == e.Text) {
                r += e.Ch;
                i += e.Text.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        // A character reference needs a ';' later in the text and a body DecodeCharRef accepts;
        // "&#x41;" appends code point 0x41 through AppendUtf8 and resumes after the ';'.
        if (rest.size() > 2 && rest[1] == '#') {
            std::size_t semi = rest.find(';');
            std::uint32_t cp = 0;
            if (semi != std::string_view::npos && DecodeCharRef(rest.substr(2, semi - 2), cp)) {
                AppendUtf8(r, cp);
                i += semi + 1;
                continue;
            }
        }
        // Anything else, such as the unknown entity "&foo;" or a refused reference, keeps its '&'
        // literally and scanning resumes at the next character.
        r += '&';
        ++i;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Nodes

TXMLBaseTag::TXMLBaseTag(TXMLSimpleDocument* document, std::string_view value,
                         std::string_view qualifiedName, TXMLBaseTag* parent)
    : fParent(parent), fValue(value), fDocument(document) {
    // Only the first ':' splits, so "a:b:c" has prefix "a" and name "b:c"; a name without ':' has
    // an empty prefix.
    std::size_t colon = qualifiedName.find(':');
    if (colon == std::string_view::npos) {
        fName = qualifiedName;
    } else {
        fPrefix = qualifiedName.substr(0, colon);
        fName = qualifiedName.substr(colon + 1);
    }
}

// fValue holds the escaped form; GetValue and SetValue convert at this boundary, while
// SetRawValue, used by the parser and CopyTo, stores text unchanged.
std::string TXMLBaseTag::GetValue() const {
    return XMLUnescape(fValue);
}

void TXMLBaseTag::SetValue(std::string_view text) {
    fValue = XMLEscape(text);
}

std::string TXMLBaseTag::GetQualifiedName() const {
    return fPrefix.empty() ? fName : fPrefix + ":" + fName;
}

// The name is preceded by a space and the value always goes in double quotes, written from the raw
// value.
void TXMLAttribute::WriteTo(std::string& text) {
    text += ' ';
    text += GetQualifiedName();
    text += "=\"";
    // A raw value read from single quotes, or without quotes, may hold a double quote or a line
    // break: written escaped, it reads back as the same value.
    for (char c : fValue) {
        if (c == '"')
            text += "&quot;";
        else if (c == '\n')
            text += "&#xA;";
        else if (c == '\r')
            text += "&#xD;";
        else
            text += c;
    }
    text += '"';
}

// Comment text is stored and written verbatim, never escaped; the node has no name or value.
TXMLCommentTag::TXMLCommentTag(TXMLSimpleDocument* document, std::string_view text,
                               TXMLBaseTag* parent)
    : TXMLBaseTag(document, "", "", parent), fText(text) {}

// Every WriteTo needs the owning document for its indentation; a node built without one raises
// EXMLSimpleException when written.
static const std::string& IndentOf(TXMLSimpleDocument* doc) {
    if (!doc) throw EXMLSimpleException("The XML-document is not assigned!");
    return doc->Indentation();
}

void TXMLCommentTag::WriteTo(std::string& text) {
    text += IndentOf(fDocument);
    text += "<!--";
    text += fText;
    text += "-->";
}

TXMLInstructionTag::TXMLInstructionTag(TXMLSimpleDocument* document, std::string_view text,
                                       TXMLBaseTag* parent)
    : TXMLBaseTag(document, "", "", parent), fText(text) {}

void TXMLInstructionTag::WriteTo(std::string& text) {
    text += IndentOf(fDocument);
    text += "<?";
    text += fText;
    text += "?>";
}

// The index is checked first; an out-of-range index raises instead of reading past fAttributes.
TXMLAttribute* TXMLBaseAttrTag::GetAttribute(int index) const {
    if (index < 0 || index >= GetAttributeCount())
        throw EXMLSimpleException("Attribute index " + std::to_string(index) + " out of bounds");
    return fAttributes[index].get();
}

// Matches the local name through SameText, the prefix not compared, and returns the first match;
// with mustExist a miss raises instead of returning nullptr.
TXMLAttribute* TXMLBaseAttrTag::FindAttribute(std::string_view name, bool mustExist) const {
    for (const auto& a : fAttributes)
        if (SameText(a->Name(), name)) return a.get();
    if (mustExist)
        throw EXMLSimpleException("Attribute with name " + std::string(name) + " not found");
    return nullptr;
}

std::string TXMLBaseAttrTag::GetAttributeValueDef(std::string_view name,
                                                  std::string_view def) const {
    TXMLAttribute* a = FindAttribute(name);
    return a ? a->GetValue() : std::string(def);
}

TXMLAttribute* TXMLBaseAttrTag::AddAttribute(std::string_view name, std::string_view value) {
    std::string_view local = name;
    // The duplicate check uses the part after the first ':', so "a:x" and "b:x" count as the same
    // attribute and the second raises; the attribute itself keeps the full qualified name.
    if (std::size_t c = name.find(':'); c != std::string_view::npos) local = name.substr(c + 1);
    if (FindAttribute(local))
        throw EXMLSimpleException("The attribute with name " + std::string(name) +
                                  " already exists!");
    auto a = std::make_unique<TXMLAttribute>(fDocument, "", name, this);
    // The value goes through SetValue, so it is stored escaped.
    a->SetValue(value);
    fAttributes.push_back(std::move(a));
    return fAttributes.back().get();
}

void TXMLBaseAttrTag::WriteAttributes(std::string& text) const {
    for (const auto& a : fAttributes) a->WriteTo(text);
}

// The declaration's name is "XML", but WriteTo always emits "<?xml", so the name itself is never
// written.
TXMLDescriptionTag::TXMLDescriptionTag(TXMLSimpleDocument* document)
    : TXMLBaseAttrTag(document, "", "XML", nullptr) {}

void TXMLDescriptionTag::WriteTo(std::string& text) {
    text += IndentOf(fDocument);
    text += "<?xml";
    WriteAttributes(text);
    text += "?>";
}

TXMLDoctypeTag::TXMLDoctypeTag(TXMLSimpleDocument* document, std::string_view name)
    : TXMLBaseTag(document, "", name, nullptr) {}

void TXMLDoctypeTag::WriteTo(std::string& text) {
    text += IndentOf(fDocument);
    text += "<!DOCTYPE ";
    text += GetQualifiedName();
    // An identifier that holds a double quote goes in single quotes (the parser takes no
    // identifier with both).
    auto quoted = [](const std::string& id) {
        const char q = id.find('"') == std::string::npos ? '"' : '\'';
        return q + id + q;
    };
    if (ExternalId == TXMLExternalId::System) {
        text += " SYSTEM " + quoted(SystemId) + ">";
    } else {
        text += " PUBLIC " + quoted(PublicId) + " " + quoted(SystemId) + ">";
    }
}

TXMLBaseTag* TXMLTag::GetTag(int index) const {
    if (index < 0 || index >= GetTagCount())
        throw EXMLSimpleException("Tag index " + std::to_string(index) + " out of bounds");
    return fChildren[index].get();
}

// Only element children are searched, comments and instructions skipped, and the first match wins.
TXMLTag* TXMLTag::FindTag(std::string_view name) const {
    for (const auto& c : fChildren)
        if (c->Kind() == TXMLNodeKind::Tag && SameText(c->Name(), name))
            return static_cast<TXMLTag*>(c.get());
    return nullptr;
}

// Unlike FindTag, children of any kind match by name, and the list's previous contents are
// discarded.
void TXMLTag::FindTags(std::string_view name, std::vector<TXMLBaseTag*>& list) const {
    list.clear();
    for (const auto& c : fChildren)
        if (SameText(c->Name(), name)) list.push_back(c.get());
}

// The value goes through SetValue and is stored escaped; the new element belongs to this element's
// document.
TXMLTag* TXMLTag::AddTag(std::string_view name, std::string_view value) {
    auto t = std::make_unique<TXMLTag>(fDocument, "", name, this);
    t->SetValue(value);
    fChildren.push_back(std::move(t));
    return static_cast<TXMLTag*>(fChildren.back().get());
}

TXMLCommentTag* TXMLTag::AddComment(std::string_view text) {
    fChildren.push_back(std::make_unique<TXMLCommentTag>(fDocument, text, this));
    return static_cast<TXMLCommentTag*>(fChildren.back().get());
}

TXMLInstructionTag* TXMLTag::AddInstruction(std::string_view text) {
    fChildren.push_back(std::make_unique<TXMLInstructionTag>(fDocument, text, this));
    return static_cast<TXMLInstructionTag*>(fChildren.back().get());
}

namespace {
// Walks the parents of node, node itself excluded, so IsInside(x, x) is false; CopyTo tests a copy
// onto itself separately.
bool IsInside(const TXMLBaseTag* node, const TXMLBaseTag* ancestor) {
    for (const TXMLBaseTag* p = node ? node->Parent() : nullptr; p; p = p->Parent())
        if (p == ancestor) return true;
    return false;
}
}  // namespace

void TXMLTag::CopyTo(TXMLTag& destination) const {
    if (&destination == this) return;
    if (IsInside(&destination, this) || IsInside(this, &destination)) {
        // One lies inside the other: copy a detached snapshot, so that the copy neither reads
        // what it writes nor frees what it reads.
        TXMLTag snapshot(fDocument, "", GetQualifiedName(), nullptr);
        CopyTo(snapshot);
        snapshot.CopyTo(destination);
        return;
    }
    // Value and attribute values are copied raw, so nothing is escaped twice; destination
    // attributes the source lacks are kept, matching ones are overwritten.
    destination.fValue = fValue;
    for (const auto& a : fAttributes) {
        if (TXMLAttribute* d = destination.FindAttribute(a->Name()))
            d->SetRawValue(a->RawValue());
        else
            destination.AddAttribute(a->Name(), "")->SetRawValue(a->RawValue());
    }
    // All of the destination's children are replaced; comments are recreated from their text and
    // child elements are copied recursively into new ones.
    destination.fChildren.clear();
    for (const auto& c : fChildren) {
        if (c->Kind() == TXMLNodeKind::Comment) {
            destination.AddComment(static_cast<TXMLCommentTag*>(c.get())->Text());
        } else {
            TXMLTag* n = destination.AddTag(c->Name());
            n->SetRawValue(c->RawValue());
            if (c->Kind() == TXMLNodeKind::Tag) static_cast<TXMLTag*>(c.get())->CopyTo(*n);
        }
    }
}

// The document's indentation is shared state: the Deepen after the start tag is paired with a
// Shallow on both branches, so each call leaves it as it found it.
void TXMLTag::WriteTo(std::string& text) {
    TXMLSimpleDocument* doc = fDocument;
    text += IndentOf(doc);
    text += '<';
    const std::string qn = GetQualifiedName();
    text += qn;
    std::string attrs;
    WriteAttributes(attrs);
    text += attrs;
    text += '>';
    doc->Deepen();
    std::string content;
    // A value that is only whitespace, such as the line break and indentation read before a child,
    // is not written.
    if (!Trim(fValue).empty()) {
        content += doc->Indentation();
        content += fValue;
    }
    for (const auto& c : fChildren) c->WriteTo(content);
    // With children the end tag goes on its own indented line; without, TrimLeft drops the
    // indentation before the value, so a text element is written on one line, as in <b>x</b>.
    if (!fChildren.empty()) {
        text += content;
        doc->Shallow();
        text += doc->Indentation();
        text += "</" + qn + ">";
    } else {
        text += TrimLeft(content);
        text += "</" + qn + ">";
        doc->Shallow();
    }
}

// ---------------------------------------------------------------------------------------------
// Document

TXMLBaseTag* TXMLSimpleDocument::GetHead(int index) const {
    if (index < 0 || index >= GetHeadCount()) throw EXMLSimpleException("Head index out of bounds");
    return fHead[index].get();
}

TXMLBaseTag* TXMLSimpleDocument::GetTail(int index) const {
    if (index < 0 || index >= GetTailCount()) throw EXMLSimpleException("Tail index out of bounds");
    return fTail[index].get();
}

// Every non-empty indentation starts with "\r\n", so writing it begins a new line before the
// indent.
void TXMLSimpleDocument::NormalizeIndentation() {
    if (!fIndentation.empty() && fIndentation[0] != '\r') fIndentation = "\r\n" + fIndentation;
}

void TXMLSimpleDocument::Deepen() {
    fIndentation += "    ";
    NormalizeIndentation();
}

void TXMLSimpleDocument::Shallow() {
    // Removes up to four characters from position 4 on; an indentation of four characters or fewer
    // is left as it is.
    if (fIndentation.size() > 4) fIndentation.erase(4, 4);
    NormalizeIndentation();
}

// Head nodes come first, each ended by "\r\n", then the root, then tail nodes, each ended the same
// way.
std::string TXMLSimpleDocument::GetXML() {
    std::string text;
    for (auto& n : fHead) {
        n->WriteTo(text);
        text += "\r\n";
    }
    if (fRoot) fRoot->WriteTo(text);
    for (auto& n : fTail) {
        n->WriteTo(text);
        text += "\r\n";
    }
    return text;
}

TXMLTag* TXMLSimpleDocument::SetRoot(std::string_view name, std::string_view value) {
    // A document holds one root; a second call raises.
    if (fRoot) throw EXMLSimpleException("Root tag already exists");
    fRoot = std::make_unique<TXMLTag>(this, "", name, nullptr);
    fRoot->SetValue(value);
    return fRoot.get();
}

TXMLDescriptionTag* TXMLSimpleDocument::AddDescription() {
    fHead.push_back(std::make_unique<TXMLDescriptionTag>(this));
    return static_cast<TXMLDescriptionTag*>(fHead.back().get());
}

TXMLDoctypeTag* TXMLSimpleDocument::AddDoctype(std::string_view name) {
    fHead.push_back(std::make_unique<TXMLDoctypeTag>(this, name));
    return static_cast<TXMLDoctypeTag*>(fHead.back().get());
}

TXMLCommentTag* TXMLSimpleDocument::AddComment(std::string_view text, bool toHead) {
    auto& list = toHead ? fHead : fTail;
    list.push_back(std::make_unique<TXMLCommentTag>(this, text, nullptr));
    return static_cast<TXMLCommentTag*>(list.back().get());
}

// Returns the first declaration in the head; ParseLevel uses it to tell whether one was already
// read.
TXMLDescriptionTag* TXMLSimpleDocument::Description() const {
    for (const auto& n : fHead)
        if (n->Kind() == TXMLNodeKind::Description)
            return static_cast<TXMLDescriptionTag*>(n.get());
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parser

namespace {
// State bits of one ParseLevel call: '<' read, '>' read, element name read, element text read, '/'
// after the name (an empty element), and "</" (an end tag).
constexpr int kLt = 1, kGt = 2, kName = 4, kText = 16, kSlash = 64, kEndTag = 128;
}

// The text is held as lines; the cursor is fLine, an index into fLines, and fColumn, a column
// counted from 1.
TXMLParser::TXMLParser(std::string_view text) : fLines(SplitLines(text)) {}

std::unique_ptr<TXMLParser> TXMLParser::CreateFromText(std::string_view text) {
    return std::unique_ptr<TXMLParser>(new TXMLParser(text));
}

std::unique_ptr<TXMLParser> TXMLParser::Create(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EXMLSimpleException("Cannot open file " + fileName);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw EXMLSimpleException("Cannot read file " + fileName);
    std::string text = ss.str();
    // Everything before the first '<' is dropped; a file without '<' gives empty text and so a
    // document without a root.
    std::size_t lt = text.find('<');
    if (lt == std::string::npos)
        text.clear();
    else
        text.erase(0, lt);
    return std::unique_ptr<TXMLParser>(new TXMLParser(text));
}

bool TXMLParser::ReadWord(TWord& word, bool raiseAtEnd) {
    // Word kinds: 0 is one delimiter character, 1 a bare word, 2 a quoted value without its
    // quotes, and 3 remains when nothing was read.
    word.Kind = 3;
    word.Text.clear();
    while (fLine < fLines.size()) {
        const std::string& s = fLines[fLine];
        while (fColumn <= s.size() && IsWhite(s[fColumn - 1])) ++fColumn;
        if (fColumn > s.size()) {
            ++fLine;
            fColumn = 1;
            continue;
        }
        const std::size_t start = fColumn - 1;
        const char c = s[start];
        if (IsDelimiter(c)) {
            word.Kind = 0;
            word.Text.assign(1, c);
            ++fColumn;
            return true;
        }
        // A quote opens a value only when something follows it on the same line. On the line
        // a="xy" the opening quote is at index 2, the closing one at 5, and fColumn becomes 7,
        // just past it.
        if ((c == '\'' || c == '"') && start + 1 < s.size()) {
            // Quoted value, possibly over several lines; a doubled quote stays in it.
            std::string value;
            std::size_t line = fLine;
            std::size_t i = start + 1;
            for (;;) {
                const std::string& l = fLines[line];
                bool closed = false;
                while (i < l.size()) {
                    if (l[i] == c) {
                        if (i + 1 < l.size() && l[i + 1] == c) {
                            value += c;
                            value += c;
                            i += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    value += l[i++];
                }
                if (closed) {
                    fLine = line;
                    fColumn = i + 2;
                    word.Kind = 2;
                    word.Text = std::move(value);
                    return true;
                }
                // An unclosed value moves the cursor to the end before raising, so nothing rereads
                // it.
                if (++line >= fLines.size()) {
                    fLine = fLines.size();
                    fColumn = 1;
                    throw EXMLSimpleException("XML - Parser error!");
                }
                value += '\n';
                i = 0;
            }
        }
        // A bare word runs up to whitespace or a delimiter, so "x=1" yields "x", "=" and "1" in
        // turn.
        std::size_t e = start;
        while (e < s.size() && !IsWhite(s[e]) && !IsDelimiter(s[e])) ++e;
        if (e == start) ++e;  // a lone quote at the end of its line
        word.Kind = 1;
        word.Text = s.substr(start, e - start);
        fColumn = e + 1;
        return true;
    }
    // At the end of the text the result is false, or a parser error when raiseAtEnd is set.
    if (raiseAtEnd) throw EXMLSimpleException("XML - Parser error!");
    return false;
}

// Collects text from the cursor to the terminator, joining lines with '\n'; with skip the cursor
// moves past the terminator, without it stays on it, which lets ReadElementText leave '<' for
// ReadWord. A missing terminator consumes the rest and returns false; an empty one is never found.
bool TXMLParser::ReadUntil(std::string_view terminator, bool skip, std::string& text) {
    text.clear();
    bool found = false;
    while (fLine < fLines.size()) {
        const std::string& s = fLines[fLine];
        std::size_t from = fColumn - 1 <= s.size() ? fColumn - 1 : s.size();
        std::string_view rest(s.data() + from, s.size() - from);
        std::size_t p = terminator.empty() ? std::string_view::npos : rest.find(terminator);
        if (p != std::string_view::npos) {
            text.append(rest.substr(0, p));
            fColumn = from + p + 1 + (skip ? terminator.size() : 0);
            found = true;
            break;
        }
        text.append(rest);
        text += '\n';
        ++fLine;
        fColumn = 1;
    }
    ExpandLineBreaks(text);
    return found;
}

// Always throws; the line reported is fLine, which counts from 0, the column counts from 1.
void TXMLParser::ParserError(const TWord& word) const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Parser error! Line %zu column %zu word ", fLine, fColumn);
    throw EXMLSimpleException(buf + word.Text);
}

// Only the first text of an element becomes its value, since kText makes later calls return at
// once. Text up to the next '<' is stored raw, whitespace included; text with no element open
// raises a parser error.
void TXMLParser::ReadElementText(TXMLTag* current, int& state) {
    if (state & kText) return;
    std::string text;
    bool found = ReadUntil("<", false, text);
    if (found && !text.empty()) {
        if (!current) {
            TWord w{1, text};
            ParserError(w);
        }
        current->SetRawValue(text);
        state |= kText;
    }
}

namespace {

// A name the writer would not write back as it was read: one with an empty part before or
// after its first ':' (":", "a:", ":b"; a prefix and a name are joined only when both are
// there), or one holding a quote character (a lone quote at the end of a line reads as a name,
// but written before ">" it opens a quoted value).
bool IsUnwritableName(const std::string& name) {
    const std::size_t colon = name.find(':');
    return name.empty() || colon == 0 || (colon != std::string::npos && colon + 1 == name.size()) ||
           name.find_first_of("\"'") != std::string::npos;
}

}  // namespace

// Expects a name, '=' and then a value word of any kind, so an unquoted value is accepted; the
// value is stored raw, and AddAttribute raises on a repeated local name. An attribute outside an
// element raises too.
void TXMLParser::ReadAttribute(TXMLBaseAttrTag* target, const TWord& nameWord) {
    if (IsUnwritableName(nameWord.Text)) ParserError(nameWord);
    TWord w;
    if (!ReadWord(w, false) || w.Text != "=") ParserError(w);
    if (!target) ParserError(nameWord);
    TXMLAttribute* a = target->AddAttribute(nameWord.Text, "");
    ReadWord(w, true);
    a->SetRawValue(w.Text);
}

// Called after "<?". The xml declaration becomes the description with its attributes up to "?>";
// any other top-level processing instruction is read word by word and dropped once "?>" follows.
void TXMLParser::ReadDeclaration(TXMLSimpleDocument* doc) {
    TWord w;
    ReadWord(w, true);
    if (SameText(w.Text, "xml") && w.Kind == 1) {
        TXMLDescriptionTag* decl = doc->AddDescription();
        for (;;) {
            ReadWord(w, true);
            if (w.Kind == 1) {
                ReadAttribute(decl, w);
            } else if (w.Kind == 0 && w.Text == "?") {
                ReadWord(w, true);
                if (w.Text != ">" || w.Kind != 0) ParserError(w);
                return;
            } else {
                ParserError(w);
            }
        }
    }
    for (;;) {
        if (w.Kind == 0) {
            if (w.Text != "?") ParserError(w);
            ReadWord(w, true);
            if (w.Text != ">" || w.Kind != 0) ParserError(w);
            return;
        }
        ReadWord(w, true);
    }
}

void TXMLParser::ReadDoctype(TXMLSimpleDocument* doc) {
    // What the writer could not write back is refused: a quoted root name or one the writer
    // would not write as it was read (":"), an identifier with both quote characters or with a
    // line break.
    auto identifier = [this](const TWord& w) {
        if ((w.Text.find('"') != std::string::npos && w.Text.find('\'') != std::string::npos) ||
            w.Text.find_first_of("\r\n") != std::string::npos)
            ParserError(w);
        return w.Text;
    };
    TWord w;
    ReadWord(w, true);
    if (w.Kind == 2 || IsUnwritableName(w.Text)) ParserError(w);
    TXMLDoctypeTag* dt = doc->AddDoctype(w.Text);
    ReadWord(w, true);
    // Only an external identifier is accepted: SYSTEM takes one identifier, PUBLIC two, public
    // first, and the next word must be '>', so an internal subset in brackets raises a parser
    // error.
    if (SameText(w.Text, "SYSTEM") && w.Kind == 1) {
        dt->ExternalId = TXMLExternalId::System;
    } else if (SameText(w.Text, "PUBLIC") && w.Kind == 1) {
        dt->ExternalId = TXMLExternalId::Public;
        ReadWord(w, true);
        dt->PublicId = identifier(w);
    } else {
        ParserError(w);
    }
    ReadWord(w, true);
    dt->SystemId = identifier(w);
    ReadWord(w, true);
    if (w.Text != ">" || w.Kind != 0) ParserError(w);
}

// t is the first word after "<!" and starts with "--". When it also ends with "--", as t "--hi--"
// for "<!--hi-->", the comment is "hi" and only the rest up to '>' is read; otherwise, as t "--"
// for "<!-- hi -->", the text runs to "-->", giving " hi ".
void TXMLParser::ReadComment(TXMLSimpleDocument* doc, TXMLTag* node, const std::string& t) {
    std::string first, rest;
    bool found;
    if (Trim(t) != "--" && t.size() >= 2 && t.compare(t.size() - 2, 2, "--") == 0) {
        first = t.size() >= 4 ? t.substr(2, t.size() - 4) : std::string();
        found = ReadUntil(">", true, rest);
    } else {
        first = t.substr(2);
        found = ReadUntil("-->", true, rest);
    }
    if (!found) throw EXMLSimpleException("There is't end of the comment!");
    std::string text = first;
    // The two parts are joined by a space only when both are non-empty.
    if (!first.empty() && !rest.empty()) text += ' ';
    text += rest;
    // A comment inside an element goes to that element; one outside the root goes to the document
    // head.
    if (node)
        node->AddComment(text);
    else
        doc->AddComment(text, true);
}

// Below the top, node is the element whose content is being read; a call returns once the child
// element it started is complete, after a comment, or after reading node's own end tag, which it
// reports by setting callerClosed, the caller's flag that also ends the caller's loop.
void TXMLParser::ParseLevel(TXMLSimpleDocument* doc, TXMLTag* node, bool& callerClosed, int state,
                            int depth) {
    if (!doc) throw EXMLSimpleException("Incorrect class of XMLObject!");
    // The depth cap bounds the recursion for deeply nested input.
    if (depth > kXMLMaxDepth)
        throw EXMLSimpleException("Parser error! Elements nested deeper than " +
                                  std::to_string(kXMLMaxDepth) + " levels at line " +
                                  std::to_string(fLine));
    TXMLTag* current = nullptr;
    bool closed = false;
    TWord w;
    while (!closed && ReadWord(w, false)) {
        if (w.Kind == 0) {
            switch (w.Text[0]) {
                case '<':
                    // '<' first marks the start of a tag; after the tag's '>' it opens a child
                    // item, read by a deeper call with node set to the current element, after
                    // which the element's text is read if none was yet.
                    if (!(state & kLt)) {
                        state |= kLt;
                    } else if (state & kGt) {
                        if (!current) ParserError(w);
                        ParseLevel(doc, current, closed, kLt, depth + 1);
                        if (!closed) ReadElementText(current, state);
                    } else {
                        ParserError(w);
                    }
                    break;
                case '/':
                    // '/' right after '<' starts an end tag, which closes node and so sets the
                    // caller's flag; after a name and before '>' it marks an empty element, as in
                    // <b/>.
                    if ((state & kLt) && !(state & kName)) {
                        state |= kEndTag;
                        callerClosed = true;
                    } else if (!(state & kGt) && !(state & kSlash)) {
                        state |= kSlash;
                    } else {
                        ParserError(w);
                    }
                    break;
                case '>':
                    if (state & kGt) ParserError(w);
                    state |= kGt;
                    // An empty element or an end tag ends this call at its '>'; otherwise the
                    // element's text follows.
                    if ((state & kSlash) || callerClosed) return;
                    ReadElementText(current, state);
                    break;
                case '!':
                    // '!' counts only right after '<'; elsewhere it is skipped. A document type
                    // inside an element raises.
                    if (state != kLt) break;
                    ReadWord(w, true);
                    if (w.Kind == 1 && SameText(w.Text, "DOCTYPE")) {
                        if (node) ParserError(w);
                        ReadDoctype(doc);
                        state = 0;
                    } else if (w.Kind == 1 && w.Text.compare(0, 2, "--") == 0) {
                        ReadComment(doc, node, w.Text);
                        // Inside an element a comment ends the call; at the top level reading goes
                        // on with the next item.
                        if (node) return;
                        state = 0;
                    } else {
                        ParserError(w);
                    }
                    break;
                case '?':
                    // At the top level only the first declaration is read and later "<?" runs are
                    // skipped to '>'; inside an element the text up to "?>" becomes an instruction
                    // node.
                    if (!node && state == kLt) {
                        if (!doc->Description()) {
                            ReadDeclaration(doc);
                        } else {
                            std::string skipped;
                            ReadUntil(">", true, skipped);
                        }
                        state = 0;
                        current = nullptr;
                    } else if (node) {
                        std::string text;
                        ReadUntil("?>", true, text);
                        node->AddInstruction(text);
                        state = 0;
                    } else {
                        throw EXMLSimpleException("Invalid class typecast");
                    }
                    break;
                default:
                    ParserError(w);
            }
        } else if (w.Kind == 1) {
            // A bare word needs an open '<'. The first one is the element name: in an end tag it
            // must match node's qualified name through SameText, otherwise it creates the root or
            // a child of node; later words are attributes of the current element.
            if (!(state & kLt)) ParserError(w);
            if (state & kName) {
                ReadAttribute(current, w);
            } else {
                state |= kName;
                if (callerClosed) {
                    if (!node || !SameText(node->GetQualifiedName(), w.Text)) ParserError(w);
                } else if (IsUnwritableName(w.Text)) {
                    ParserError(w);
                } else if (!node) {
                    current = doc->SetRoot(w.Text);
                } else {
                    current = node->AddTag(w.Text);
                }
            }
        } else {
            ParserError(w);
        }
    }
}

// The top-level call returns once the root is complete, so nothing after the root is read. SetUTF8
// is set only for a declared encoding of exactly "UTF-8"; "utf-8" leaves it unset.
std::unique_ptr<TXMLSimpleDocument> TXMLParser::Parse() {
    auto doc = std::make_unique<TXMLSimpleDocument>();
    bool closed = false;
    ParseLevel(doc.get(), nullptr, closed, 0, 0);
    if (TXMLDescriptionTag* d = doc->Description())
        if (d->GetAttributeValueDef("encoding", "") == "UTF-8") doc->SetUTF8(true);
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Typed value form

namespace {

const char* const kStreamReadError = "Stream read error!";

// A bounded reader: every length is checked against what is left.
class TValueReader : public TValueBytesReader {
public:
    TValueReader(std::string_view data, std::size_t pos) : TValueBytesReader(data, pos) {}

    [[noreturn]] static void Fail() { throw EXMLSimpleException(kStreamReadError); }
    [[noreturn]] void Fail(const std::string&) const override { Fail(); }
    void ListBegin() {
        if (Byte() != vaList) Fail();
    }
    // End of data inside a list is a read error; a vaNull byte ends the list and is consumed, any
    // other byte is left for the next node's head.
    bool EndOfList() {
        if (FPos >= FData.size()) Fail();
        if (static_cast<unsigned char>(FData[FPos]) != vaNull) return false;
        ++FPos;
        return true;
    }
};

// Each node is written as its kind, local name and unescaped value; declarations and elements then
// carry their attributes as a list framed by vaList and vaNull, elements also their children,
// comments and instructions their text, and a document type its identifier kind and identifiers.
void WriteNode(std::string& out, const TXMLBaseTag& node, int depth) {
    // Attributes and children both count one level deeper; a deeper tree raises instead of
    // recursing without bound.
    if (depth > kXMLMaxDepth)
        throw EXMLSimpleException("Elements nested deeper than " + std::to_string(kXMLMaxDepth) +
                                  " levels");
    PutValueInteger(out, static_cast<int>(node.Kind()));
    PutValueText(out, node.Name());
    PutValueText(out, node.GetValue());
    switch (node.Kind()) {
        case TXMLNodeKind::Description:
        case TXMLNodeKind::Tag: {
            const auto& holder = static_cast<const TXMLBaseAttrTag&>(node);
            out += char(vaList);
            for (int i = 0; i < holder.GetAttributeCount(); ++i)
                WriteNode(out, *holder.GetAttribute(i), depth + 1);
            out += char(vaNull);
            if (node.Kind() == TXMLNodeKind::Tag) {
                const auto& tag = static_cast<const TXMLTag&>(node);
                out += char(vaList);
                for (int i = 0; i < tag.GetTagCount(); ++i)
                    WriteNode(out, *tag.GetTag(i), depth + 1);
                out += char(vaNull);
            }
            break;
        }
        case TXMLNodeKind::Comment:
            PutValueText(out, static_cast<const TXMLCommentTag&>(node).Text());
            break;
        case TXMLNodeKind::Instruction:
            PutValueText(out, static_cast<const TXMLInstructionTag&>(node).Text());
            break;
        case TXMLNodeKind::Doctype: {
            const auto& dt = static_cast<const TXMLDoctypeTag&>(node);
            PutValueInteger(out, static_cast<int>(dt.ExternalId));
            PutValueText(out, dt.SystemId);
            PutValueText(out, dt.PublicId);
            break;
        }
        case TXMLNodeKind::Attribute:
            break;
    }
}

// The fields after the kind: name and value (and an element's or declaration's lists).
struct NodeHead {
    TXMLNodeKind Kind;
    std::string Name;
    std::string Value;
};

NodeHead ReadHead(TValueReader& r) {
    const int kind = r.Integer() % 128;
    // Kinds outside the range up to Instruction fail, so a stray value cannot become an unknown
    // node.
    if (kind < 0 || kind > static_cast<int>(TXMLNodeKind::Instruction)) TValueReader::Fail();
    NodeHead h{static_cast<TXMLNodeKind>(kind), std::string(), std::string()};
    h.Name = r.Text();
    h.Value = r.Text();
    return h;
}

// Every list entry must be an attribute; AddAttribute escapes the value again, undoing WriteNode's
// unescaping, and raises on a repeated local name.
void ReadAttributes(TValueReader& r, TXMLBaseAttrTag& holder) {
    r.ListBegin();
    while (!r.EndOfList()) {
        NodeHead h = ReadHead(r);
        if (h.Kind != TXMLNodeKind::Attribute) TValueReader::Fail();
        holder.AddAttribute(h.Name, h.Value);
    }
}

void ReadChildren(TValueReader& r, TXMLTag& element, int depth);

// Reads the rest of an element (its attributes and children).
void ReadElementBody(TValueReader& r, TXMLTag& element, int depth) {
    ReadAttributes(r, element);
    ReadChildren(r, element, depth);
}

void ReadChildren(TValueReader& r, TXMLTag& element, int depth) {
    // Depth is checked once per level; only elements, comments and instructions may appear among
    // an element's children, anything else fails.
    if (depth > kXMLMaxDepth) TValueReader::Fail();
    r.ListBegin();
    while (!r.EndOfList()) {
        NodeHead h = ReadHead(r);
        switch (h.Kind) {
            case TXMLNodeKind::Tag:
                ReadElementBody(r, *element.AddTag(h.Name, h.Value), depth + 1);
                break;
            case TXMLNodeKind::Comment:
                element.AddComment(r.Text());
                break;
            case TXMLNodeKind::Instruction:
                element.AddInstruction(r.Text());
                break;
            default:
                TValueReader::Fail();  // not a child of an element
        }
    }
}

}  // namespace

void WriteXMLNode(std::string& out, const TXMLBaseTag& node) {
    WriteNode(out, node, 0);
}

std::unique_ptr<TXMLBaseTag> ReadXMLNode(std::string_view data, std::size_t& pos,
                                         TXMLSimpleDocument* document, TXMLBaseTag* parent) {
    // Reads one node starting at pos; pos advances past it only when the whole node was read,
    // since a failure throws before the assignment.
    TValueReader r(data, pos);
    NodeHead h = ReadHead(r);
    std::unique_ptr<TXMLBaseTag> node;
    switch (h.Kind) {
        case TXMLNodeKind::Attribute:
            node = std::make_unique<TXMLAttribute>(document, "", h.Name, parent);
            node->SetValue(h.Value);
            break;
        case TXMLNodeKind::Comment:
            node = std::make_unique<TXMLCommentTag>(document, r.Text(), parent);
            break;
        case TXMLNodeKind::Instruction:
            node = std::make_unique<TXMLInstructionTag>(document, r.Text(), parent);
            break;
        case TXMLNodeKind::Description: {
            auto d = std::make_unique<TXMLDescriptionTag>(document);
            d->SetValue(h.Value);
            ReadAttributes(r, *d);
            node = std::move(d);
            break;
        }
        case TXMLNodeKind::Doctype: {
            auto d = std::make_unique<TXMLDoctypeTag>(document, h.Name);
            d->SetValue(h.Value);
            const int id = r.Integer();
            // An identifier kind of 1 reads as Public, any other value as System.
            d->ExternalId = id == 1 ? TXMLExternalId::Public : TXMLExternalId::System;
            d->SystemId = r.Text();
            d->PublicId = r.Text();
            node = std::move(d);
            break;
        }
        case TXMLNodeKind::Tag: {
            auto t = std::make_unique<TXMLTag>(document, "", h.Name, parent);
            t->SetValue(h.Value);
            // The element's own children start at depth 0, so the cap counts from this node.
            ReadElementBody(r, *t, 0);
            node = std::move(t);
            break;
        }
    }
    pos = r.Pos();
    return node;
}

// The whole text is split into lines and parsed in one go.
std::unique_ptr<TXMLSimpleDocument> ParseXMLText(std::string_view text) {
    return TXMLParser::CreateFromText(text)->Parse();
}

std::unique_ptr<TXMLSimpleDocument> ParseXMLFile(const std::string& fileName) {
    return TXMLParser::Create(fileName)->Parse();
}

}  // namespace u3
