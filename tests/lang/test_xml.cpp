// The XML parser and simple document, the libxml2 manager and the one-value reads and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LangTestEnv.h"
#include "u3XMLManager.h"
#include "u3XMLParser.h"

using namespace langtest;
using ::testing::HasSubstr;

namespace {

// Parses the text and writes it straight back out; a parse failure raises before GetXML runs, so
// callers see the parser's own exception.
std::string Xml(const std::string& text) {
    return u3::ParseXMLText(text)->GetXML();
}

}  // namespace

// Each expected string pins the writer's layout byte for byte: lines end in CR LF, and every empty
// element comes out as a start and end tag pair.
TEST(XmlParser, WritesIndentedTextExactly) {
    // The child sits four spaces in and the root's end tag two, so nesting depth decides the
    // indent width. The writer does not strip it back to zero after the last tag.
    EXPECT_EQ(Xml("<root><a>1</a></root>"), "<root>\r\n    <a>1</a>\r\n  </root>");
    // The unquoted value y=2 is accepted on reading and written back in double quotes. The
    // self-closing form becomes <a ...></a>.
    EXPECT_EQ(Xml("<a x=\"1\" y=2/>"), "<a x=\"1\" y=\"2\"></a>");
    // The declaration and the comment before the root are written each on its own line, in
    // document order, ahead of the root.
    EXPECT_EQ(Xml("<?xml version=\"1.0\"?><!--c--><r/>"),
              "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<r></r>");
    EXPECT_EQ(Xml("<!DOCTYPE r PUBLIC \"p\" \"r.dtd\"><r/>"),
              "<!DOCTYPE r PUBLIC \"p\" \"r.dtd\">\r\n<r></r>");
    // The indentation stays in the document: a second writing starts where the first ended.
    auto doc = u3::ParseXMLText("<root><a>1</a></root>");
    // Only the side effect matters here. The returned text is dropped, and the call leaves the
    // indentation where the writer stopped.
    doc->GetXML();
    // After one write of a one-level document the stored indentation is CR LF plus two spaces. A
    // second GetXML on the same document therefore starts from this state, not from zero.
    EXPECT_EQ(doc->Indentation(), "\r\n  ");
}

TEST(XmlParser, ReadsNamesAttributesValuesAndComments) {
    auto doc = u3::ParseXMLText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n"
        "<p:r a='v''w'><!--x--><!-- a b --><b n=\"1\">t &amp; &lt;u&gt;</b><B/><?pi data?></p:r>");
    // The encoding name "UTF-8" in this exact case turns the UTF-8 flag on. The lower-case
    // spelling below leaves it off, so the comparison is case-sensitive.
    EXPECT_TRUE(doc->UTF8());
    // The two head nodes are the XML declaration and the document type, kept apart from the root;
    // index 1 is the document type.
    ASSERT_EQ(doc->GetHeadCount(), 2);
    auto* dt = static_cast<u3::TXMLDoctypeTag*>(doc->GetHead(1));
    EXPECT_EQ(dt->Kind(), u3::TXMLNodeKind::Doctype);
    EXPECT_EQ(dt->SystemId, "r.dtd");
    u3::TXMLTag* r = doc->Root();
    EXPECT_EQ(r->Name(), "r");
    EXPECT_EQ(r->Prefix(), "p");
    EXPECT_EQ(r->GetQualifiedName(), "p:r");
    // The lookup by "A" finds the attribute written as "a", so attribute names match without
    // regard to case.
    EXPECT_EQ(r->GetAttributeValue("A"), "v''w");  // a doubled quote stays doubled
    // The five children are the two comments, b, B and the processing instruction, counted in
    // document order.
    ASSERT_EQ(r->GetTagCount(), 5);
    EXPECT_EQ(static_cast<u3::TXMLCommentTag*>(r->GetTag(0))->Text(), "x");
    EXPECT_EQ(static_cast<u3::TXMLCommentTag*>(r->GetTag(1))->Text(), " a b ");
    EXPECT_EQ(r->FindTag("b")->GetValue(), "t & <u>");
    std::vector<u3::TXMLBaseTag*> bs;
    // The name "B" matches both the element b and the element B, so FindTags compares names
    // without regard to case and collects every match.
    r->FindTags("B", bs);
    EXPECT_EQ(bs.size(), 2u);
    EXPECT_EQ(static_cast<u3::TXMLInstructionTag*>(r->GetTag(4))->Text(), "pi data");
    EXPECT_EQ(r->FindTag("missing"), nullptr);
    // Same declaration with "utf-8" in lower case: the flag stays false.
    EXPECT_FALSE(u3::ParseXMLText("<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>")->UTF8());
}

