/*
 * Translates the property values of form layouts into a target language and caches the translated
 * text. Text forms are copied line by line by TTextFormTranslator, which hands each property value
 * to a visitor; the visitor built in TranslateTextFormFor translates the properties the registry
 * marks translatable, splitting combo item lists through ScanItems. XML forms are parsed, and each
 * element whose name maps to a class through ui-classes.xml has its translatable attributes
 * translated, recursing into named children. Both caches are keyed by language, source language
 * and name, and the translation itself runs under the shared translation lock.
 */
#include "g3FormTranslate.h"

#include <map>
#include <mutex>
#include <optional>

#include "g3LangFront.h"
#include "g3LangUtil.h"
#include "g3Stream.h"
#include "g3TranslatableRegistry.h"
#include "u3XMLParser.h"

namespace g3 {

namespace {

// A cache of translated forms: "<language>$<source language>$<name>" -> form text. Reads and
// writes are locked.
class TFormCache {
public:
    // Returns a copy, so the text stays valid after the lock is released.
    std::optional<std::string> Find(const std::string& key) {
        std::lock_guard<std::mutex> g(fLock);
        auto it = fItems.find(key);
        if (it == fItems.end()) return std::nullopt;
        return it->second;
    }
    void Put(const std::string& key, const std::string& text) {
        std::lock_guard<std::mutex> g(fLock);
        fItems[key] = text;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(fLock);
        fItems.clear();
    }
    int Count() {
        std::lock_guard<std::mutex> g(fLock);
        return static_cast<int>(fItems.size());
    }

private:
    std::mutex fLock;
    // Keys are compared without regard to case, so "Main" and "MAIN" share an entry.
    std::map<std::string, std::string, lang::CaseInsensitiveLess> fItems;
};

// Function-local statics are built on first use, and C++11 makes that construction thread-safe.
TFormCache& TextForms() {
    static TFormCache c;
    return c;
}
TFormCache& XMLForms() {
    static TFormCache c;
    return c;
}

// Example: language 2, source 1 and name "Main" give "2$1$Main".
std::string CacheKey(int language, int sourceLanguage, const std::string& name) {
    return std::to_string(language) + "$" + std::to_string(sourceLanguage) + "$" + name;
}

bool IsComboClass(const std::string& className) {
    return InheritsFromClassName(className, "Te3CustomComboBox") ||
           InheritsFromClassName(className, "Te3CustomCComboBox");
}

// Copies a text form line by line, handing every property value to the visitor.
class TTextFormTranslator {
public:
    TTextFormTranslator(const std::string& text, const TFormPropertyVisitor& visit,
                        const std::function<bool(const std::string&)>& isFormClass)
        : fVisit(visit), fIsFormClass(isFormClass), fIn(text) {}

    // Layout: "{", an optional header up to "}" and ";" followed by the "{" of the objects, then
    // objects in "[" … "]" until "}", then the tail. Peek raises EStreamError when the text runs
    // out before the tail.
    std::string Run() {
        Copy();  // "{"
        // A form that starts straight with "[" has no header.
        if (Peek() != "[") {
            while (Copy() != "}") {
            }
            Copy();  // ";"
            Copy();  // "{" of the object block
        }
        while (Peek() != "}") Object();
        CopyTail();  // closing line, event block, parameter block; a form cut short ends there
        return fOut.Text();
    }

private:
    // The trimmed current line, without advancing; raises past the end.
    std::string Peek() const {
        const auto& lines = fIn.Lines();
        if (fIn.GetPosition() < 0 || fIn.GetPosition() >= fIn.Count())
            throw EStreamError("Text form ends at line " + std::to_string(fIn.GetPosition() + 1));
        return u3::Trim(lines[static_cast<std::size_t>(fIn.GetPosition())]);
    }
    std::string Copy() {
        std::string s = fIn.ReadString();
        fOut.WriteString(s);
        return s;
    }
    bool AtEnd() const { return fIn.GetPosition() >= fIn.Count(); }

