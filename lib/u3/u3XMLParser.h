// A small, lenient XML reader and writer of our own.
//
// The parser reads the lines of an XML text into a TXMLSimpleDocument: the nodes before the root
// (declaration, document type, comments), one root element with its nested elements, comments and
// processing instructions. Values are kept raw (escaped, as in the source); GetValue resolves the
// escapes and SetValue escapes. GetXML writes the document back as indented text with CR LF.
// Input is outside input: nesting depth is bounded and every error raises EXMLSimpleException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "u3Exception.h"

namespace u3 {

class EXMLSimpleException : public Exception {
public:
    using Exception::Exception;
};

// Deepest element nesting the parser accepts.
constexpr int kXMLMaxDepth = 256;

class TXMLSimpleDocument;
class TXMLTag;

enum class TXMLNodeKind : std::uint8_t {
    Attribute = 0,
    Comment = 1,
    Description = 2,
    Doctype = 3,
    Tag = 4,
    Instruction = 5,
};

// Base of every node.
class TXMLBaseTag {
public:
    TXMLBaseTag(TXMLSimpleDocument* document, std::string_view value,
                std::string_view qualifiedName, TXMLBaseTag* parent);
    virtual ~TXMLBaseTag() = default;
    TXMLBaseTag(const TXMLBaseTag&) = delete;
    TXMLBaseTag& operator=(const TXMLBaseTag&) = delete;

    virtual TXMLNodeKind Kind() const = 0;
    virtual void WriteTo(std::string& text) = 0;

    // The value with the escapes resolved / escaped and stored.
    std::string GetValue() const;
    void SetValue(std::string_view text);
    const std::string& RawValue() const { return fValue; }
    void SetRawValue(std::string_view raw) { fValue = raw; }

    const std::string& Name() const { return fName; }
    const std::string& Prefix() const { return fPrefix; }
    std::string GetQualifiedName() const;
    TXMLBaseTag* Parent() const { return fParent; }
    TXMLSimpleDocument* Document() const { return fDocument; }

protected:
    TXMLBaseTag* fParent;
    std::string fValue;
    std::string fName;
    std::string fPrefix;
    TXMLSimpleDocument* fDocument;
};

class TXMLAttribute : public TXMLBaseTag {
public:
    using TXMLBaseTag::TXMLBaseTag;
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Attribute; }
    void WriteTo(std::string& text) override;
};

class TXMLCommentTag : public TXMLBaseTag {
public:
    TXMLCommentTag(TXMLSimpleDocument* document, std::string_view text, TXMLBaseTag* parent);
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Comment; }
    void WriteTo(std::string& text) override;
    const std::string& Text() const { return fText; }

private:
    std::string fText;
};

class TXMLInstructionTag : public TXMLBaseTag {
public:
    TXMLInstructionTag(TXMLSimpleDocument* document, std::string_view text, TXMLBaseTag* parent);
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Instruction; }
    void WriteTo(std::string& text) override;
    const std::string& Text() const { return fText; }

private:
    std::string fText;
};

// A node with attributes (declaration, element).
class TXMLBaseAttrTag : public TXMLBaseTag {
public:
    using TXMLBaseTag::TXMLBaseTag;

    int GetAttributeCount() const { return static_cast<int>(fAttributes.size()); }
    // Raises EXMLSimpleException for an index out of range.
    TXMLAttribute* GetAttribute(int index) const;
    // First attribute whose name equals `name` without regard to case; nullptr, or raises
    // "Attribute with name ... not found" when `mustExist`.
    TXMLAttribute* FindAttribute(std::string_view name, bool mustExist = false) const;
    std::string GetAttributeValueDef(std::string_view name, std::string_view def) const;
    std::string GetAttributeValue(std::string_view name) const {
        return GetAttributeValueDef(name, "");
    }
    // Raises "The attribute with name %s already exists!" for a name already present.
    TXMLAttribute* AddAttribute(std::string_view name, std::string_view value);

protected:
    void WriteAttributes(std::string& text) const;
    std::vector<std::unique_ptr<TXMLAttribute>> fAttributes;
};

// The XML declaration.
class TXMLDescriptionTag : public TXMLBaseAttrTag {
public:
    explicit TXMLDescriptionTag(TXMLSimpleDocument* document);
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Description; }
    void WriteTo(std::string& text) override;
};

enum class TXMLExternalId : std::uint8_t { System = 0, Public = 1 };

class TXMLDoctypeTag : public TXMLBaseTag {
public:
    TXMLDoctypeTag(TXMLSimpleDocument* document, std::string_view name);
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Doctype; }
    void WriteTo(std::string& text) override;

    TXMLExternalId ExternalId = TXMLExternalId::System;
    std::string PublicId;
    std::string SystemId;
};

// An element.
class TXMLTag : public TXMLBaseAttrTag {
public:
    using TXMLBaseAttrTag::TXMLBaseAttrTag;
    TXMLNodeKind Kind() const override { return TXMLNodeKind::Tag; }
    void WriteTo(std::string& text) override;