TEST(XmlParser, EscapesAndDecodesInOnePass) {
    struct Case {
        const char* raw;
        const char* value;
    } cases[] = {
        {"&amp;#65;", "&#65;"},  // an escaped ampersand is not read again
        {"&#65;&#x42;", "AB"},
        {"&#65", "&#65"},  // no ';': stays as written
        {"&#xZZ;", "&#xZZ;"},
        {"&#233;", "\xC3\xA9"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"a&#xD;&#xA;b", "a\r\nb"},
        {"&unknown;", "&unknown;"},
        {"&#0;", "&#0;"},
        {"&#99999999999;", "&#99999999999;"},
    };
    // Each case gets a fresh document, so a value left from one case cannot leak into the next.
    for (const Case& c : cases) {
        u3::TXMLSimpleDocument doc;
        u3::TXMLTag* t = doc.SetRoot("r");
        // The raw text is stored as written. GetValue decodes the entities in one pass, which is
        // why "&amp;#65;" yields "&#65;" and not "A". The two-byte and four-byte results show code
        // points above 127 coming out as UTF-8.
        t->SetRawValue(c.raw);
        EXPECT_EQ(t->GetValue(), c.value) << c.raw;
    }
    u3::TXMLSimpleDocument doc;
    u3::TXMLTag* t = doc.SetRoot("r");
    // SetValue stores the escaped form. <, & and " become entity references, and GetValue turns
    // them back into the original text.
    t->SetValue("a<b & \"c\"");
    EXPECT_EQ(t->RawValue(), "a&lt;b &amp; &quot;c&quot;");
    EXPECT_EQ(t->GetValue(), "a<b & \"c\"");
}