    // Reads one object: class name, keyword and name; with a "Parent" keyword that name is the
    // parent, and the object's own name follows after "Name". Each property key is prefix + name +
    // "." + property, where the prefix is the chain of parents.
    void Object() {
        Copy();                                           // "["
        if (u3::SameText(Peek(), "ClassName")) Copy();    // the keyword before the class name
        const std::string className = fIn.ReadString();
        fOut.WriteString(lang::Upper(className));
        std::string prefix = fCurrentForm + ".";
        const std::string keyword = Copy();
        std::string name = Copy();
        if (u3::SameText(keyword, "Parent")) {
            std::string parent = name;
            // A "nil" or empty parent means the current form, and the prefix then starts empty.
            if (u3::SameText(parent, "nil") || parent.empty()) {
                parent = fCurrentForm;
                prefix.clear();
            }
            auto seen = fPrefixes.find(parent);
            // Example: form F with a nil parent gets prefix ""; panel P with parent F gets "F.";
            // button B with parent P gets "F.P.", so its caption key is "F.P.B.Caption".
            if (seen != fPrefixes.end()) prefix = seen->second + parent + ".";
            Copy();  // "Name"
            name = Copy();
        }
        fPrefixes[name] = prefix;
        // A form or frame class becomes the current form, so later nil parents refer to it.
        if (fIsFormClass(className)) fCurrentForm = name;
        while (Peek() != "]") {
            const std::string property = Copy();
            std::string value = fIn.ReadString();
            // The visitor's return value replaces the property value; the property name is copied
            // as read.
            fOut.WriteString(fVisit(className, property, prefix + name + "." + property, value));
        }
        Copy();  // "]"
    }

    bool CopyBlockTo(const char* end) {
        while (!AtEnd())
            if (Copy() == end) return true;
        return false;
    }

    // Copies the "}" of the objects, two lines, the event block up to its "}", two more lines and
    // the parameter block; it returns false when the text ends first, and Run does not treat that
    // as an error.
    bool CopyTail() {
        if (AtEnd()) return false;
        Copy();  // "}" of the object block
        for (int i = 0; i < 2 && !AtEnd(); ++i) Copy();
        if (!CopyBlockTo("}")) return false;  // event block
        for (int i = 0; i < 2 && !AtEnd(); ++i) Copy();
        return CopyBlockTo("}");  // parameter block
    }

