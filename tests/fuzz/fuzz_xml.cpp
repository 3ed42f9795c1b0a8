// Fuzz target: the XML parser on any text; what it accepts, the writer writes so that it parses
// again to the same document (names, attribute values, element texts up to the indentation the
// writer adds, comments up to their blanks and dashes).
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3Text.h"
#include "u3XMLParser.h"

namespace {

// A comment's text without blanks and dashes: the reader splits "<!--" at the first blank and
// joins the parts with one blank, so blanks and dashes next to the markers move between readings
// (a comment holding "--" is no XML anyway).
std::string CommentCore(const std::string& s) {
    std::string r;
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ' && c != '-') r += c;
    return r;
}

// A canonical text of a node and everything below it.
void Dump(const u3::TXMLBaseTag& node, std::string& out) {
    out += std::to_string(static_cast<int>(node.Kind())) + "<" + node.GetQualifiedName() + ">";
    switch (node.Kind()) {
        case u3::TXMLNodeKind::Comment:
            out += CommentCore(static_cast<const u3::TXMLCommentTag&>(node).Text());
            break;
        case u3::TXMLNodeKind::Instruction:
            out += static_cast<const u3::TXMLInstructionTag&>(node).Text();
            break;
        case u3::TXMLNodeKind::Doctype: {
            const auto& d = static_cast<const u3::TXMLDoctypeTag&>(node);
            out += std::to_string(static_cast<int>(d.ExternalId)) + "|" + d.PublicId + "|" +
                   d.SystemId;
            break;
        }
        default:
            break;
    }
    if (auto* a = dynamic_cast<const u3::TXMLBaseAttrTag*>(&node)) {
        for (int i = 0; i < a->GetAttributeCount(); ++i) {
            const u3::TXMLAttribute* at = a->GetAttribute(i);
            out += " " + at->GetQualifiedName() + "=" + at->GetValue();
        }
    }
    if (auto* t = dynamic_cast<const u3::TXMLTag*>(&node)) {
        out += "{" + u3::Trim(t->GetValue());
        for (int i = 0; i < t->GetTagCount(); ++i) Dump(*t->GetTag(i), out);
        out += "}";
    }
    out += "\n";
}

std::string Dump(const u3::TXMLSimpleDocument& doc) {
    std::string out;
    for (int i = 0; i < doc.GetHeadCount(); ++i) Dump(*doc.GetHead(i), out);
    if (doc.Root()) Dump(*doc.Root(), out);
    return out + (doc.UTF8() ? "utf8" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<u3::TXMLSimpleDocument> doc;
    try {
        doc = u3::ParseXMLText(text);
    } catch (const u3::EXMLSimpleException&) {
        return 0;
    }
    const std::string first = Dump(*doc);
    const std::string written = doc->GetXML();
    std::unique_ptr<u3::TXMLSimpleDocument> again;
    try {
        again = u3::ParseXMLText(written);
    } catch (const u3::EXMLSimpleException& e) {
        fuzzsupport::Fail("the written document parses", written + "\n" + e.what());
    }
    fuzzsupport::Check(Dump(*again) == first, "the same document after writing",
                       first + "\n----\n" + Dump(*again) + "\n----\n" + written);
    return 0;
}