TEST(XmlParser, RefusesMalformedInput) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"<a x=\"1\" X=\"2\">", "The attribute with name X already exists!"},
        {"<a>t1<b/>t2</a>", "Parser error!"},
        {"<!DOCTYPE r>", "Parser error!"},
        {"<a><!-- open", "There is't end of the comment!"},
        {"<a x=\"open\n", "Parser error"},
        {"<a =b/>", "Parser error!"},
        {"<a></b>", "Parser error!"},
        {"\xEF\xBB\xBF<a/>", "Parser error!"},
    };
    // The document already has a root, so a second SetRoot raises instead of replacing it.
    u3::TXMLSimpleDocument doc;
    doc.SetRoot("a");
    // SetRoot throws once a root exists. The first call's "a" therefore stays the root.
    EXPECT_THROW(doc.SetRoot("b"), u3::EXMLSimpleException);
    // Text after the root's end tag is never read.
    EXPECT_EQ(u3::ParseXMLText("<a/><b/>junk<<")->GetXML(), "<a></a>");
    // Each case must raise, and the message must contain the expected text; a return without
    // exception counts as a failure. Among the cases, text after a child element, a document type
    // with no identifier and a leading byte order mark in text are refused.
    for (const Case& c : cases) {
        try {
            u3::ParseXMLText(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const u3::EXMLSimpleException& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

// A quoted value still open when the lines run out ends the input like any missing token.
TEST(XmlParser, OpenQuotedValueAtTheEndIsTheEndOfInputError) {
    // Each string stops inside a quoted attribute value, whether at a line break, at the end, or
    // after further lines. All three give the exact message "XML - Parser error!", the same as any
    // missing token.
    for (const char* text : {"<a x=\"open\n", "<a x='open", "<a x=\"open\nmore\r\nlines"}) {
        try {
            u3::ParseXMLText(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const u3::EXMLSimpleException& e) {
            EXPECT_STREQ(e.what(), "XML - Parser error!") << text;
        }
    }
}

TEST(XmlParser, RefusesDeepNestingAndSurvivesEveryCut) {
    std::string deep;
    // 100000 unclosed <a> tags build nesting far beyond what the parser accepts. The parse must
    // raise, not exhaust the stack.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_THROW(u3::ParseXMLText(deep), u3::EXMLSimpleException);
    std::string ok;
    for (int i = 0; i < 200; ++i) ok += "<a>";
    // 200 levels are within the limit, and the unclosed tags are not an error.
    EXPECT_NO_THROW(u3::ParseXMLText(ok));  // a missing end tag is not an error

    const std::string text =
        "<?xml version=\"1.0\"?><r a=\"1\"><!--c--><b x='2'>v&amp;w</b><c/></r>";
    // Every prefix of the text, from empty to whole, is parsed and written. Each one must either
    // produce a document or raise the parser's exception; nothing else may escape.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        try {
            auto doc = u3::ParseXMLText(text.substr(0, n));
            doc->GetXML();
        } catch (const u3::EXMLSimpleException&) {
        }
    }
}

TEST(XmlParser, CopyToCopiesDeeply) {
    auto src = u3::ParseXMLText("<a k=\"1\">v<b z=\"2\">w</b><!--c--></a>");
    u3::TXMLSimpleDocument doc;
    u3::TXMLTag* dst = doc.SetRoot("a");
    dst->AddAttribute("k", "old");
    dst->AddTag("gone");
    // The target's attribute k="old" and child "gone" vanish in the result. CopyTo clears the
    // target before copying attributes, value and children in order.
    src->Root()->CopyTo(*dst);
    EXPECT_EQ(doc.GetXML(),
              "<a k=\"1\">\r\n    v\r\n    <b z=\"2\">w</b>\r\n    <!--c-->\r\n  </a>");

    // Into its own child, and a child into its own parent: no endless copy, nothing freed early.
    auto self = u3::ParseXMLText("<a><b>w<c/></b></a>");
    u3::TXMLTag* a = self->Root();
    u3::TXMLTag* b = a->FindTag("b");
    // The root is copied into its own child b. b becomes a copy of a as it was before the copy:
    // one child b with value "w" and the element c, no deeper. The copy does not recurse into its
    // own output.
    a->CopyTo(*b);
    EXPECT_EQ(b->GetTagCount(), 1);
    EXPECT_EQ(b->FindTag("b")->GetValue(), "w");
    EXPECT_NE(b->FindTag("b")->FindTag("c"), nullptr);
    // The inner b is copied up into a, which owns it through the outer b. a ends with b's value
    // "w" and its single child c. The source's contents must be taken before the target is
    // cleared.
    b->FindTag("b")->CopyTo(*a);
    EXPECT_EQ(a->GetValue(), "w");
    ASSERT_EQ(a->GetTagCount(), 1);
    EXPECT_EQ(a->GetTag(0)->Name(), "c");
}

class XmlFileTest : public TempDirTest {};

TEST_F(XmlFileTest, ParsesFileWithByteOrderMark) {
    // The byte order mark that text parsing refuses is accepted at the start of a file.
    testsupport::WriteAll(Dir + "bom.xml", "\xEF\xBB\xBF<r><a>x</a></r>");
    auto doc = u3::ParseXMLFile(Dir + "bom.xml");
    EXPECT_EQ(doc->Root()->FindTag("a")->GetValue(), "x");
    // A missing file raises the same exception type as malformed text.
    EXPECT_THROW(u3::ParseXMLFile(Dir + "missing.xml"), u3::EXMLSimpleException);
}

TEST_F(XmlFileTest, ReadXmlTagTextByPath) {
    testsupport::WriteAll(Dir + "s.xml", "<r v=\"1\"><a><b>x</b><b>y</b></a><c k=\"&lt;\"/></r>");
    // The path separates element names with "||" and descends from the root. Where b appears
    // twice, the first one, "x", is read.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "a||b", ""), "x");
    // Reading compares element names without regard to case, so "A||B" reaches the same element.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "A||B", ""), "x");
    // An empty path names the root itself. A non-empty attribute name reads that attribute instead
    // of the element text.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "", "v"), "1");
    // Attribute values come back decoded: &lt; is returned as "<".
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "c", "k"), "<");
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "c", "none"), "");
    // A path that matches nothing, a missing file and a file that fails to parse all yield the
    // empty string instead of an error.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "x||y", ""), "");
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "missing.xml", "a", ""), "");
    testsupport::WriteAll(Dir + "broken.xml", "<r><a x=1 x=2/></r>");
    // The duplicate attribute x makes the file unparseable, so even a valid path reads as empty.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "broken.xml", "a", "x"), "");
}