    // Held by reference: the visitor and predicate must outlive the translator, as they do within
    // WalkTextForm's single Run call.
    const TFormPropertyVisitor& fVisit;
    const std::function<bool(const std::string&)>& fIsFormClass;
    TMemoryTextStream fIn;
    TMemoryTextStream fOut;
    std::string fCurrentForm;
    std::map<std::string, std::string, lang::CaseInsensitiveLess> fPrefixes;
};

// ---- XML forms -------------------------------------------------------------------------------

struct TXMLClassMap {
    std::mutex Lock;
    bool Read = false;
    std::map<std::string, std::string> Classes;  // element name -> class name
};

TXMLClassMap& XMLClassMap() {
    static TXMLClassMap m;
    return m;
}

// ui-classes.xml in configDir is read on the first call only; later calls ignore configDir until
// ClearXMLClassMap resets the map. Elements with no class name are skipped, and for a repeated
// obj-el the last one wins.
std::string ClassOfElement(const std::string& element, const std::string& configDir) {
    TXMLClassMap& m = XMLClassMap();
    std::lock_guard<std::mutex> g(m.Lock);
    if (!m.Read) {
        m.Read = true;
        try {
            auto doc = u3::ParseXMLFile(configDir + "ui-classes.xml");
            u3::TXMLTag* root = doc->Root();
            if (root && u3::SameText(root->Name(), "elements")) {
                std::vector<u3::TXMLBaseTag*> list;
                root->FindTags("element", list);
                for (u3::TXMLBaseTag* n : list) {
                    if (n->Kind() != u3::TXMLNodeKind::Tag) continue;
                    auto* e = static_cast<u3::TXMLTag*>(n);
                    std::string cls = e->GetAttributeValue("class-name");
                    if (!cls.empty()) m.Classes[e->GetAttributeValue("obj-el")] = cls;
                }
            }
        } catch (const std::exception&) {
            // Classes read before the failure are dropped as well.
            m.Classes.clear();  // an unreadable file leaves the map empty
        }
    }
    auto it = m.Classes.find(element);
    return it == m.Classes.end() ? std::string() : it->second;
}

void TranslateXMLElement(u3::TXMLTag* element, const std::string& path, int language, int source,
                         const std::string& configDir, int depth) {
    // Depth is bounded by kXMLMaxDepth; "vuk-appRef" elements and everything below them are left
    // as they are.
    if (depth > u3::kXMLMaxDepth || u3::SameText(element->Name(), "vuk-appRef")) return;
    const std::string cls = ClassOfElement(element->Name(), configDir);
    // A class the program does not know fails the whole translation (the form goes unchanged).
    if (!cls.empty()) {
        for (int i = 0; i < element->GetAttributeCount(); ++i) {
            u3::TXMLAttribute* a = element->GetAttribute(i);
            if (!IsTranslatable(cls, a->Name())) continue;
            const std::string key = path + "." + a->Name();
            std::string value = a->GetValue();
            std::string lines;
            // "||" in an attribute stands for a line break; it becomes CR LF for translation and
            // is turned back afterwards, e.g. "Yes||No" becomes "Yes\r\nNo".
            for (std::size_t p = 0; p < value.size(); ++p) {
                if (value.compare(p, 2, "||") == 0) {
                    lines += "\r\n";
                    ++p;
                } else {
                    lines += value[p];
                }
            }
            if (u3::SameText(a->Name(), "ItemsString") && IsComboClass(cls))
                lines = TranslateItemsString(language, source, key, lines);
            else
                lines = TranslateText(key, lines, source, language);
            std::string back;
            for (std::size_t p = 0; p < lines.size(); ++p) {
                if (lines.compare(p, 2, "\r\n") == 0) {
                    back += "||";
                    ++p;
                } else {
                    back += lines[p];
                }
            }
            a->SetValue(back);
        }
    }
    for (int i = 0; i < element->GetTagCount(); ++i) {
        u3::TXMLBaseTag* c = element->GetTag(i);
        if (c->Kind() != u3::TXMLNodeKind::Tag) continue;
        auto* child = static_cast<u3::TXMLTag*>(c);
        // Only children with a Name attribute are visited, extending the key path by that name;
        // unnamed children and their subtrees stay untranslated.
        const std::string name = child->GetAttributeValue("Name");
        if (!name.empty())
            TranslateXMLElement(child, path + "." + name, language, source, configDir, depth + 1);
    }
}

}  // namespace

std::string WalkTextForm(const std::string& formText, const TFormPropertyVisitor& visit,
                         const std::function<bool(const std::string&)>& isFormClass) {
    return TTextFormTranslator(formText, visit, isFormClass).Run();
}

namespace {

// Cuts an item list into items: a code ended by "<|>" is copied unchanged, the text of item n
// goes through `item`(key + "." + n + "_", text).
template <class F>
std::string ScanItems(const std::string& key, const std::string& value, F item) {
    // Example: key "K" and value "1<|>One\r\n2<|>Two": "1<|>" is copied, "One" goes through item
    // with key "K.1_", then "2<|>" is copied and "Two" goes with "K.2_". The last item is always
    // visited, even when it is empty.
    std::string out;
    out.reserve(value.size());
    std::size_t cut = 0, i = 0;
    int n = 0;
    while (i < value.size()) {
        if (value.compare(i, 3, "<|>") == 0) {
            i += 3;
            out.append(value, cut, i - cut);
            cut = i;
        } else if (value.compare(i, 2, "\r\n") == 0) {
            i += 2;
            ++n;
            out += item(key + "." + std::to_string(n) + "_", value.substr(cut, i - 2 - cut));
            out += "\r\n";
            cut = i;
        } else {
            ++i;
        }
    }
    ++n;
    out += item(key + "." + std::to_string(n) + "_", value.substr(cut));
    return out;
}

}  // namespace

std::string TranslateItemsString(int language, int sourceLanguage, const std::string& key,
                                 const std::string& value) {
    return ScanItems(key, value, [&](const std::string& itemKey, const std::string& text) {
        return TranslateText(itemKey, text, sourceLanguage, language);
    });
}

void ForEachItemKey(
    const std::string& key, const std::string& value,
    const std::function<void(const std::string& itemKey, const std::string& text)>& visit) {
    // Visits the same keys TranslateItemsString would use without changing anything; the rebuilt
    // text is discarded.
    ScanItems(key, value, [&](const std::string& itemKey, const std::string& text) {
        visit(itemKey, text);
        return text;
    });
}

std::string TranslateTextFormFor(int language, int sourceLanguage, const std::string& formText,
                                 const std::string& cacheName) {
    // An empty cacheName skips the lookup, yet the result is still stored under the key built with
    // that empty name.
    const std::string key = CacheKey(language, sourceLanguage, cacheName);
    if (!cacheName.empty())
        if (auto hit = TextForms().Find(key)) return *hit;
    std::string answer;
    {
        // One form is translated as one run of the (unlocked) translation engine.
        std::lock_guard<std::recursive_mutex> g(TranslationLock());
        TFormPropertyVisitor visit = [language, sourceLanguage](
                                         const std::string& className, const std::string& property,
                                         const std::string& key, const std::string& value) {
            // Properties that are not translatable go back unchanged.
            if (!IsTranslatable(className, property)) return value;
            if (u3::SameText(property, "ItemsString") && IsComboClass(className))
                return TranslateItemsString(language, sourceLanguage, key, value);
            return TranslateText(key, value, sourceLanguage, language);
        };
        answer = WalkTextForm(formText, visit, IsFormOrFrameClass);
    }
    // Stored outside the translation lock; the cache has its own lock.
    TextForms().Put(key, answer);
    return answer;
}

std::string TranslateXMLFormFor(int language, int sourceLanguage, const std::string& xmlText,
                                const std::string& cacheName, const std::string& configDir) {
    const std::string key = CacheKey(language, sourceLanguage, cacheName);
    if (!cacheName.empty())
        if (auto hit = XMLForms().Find(key)) return *hit;
    // Any parse or translation error returns the input unchanged, and that unchanged text is
    // cached too.
    std::string answer = xmlText;
    try {
        std::lock_guard<std::recursive_mutex> g(TranslationLock());
        auto doc = u3::ParseXMLText(xmlText);
        if (u3::TXMLTag* root = doc->Root()) {
            // The root's Name attribute starts the key path.
            TranslateXMLElement(root, root->GetAttributeValue("Name"), language, sourceLanguage,
                                configDir, 0);
            answer = doc->GetXML();
        }
    } catch (const std::exception&) {
        answer = xmlText;
    }
    XMLForms().Put(key, answer);
    return answer;
}

// Forgets every translated form, so the next request translates again.
void ClearFormCaches() {
    TextForms().Clear();
    XMLForms().Clear();
}

int TextFormCacheCount() {
    return TextForms().Count();
}
int XMLFormCacheCount() {
    return XMLForms().Count();
}

// Makes the next class lookup read ui-classes.xml again, from whatever folder that call passes.
void ClearXMLClassMap() {
    std::lock_guard<std::mutex> g(XMLClassMap().Lock);
    XMLClassMap().Read = false;
    XMLClassMap().Classes.clear();
}

}  // namespace g3