    int GetTagCount() const { return static_cast<int>(fChildren.size()); }
    // Raises EXMLSimpleException for an index out of range.
    TXMLBaseTag* GetTag(int index) const;
    // First child element whose name equals `name` without regard to case, or nullptr.
    TXMLTag* FindTag(std::string_view name) const;
    // Every child (of any kind) whose name equals `name` without regard to case.
    void FindTags(std::string_view name, std::vector<TXMLBaseTag*>& list) const;
    TXMLTag* AddTag(std::string_view name, std::string_view value = "");
    TXMLCommentTag* AddComment(std::string_view text);
    TXMLInstructionTag* AddInstruction(std::string_view text);
    void RemoveChildren() { fChildren.clear(); }
    // Deep copy of value, attributes and children into `destination`.
    void CopyTo(TXMLTag& destination) const;

private:
    std::vector<std::unique_ptr<TXMLBaseTag>> fChildren;
};

class TXMLSimpleDocument {
public:
    TXMLSimpleDocument() = default;
    TXMLSimpleDocument(const TXMLSimpleDocument&) = delete;
    TXMLSimpleDocument& operator=(const TXMLSimpleDocument&) = delete;

    TXMLTag* Root() const { return fRoot.get(); }
    int GetHeadCount() const { return static_cast<int>(fHead.size()); }
    TXMLBaseTag* GetHead(int index) const;
    int GetTailCount() const { return static_cast<int>(fTail.size()); }
    TXMLBaseTag* GetTail(int index) const;

    std::string GetXML();
    // Raises "Root tag already exists" when there is one.
    TXMLTag* SetRoot(std::string_view name, std::string_view value = "");
    TXMLDescriptionTag* AddDescription();
    TXMLDoctypeTag* AddDoctype(std::string_view name);
    TXMLCommentTag* AddComment(std::string_view text, bool toHead = true);
    // The first declaration of the head list, or nullptr.
    TXMLDescriptionTag* Description() const;

    bool UTF8() const { return fUTF8; }
    void SetUTF8(bool on) { fUTF8 = on; }

    // The writer's indentation: current text, one level deeper, one level back.
    const std::string& Indentation() const { return fIndentation; }
    void Deepen();
    void Shallow();

private:
    void NormalizeIndentation();

    std::unique_ptr<TXMLTag> fRoot;
    std::vector<std::unique_ptr<TXMLBaseTag>> fHead;
    std::vector<std::unique_ptr<TXMLBaseTag>> fTail;
    std::string fIndentation;
    bool fUTF8 = false;
};

struct TWord {
    std::uint8_t Kind = 3;  // 0 delimiter, 1 name, 2 quoted value, 3 none
    std::string Text;
};

class TXMLParser {
public:
    // The lines of a file, with everything before the first "<" removed. Raises EXMLSimpleException
    // when the file cannot be read.
    static std::unique_ptr<TXMLParser> Create(const std::string& fileName);
    static std::unique_ptr<TXMLParser> CreateFromText(std::string_view text);

    // Parses the whole input; raises EXMLSimpleException on malformed input.
    std::unique_ptr<TXMLSimpleDocument> Parse();

    // Token reader and text reader (exposed for tests).
    bool ReadWord(TWord& word, bool raiseAtEnd);
    bool ReadUntil(std::string_view terminator, bool skip, std::string& text);

private:
    explicit TXMLParser(std::string_view text);

    void ParseLevel(TXMLSimpleDocument* doc, TXMLTag* node, bool& callerClosed, int state,
                    int depth);
    [[noreturn]] void ParserError(const TWord& word) const;
    void ReadElementText(TXMLTag* current, int& state);
    void ReadAttribute(TXMLBaseAttrTag* target, const TWord& nameWord);
    void ReadDeclaration(TXMLSimpleDocument* doc);
    void ReadDoctype(TXMLSimpleDocument* doc);
    void ReadComment(TXMLSimpleDocument* doc, TXMLTag* node, const std::string& first);

    std::size_t fLine = 0;
    std::size_t fColumn = 1;
    std::vector<std::string> fLines;
};

// The typed value form of a node, in the tagged value encoding of component streams (integers
// in their smallest form, texts in Windows-1252 or, when that cannot hold them, UTF-8, lists
// opened by tag 1 and closed by tag 0): the kind, the name without prefix and the value with
// the escapes resolved; then a declaration or element its list of attribute nodes, an element
// its list of child nodes, a comment or instruction its text, a document type the external
// identifier kind, the system and the public identifier.
void WriteXMLNode(std::string& out, const TXMLBaseTag& node);
// Reads one node of that form from `data` at `pos` (which moves past it) into a new node of
// `document`. Raises EXMLSimpleException "Stream read error!" for an unknown kind, a node other
// than an attribute in an attribute list or a damaged stream, and "The attribute with name %s
// already exists!" for a repeated attribute.
std::unique_ptr<TXMLBaseTag> ReadXMLNode(std::string_view data, std::size_t& pos,
                                         TXMLSimpleDocument* document,
                                         TXMLBaseTag* parent = nullptr);

// Parse a text / a file; the caller owns the document. Errors raise EXMLSimpleException.
std::unique_ptr<TXMLSimpleDocument> ParseXMLText(std::string_view text);
std::unique_ptr<TXMLSimpleDocument> ParseXMLFile(const std::string& fileName);

// The escapes of the writer: every '&', '\'', '>', '<', '"', LF and CR replaced by its entity.
std::string XMLEscape(std::string_view text);
// Entities and character references resolved in one pass ("&amp;#65;" reads "&#65;");
// a reference that cannot be read stays as written.
std::string XMLUnescape(std::string_view text);

}  // namespace u3