TEST_F(XmlFileTest, WriteXmlTagTextFindsOrAddsElements) {
    testsupport::WriteAll(Dir + "s.xml", "<r><a><b>x</b></a></r>");
    // Writing compares names exactly, so "A||B" misses the existing a and b and adds a new A with
    // a child B under the root.
    u3::WriteXmlTagText(Dir + "s.xml", "A||B", "", "new");
    // Names compare exactly when writing: A and B are new elements.
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "a||b", ""), "x");
    // The manager loads the file through libxml2, a second reader of the same file, to count the
    // root's element children.
    u3::TXMLManager m(Dir + "s.xml");
    ASSERT_NE(m.Document(), nullptr);
    xmlNodePtr root = xmlDocGetRootElement(m.Document());
    int elements = 0;
    for (xmlNodePtr c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) ++elements;
    // Two element children, a and the new A, show that the write added an element and left the old
    // one in place.
    EXPECT_EQ(elements, 2);

    // Writing element text replaces every child of a, including b, with one text node. The special
    // characters are escaped on save and decoded on read.
    u3::WriteXmlTagText(Dir + "s.xml", "a", "", "<&> text");  // replaces all children
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "a", ""), "<&> text");
    // With an attribute name the value goes into that attribute; the quotes and ampersand survive
    // the round trip.
    u3::WriteXmlTagText(Dir + "s.xml", "a", "status", "2 & \"3\"");
    EXPECT_EQ(u3::ReadXmlTagText(Dir + "s.xml", "a", "status"), "2 & \"3\"");

    // A missing file is not created: the write does nothing when there is no document to change.
    u3::WriteXmlTagText(Dir + "missing.xml", "a", "", "x");
    EXPECT_FALSE(u3::FileExists(Dir + "missing.xml"));
    testsupport::WriteAll(Dir + "broken.xml", "<r><a></r>");
    // The file does not parse, so nothing is saved and its bytes stay exactly as they were.
    u3::WriteXmlTagText(Dir + "broken.xml", "a", "", "x");
    EXPECT_EQ(testsupport::ReadAll(Dir + "broken.xml"), "<r><a></r>");  // nothing written
}

TEST_F(XmlFileTest, ManagerDocumentsAndSaving) {
    u3::TXMLManager missing(Dir + "none.xml");
    EXPECT_EQ(missing.Document(), nullptr);
    // A manager with no document saves nothing; no file appears.
    missing.SaveToFile(Dir + "none.xml");
    EXPECT_FALSE(u3::FileExists(Dir + "none.xml"));

    // The new document's only child is its root element with the given name. The three checks
    // below confirm there is no sibling.
    xmlDocPtr doc = u3::TXMLManager::CreateDocument("plugin-data");
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "plugin-data");
    EXPECT_EQ(doc->children, root);
    EXPECT_EQ(root->next, nullptr);
    missing.SetDocument(doc);
    // The attribute is set directly with libxml2 on a document the manager now holds, and the save
    // must reflect it.
    xmlSetProp(root, BAD_CAST "v", BAD_CAST "1");
    missing.SaveToFile(Dir + "out.xml");
    EXPECT_THAT(testsupport::ReadAll(Dir + "out.xml"), HasSubstr("<plugin-data v=\"1\"/>"));
    EXPECT_THAT(testsupport::ReadAll(Dir + "out.xml"), HasSubstr("encoding=\"UTF-8\""));

    // Only the last component of the DTD path, "r.dtd", is kept as the system identifier of the
    // internal subset.
    xmlDocPtr withDtd = u3::TXMLManager::CreateDocument("r", "/some/where/r.dtd");
    ASSERT_NE(withDtd->intSubset, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(withDtd->intSubset->SystemID), "r.dtd");
    // The DTD document was never handed to a manager, so the test frees it itself.
    xmlFreeDoc(withDtd);

    // A save into a folder that does not exist raises and leaves nothing behind.
    EXPECT_THROW(missing.SaveToFile(Dir + "no/such/dir/out.xml"), u3::EFileError);
}

TEST_F(XmlFileTest, ManagerRefusesHostileDocuments) {
    // External entities and the network are never loaded; a broken file gives no document.
    testsupport::WriteAll(Dir + "secret.txt", "TOP SECRET");
    testsupport::WriteAll(
        Dir + "xxe.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + Dir +
                             "secret.txt\">]>\n<r><a>&e;</a></r>");
    u3::TXMLManager m(Dir + "xxe.xml");
    // The file may fail to parse, and either way passes. If it loads, the entity reference must
    // not have pulled in the secret file's text.
    if (m.Document()) {
        xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(m.Document()));
        std::string text = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        EXPECT_THAT(text, ::testing::Not(HasSubstr("TOP SECRET")));
    }
    // Entity a is ten bytes. Each of b to k holds ten references to the letter before it, so every
    // level multiplies the expansion by ten.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + char(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<r>&k;</r>";
    testsupport::WriteAll(Dir + "laughs.xml", laughs);
    // Passing means only that the constructor returns; whether a document results is not checked.
    u3::TXMLManager l(Dir + "laughs.xml");  // must come back without expanding 10^10 bytes
    SUCCEED();
    testsupport::WriteAll(Dir + "bad.xml", "<r><a></r>");
    u3::TXMLManager b(Dir + "bad.xml");
    // An element left open makes libxml2 refuse the file, and the manager then holds no document.
    EXPECT_EQ(b.Document(), nullptr);
}

TEST(XmlParser, RandomBytesNeverCrash) {
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r a=\"1\"><!--c--><b "
        "x='2'>v&amp;w</b><?p q?></r>";
    unsigned seed = 777;
    // A linear congruential step with a fixed seed, so every run damages the same positions with
    // the same characters.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Rounds 0, 1 and 2 replace one, two and three bytes, then repeat. Each replacement is one of
    // the 16 characters most likely to upset the parser's state.
    for (int round = 0; round < 3000; ++round) {
        std::string bad = text;
        for (int k = 0; k < 1 + round % 3; ++k)
            bad[next() % bad.size()] = "<>!?/=\"' -a\n&;#x"[(next() >> 16) % 16];
        try {
            auto doc = u3::ParseXMLText(bad);
            doc->GetXML();
        } catch (const u3::EXMLSimpleException&) {
        }
    }
}

TEST_F(XmlFileTest, ValidatesAgainstALocalDtd) {
    testsupport::WriteAll(Dir + "r.dtd", "<!ELEMENT r (a)>\n<!ELEMENT a (#PCDATA)>\n");
    testsupport::WriteAll(Dir + "good.xml", "<r><a>x</a></r>");
    testsupport::WriteAll(Dir + "bad.xml", "<r><b/></r>");
    u3::TXMLManager m;
    // The valid file passes against the DTD, and the document gains a document type node naming
    // it.
    EXPECT_TRUE(m.ParseXmlFile(Dir + "good.xml", Dir + "r.dtd"));
    EXPECT_NE(m.Document()->intSubset, nullptr);  // a document type naming the DTD was added
    EXPECT_FALSE(m.ParseXmlFile(Dir + "bad.xml", Dir + "r.dtd"));
    // A missing DTD counts as a failed validation, not as a pass without one.
    EXPECT_FALSE(m.ParseXmlFile(Dir + "good.xml", Dir + "missing.dtd"));
    EXPECT_FALSE(m.ParseXmlFile(Dir + "missing.xml"));
    // The last call failed, so no document from an earlier successful parse is kept.
    EXPECT_EQ(m.Document(), nullptr);
}

TEST(XmlParser, TypedValueFormRoundTripsNodes) {
    auto doc = u3::ParseXMLText(
        "<?xml version=\"1.0\"?><!DOCTYPE r PUBLIC \"pub\" \"r.dtd\">"
        "<p:r a=\"1 &amp; 2\"><!--note--><b x=\"Não\">v&lt;w<c/></b><?pi data?></p:r>");
    std::string out;
    // The root is serialised into the typed byte form; the head nodes are not included.
    u3::WriteXMLNode(out, *doc->Root());
    // Kind 4, name "r" (no prefix), the value, the attribute list with one attribute node.
    EXPECT_EQ(out.substr(0, 9), std::string("\x02\x04\x06\x01r\x06\x00\x01\x02", 9));
    u3::TXMLSimpleDocument copy;
    std::size_t pos = 0;
    // Reading starts at pos and advances it. Ending exactly at out.size() shows the reader
    // consumes the whole stream and no more.
    auto node = u3::ReadXMLNode(out, pos, &copy);
    EXPECT_EQ(pos, out.size());
    ASSERT_EQ(node->Kind(), u3::TXMLNodeKind::Tag);
    auto* r = static_cast<u3::TXMLTag*>(node.get());
    // The prefix "p" is not carried by this form, so the qualified name comes back as plain "r".
    EXPECT_EQ(r->GetQualifiedName(), "r");
    EXPECT_EQ(r->GetAttributeValue("a"), "1 & 2");
    ASSERT_EQ(r->GetTagCount(), 3);
    EXPECT_EQ(static_cast<u3::TXMLCommentTag*>(r->GetTag(0))->Text(), "note");
    EXPECT_EQ(r->FindTag("b")->GetValue(), "v<w");
    EXPECT_EQ(r->FindTag("b")->GetAttributeValue("x"), "Não");
    EXPECT_NE(r->FindTag("b")->FindTag("c"), nullptr);
    EXPECT_EQ(static_cast<u3::TXMLInstructionTag*>(r->GetTag(2))->Text(), "pi data");

    // Every head node, the declaration and the document type, survives its own write and read with
    // the same kind.
    for (int i = 0; i < doc->GetHeadCount(); ++i) {
        std::string head;
        u3::WriteXMLNode(head, *doc->GetHead(i));
        std::size_t p = 0;
        auto back = u3::ReadXMLNode(head, p, &copy);
        EXPECT_EQ(back->Kind(), doc->GetHead(i)->Kind());
    }
    std::string dt;
    u3::WriteXMLNode(dt, *doc->GetHead(1));
    std::size_t p = 0;
    auto back = u3::ReadXMLNode(dt, p, &copy);
    auto* d = static_cast<u3::TXMLDoctypeTag*>(back.get());
    EXPECT_EQ(d->ExternalId, u3::TXMLExternalId::Public);
    EXPECT_EQ(d->PublicId, "pub");
    EXPECT_EQ(d->SystemId, "r.dtd");

    // The kind is read modulo 128.
    const std::string high = std::string("\x03\x84\x00", 3) + out.substr(2);  // kind 132, 2 bytes
    p = 0;
    // 132 modulo 128 is 4, the kind the first comment gives the root element, so the high bit is
    // ignored.
    EXPECT_EQ(u3::ReadXMLNode(high, p, &copy)->Kind(), u3::TXMLNodeKind::Tag);
}

TEST(XmlParser, TypedValueFormRefusesBadStreams) {
    auto doc = u3::ParseXMLText("<r a=\"1\"><b/></r>");
    std::string good;
    u3::WriteXMLNode(good, *doc->Root());
    // An element where an attribute must stand; an attribute named twice; an unknown kind.
    std::string elementAsAttribute = std::string("\x02\x04\x06\x01r\x06\x00\x01", 8) +
                                     std::string("\x02\x04\x06\x01x\x06\x00\x01\x00\x01\x00", 11) +
                                     std::string("\x00\x01\x00", 3);
    // Two attributes whose names differ only in case. The reader applies the same case-insensitive
    // duplicate check as the text parser.
    std::string twice = std::string("\x02\x04\x06\x01r\x06\x00\x01", 8) +
                        std::string(
                            "\x02\x00\x06\x01"
                            "a\x06\x00",
                            7) +
                        std::string(
                            "\x02\x00\x06\x01"
                            "A\x06\x00",
                            7) +
                        std::string("\x00\x01\x00", 3);
    // A stream whose kind byte matches no node kind.
    std::string unknown("\x02\x06\x06\x00\x06\x00", 6);
    struct Case {
        std::string data;
        const char* message;
    } cases[] = {
        {elementAsAttribute, "Stream read error!"},
        {twice, "The attribute with name A already exists!"},
        {unknown, "Stream read error!"},
    };
    u3::TXMLSimpleDocument copy;
    // Each case must raise with exactly the message given, compared in full.
    for (const Case& c : cases) {
        std::size_t p = 0;
        try {
            u3::ReadXMLNode(c.data, p, &copy);
            ADD_FAILURE() << "no error";
        } catch (const u3::EXMLSimpleException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Every cut of a good stream fails cleanly; damaged bytes never crash.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::size_t p = 0;
        // Every proper prefix of a valid stream, including the empty one, must raise: no cut may
        // read as a complete node.
        EXPECT_THROW(u3::ReadXMLNode(good.substr(0, n), p, &copy), u3::EXMLSimpleException) << n;
    }
    unsigned seed = 4242;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // 2000 rounds replace one to three bytes with arbitrary values. Any node that does come back
    // must leave the position within the stream.
    for (int round = 0; round < 2000; ++round) {
        std::string bad = good;
        for (int k = 0; k < 1 + round % 3; ++k)
            bad[next() % bad.size()] = static_cast<char>(next() >> 16);
        std::size_t p = 0;
        try {
            auto node = u3::ReadXMLNode(bad, p, &copy);
            EXPECT_LE(p, bad.size());
        } catch (const u3::EXMLSimpleException&) {
        }
    }
}

// What the parser accepts the writer writes so that it parses again to the same values: an
// attribute value holding a double quote or a line break, a document type identifier holding a
// quote. What cannot be written back is refused: names with an empty part around their colon, or
// with a quote.
TEST(XmlParser, WrittenDocumentsParseAgainToTheSameValues) {
    auto doc = u3::ParseXMLText(
        "<!DOCTYPE r PUBLIC 'say \"hi\"' \"r.dtd\">"
        "<r a='x\"y' b=\"l1\nl2\" c=plain/>");
    // Attribute values come out in double quotes. An inner " becomes &quot; and a line feed
    // becomes &#xA;, so both read back unchanged. The public identifier keeps its single quotes
    // because it holds double quotes.
    const std::string written = doc->GetXML();
    EXPECT_EQ(written,
              "<!DOCTYPE r PUBLIC 'say \"hi\"' \"r.dtd\">\r\n<r a=\"x&quot;y\" b=\"l1&#xA;l2\" "
              "c=\"plain\"></r>");
    // Parsing the written text again must give the same attribute values and identifiers as the
    // first parse.
    auto back = u3::ParseXMLText(written);
    EXPECT_EQ(back->Root()->GetAttributeValue("a"), "x\"y");
    EXPECT_EQ(back->Root()->GetAttributeValue("b"), doc->Root()->GetAttributeValue("b"));
    EXPECT_EQ(back->Root()->GetAttributeValue("c"), "plain");
    auto* dt = static_cast<u3::TXMLDoctypeTag*>(back->GetHead(0));
    EXPECT_EQ(dt->PublicId, "say \"hi\"");
    EXPECT_EQ(dt->SystemId, "r.dtd");
    // Names with a space, quote or empty part around the colon are refused, as are identifiers
    // that could not be quoted back. So are an unquoted or line-broken system literal and a stray
    // quote in a tag.
    for (const char* bad : {"<!DOCTYPE \"r s\" SYSTEM \"x\"><r/>", "<!DOCTYPE r SYSTEM x\"'y><r/>",
                            "<!DOCTYPE r SYSTEM \"a\nb\"><r/>", "<:/>", "<r><a:/></r>",
                            "<r><:b></:b></r>", "<r :=\"1\"/>", "<r a:=\"1\"/>", "<\"\n>t",
                            "<!DOCTYPE : SYSTEM \"r.dtd\"><r/>"})
        EXPECT_THROW(u3::ParseXMLText(bad), u3::EXMLSimpleException) << bad;
}
