/*
 * Implements the run-time class layer beneath the controls: per-class tables of published
 * properties, a process-wide registry of classes by name, conversion of property values to and
 * from the text that forms and replies use, and the component base with ownership, names, event
 * slots and free notifications. A class's StaticClass builds its TClassInfo once, filling it
 * through TPropBuilder. GetPropText and SetPropText then find a property through
 * ClassType().FindProp, walking up the parents, and pass its value through the PropAs helpers and
 * the kind-specific text conversion. A component joins its owner's list when constructed. When
 * destroyed, it first notifies its free-notification partners, then deletes its owned components,
 * then leaves its owner.
 */
#include "vclClasses.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "u3Convert.h"

namespace vcl {

// ---- text helpers ----------------------------------------------------------------------

bool TryStrToInt64(const std::string& s, int64_t& out) {
    // Blanks around the number are dropped before the sign is looked at, so " -12 " reads as -12;
    // a blank between the sign and the digits fails later as a non-digit.
    std::string t = Trim(s);
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        i = 1;
    }
    // Both the "$" and the "0x"/"0X" prefix switch to base 16 and come after the optional sign, so
    // "-$10" gives -16.
    bool hex = false;
    if (i < t.size() && t[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A lone sign or prefix with no digits ("-", "$", "0x") is not a number.
    if (i >= t.size()) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        uint64_t base = hex ? 16 : 10;
        // Rejects before multiplying when v * base + d would pass UINT64_MAX, so the accumulator
        // itself never wraps; twenty decimal nines fail here.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / base) return false;
        v = v * base + static_cast<uint64_t>(d);
    }
    // A decimal value above INT64_MAX is out of range, but a hexadecimal one of up to 64 bits is
    // kept as a bit pattern, so "$FFFFFFFFFFFFFFFF" yields -1.
    if (!neg && v > static_cast<uint64_t>(INT64_MAX)) {
        if (!hex) return false;
    }
    // A negative magnitude may be one more than INT64_MAX, so "-9223372036854775808" gives
    // INT64_MIN; the unsigned subtraction from 0 below produces it without signed overflow.
    if (neg && v > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

int64_t StrToInt64(const std::string& s) {
    int64_t v = 0;
    // The message quotes the input as given, untrimmed.
    if (!TryStrToInt64(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

// ---- class info ------------------------------------------------------------------------

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent, TFactory factory)
    : FName(std::move(name)), FParent(parent), FFactory(std::move(factory)) {}

// Keys are upper-cased, so "Caption" and "CAPTION" name one property.
TPropInfo& TClassInfo::AddProp(TPropInfo info) {
    std::string key = UpperCase(info.Name);
    auto it = FIndex.find(key);
    // A property this class already publishes under the name is overwritten in place: it keeps its
    // position in FProps, and the FIndex pointer stays valid because the TPropInfo lives on the
    // heap.
    if (it != FIndex.end()) {
        for (auto& p : FProps)
            if (p.get() == it->second) {
                *p = std::move(info);
                return *p;
            }
    }
    // Only this class's own index is searched above, so a name an ancestor publishes is added here
    // as a new entry, which FindProp then reaches first.
    FProps.push_back(std::make_unique<TPropInfo>(std::move(info)));
    FIndex[key] = FProps.back().get();
    return *FProps.back();
}

const TPropInfo* TClassInfo::FindProp(const std::string& name) const {
    std::string key = UpperCase(name);
    // Walks from this class toward the root, so the nearest class that publishes the name wins.
    for (const TClassInfo* c = this; c; c = c->FParent) {
        auto it = c->FIndex.find(key);
        if (it != c->FIndex.end()) return it->second;
    }
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProps() const {
    std::vector<const TPropInfo*> out;
    std::vector<const TClassInfo*> chain;
    // The chain runs from this class to the root and is read in reverse below, root first.
    for (const TClassInfo* c = this; c; c = c->FParent) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& p : (*it)->FProps) {
            // A descendant's property of the same name, case ignored, replaces the ancestor's
            // entry at the ancestor's position, so overriding keeps the order; the search is
            // linear for each property.
            auto same = std::find_if(out.begin(), out.end(), [&](const TPropInfo* q) {
                return SameText(q->Name, p->Name);
            });
            if (same != out.end())
                *same = p.get();
            else
                out.push_back(p.get());
        }
    return out;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    // Compares class objects by address, so two TClassInfo objects with the same name differ here;
    // every class inherits from itself.
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == &other) return true;
    return false;
}

bool TClassInfo::InheritsFrom(const std::string& className) const {
    // Matches any class in the chain whose name equals the text, case ignored.
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (SameText(c->FName, className)) return true;
    return false;
}

TClassInfo& TPersistent::StaticClass() {
    // Root of every class chain: no parent, no factory and no properties.
    static TClassInfo info("TPersistent", nullptr);
    return info;
}

// ---- class registry --------------------------------------------------------------------

namespace {
struct TRegistry {
    // Guards the map; each registry function holds it for its whole access to the map.
    std::mutex Lock;
    std::unordered_map<std::string, const TClassInfo*> Classes;
};
TRegistry& Registry() {
    // A function-local static, so the registry exists on first use whatever the order of static
    // initialisation.
    static TRegistry r;
    return r;
}
}  // namespace

void RegisterClass(const TClassInfo& cls) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    // Registering a second class under the same name, in any case, replaces the first.
    r.Classes[UpperCase(cls.Name())] = &cls;
}

void UnRegisterClass(const TClassInfo& cls) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Classes.find(UpperCase(cls.Name()));
    // Removes the entry only while it still points to this very object, so unregistering a class
    // that a same-named one replaced leaves the newer one in place.
    if (it != r.Classes.end() && it->second == &cls) r.Classes.erase(it);
}

const TClassInfo* FindClass(const std::string& name) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Classes.find(UpperCase(name));
    return it == r.Classes.end() ? nullptr : it->second;
}

std::vector<const TClassInfo*> RegisteredClasses() {
    auto& r = Registry();
    std::vector<const TClassInfo*> out;
    {
        std::lock_guard<std::mutex> g(r.Lock);
        for (const auto& [name, cls] : r.Classes) out.push_back(cls);
    }
    // Sorted outside the lock; std::string comparison is bytewise, so upper-case initials come
    // before lower-case ones.
    std::sort(out.begin(), out.end(),
              [](const TClassInfo* a, const TClassInfo* b) { return a->Name() < b->Name(); });
    return out;
}

// ---- value helpers ---------------------------------------------------------------------

int64_t PropAsInt(const TPropValue& v) {
    // A double rounds to nearest with halves away from zero (2.5 gives 3, -2.5 gives -3), a string
    // goes through StrToInt64 so "$10" gives 16, and monostate, objects and methods raise.
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*p));
    if (auto p = std::get_if<std::string>(&v)) return StrToInt64(*p);
    throw EConvertError("Invalid integer value");
}

bool PropAsBool(const TPropValue& v) {
    if (auto p = std::get_if<bool>(&v)) return *p;
    // An integer is true when non-zero; a double is not accepted and raises.
    if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
    if (auto p = std::get_if<std::string>(&v)) {
        // "True", " FALSE " and numeric text such as "0" or "$1" are accepted; anything else
        // raises, quoting the original text.
        std::string t = LowerCase(Trim(*p));
        if (t == "true") return true;
        if (t == "false") return false;
        int64_t i;
        if (TryStrToInt64(t, i)) return i != 0;
        throw EConvertError("'" + *p + "' is not a valid boolean value");
    }
    throw EConvertError("Invalid boolean value");
}

double PropAsFloat(const TPropValue& v) {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::string>(&v)) {
        std::string t = Trim(*p);
        // A comma counts as the decimal point and the classic locale is forced, so "1,5" and "1.5"
        // both give 1.5 whatever the process locale; a thousands separator becomes a second dot
        // and fails.
        std::replace(t.begin(), t.end(), ',', '.');
        std::istringstream is(t);
        is.imbue(std::locale::classic());
        double d;
        // The eof test rejects trailing text: "1.5x" parses 1.5 but leaves "x", so it raises;
        // empty text fails the extraction.
        if (!(is >> d) || !is.eof())
            throw EConvertError("'" + *p + "' is not a valid floating point value");
        return d;
    }
    throw EConvertError("Invalid floating point value");
}

std::string PropAsString(const TPropValue& v) {
    // A double or an object raises instead of being formatted; monostate reads as empty text.
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? "True" : "False";
    if (std::holds_alternative<std::monostate>(v)) return {};
    throw EConvertError("Invalid text value");
}

TPersistent* PropAsObject(const TPropValue& v) {
    if (auto p = std::get_if<TPersistent*>(&v)) return *p;
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    throw EConvertError("Invalid object value");
}

const TMethod& PropAsMethod(const TPropValue& v) {
    // The result points into `v` or to this shared empty method, so it is valid only as long as
    // `v` is.
    static const TMethod empty;
    if (auto p = std::get_if<TMethod>(&v)) return *p;
    if (std::holds_alternative<std::monostate>(v)) return empty;
    throw EConvertError("Invalid method value");
}

// ---- text conversion -------------------------------------------------------------------

namespace {

// A named value of the class library's identifier tables (colours, cursors).
struct TIdent {
    const char* Name;
    int64_t Value;
};

// The value of `name` in `table` (without regard to case).
template <size_t N>
bool IdentValue(const TIdent (&table)[N], const std::string& name, int64_t& value) {
    // The first entry whose name matches, case ignored, wins; the scan is linear.
    for (const auto& id : table)
        if (SameText(id.Name, name)) {
            value = id.Value;
            return true;
        }
    return false;
}

// The name of `value` in `table`, or empty.
template <size_t N>
std::string IdentName(const TIdent (&table)[N], int64_t value) {
    for (const auto& id : table)
        if (id.Value == value) return id.Name;
    return {};
}

// A property text that is a name of `table` or a number.
template <size_t N>
int64_t IdentOrNumber(const TIdent (&table)[N], const std::string& text) {
    const std::string s = Trim(text);
    int64_t v;
    // A name is tried before a number, and the number takes the same decimal and hex forms as
    // TryStrToInt64.
    if (IdentValue(table, s, v)) return v;
    if (TryStrToInt64(s, v)) return v;
    throw EConvertError("Invalid property value");
}

const TIdent kColorIdents[] = {
    {"clBlack", 0x000000},          {"clMaroon", 0x000080},
    {"clGreen", 0x008000},          {"clOlive", 0x008080},
    {"clNavy", 0x800000},           {"clPurple", 0x800080},
    {"clTeal", 0x808000},           {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},         {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},           {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},           {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},           {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},     {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},          {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},         {"clDefault", 0x20000000},
    {"clScrollBar", -16777216},     {"clBackground", -16777215},
    {"clActiveCaption", -16777214}, {"clInactiveCaption", -16777213},
    {"clMenu", -16777212},          {"clWindow", -16777211},
    {"clWindowFrame", -16777210},   {"clMenuText", -16777209},
    {"clWindowText", -16777208},    {"clCaptionText", -16777207},
    {"clActiveBorder", -16777206},  {"clInactiveBorder", -16777205},
    {"clAppWorkSpace", -16777204},  {"clHighlight", -16777203},
    {"clHighlightText", -16777202}, {"clBtnFace", -16777201},
    {"clBtnShadow", -16777200},     {"clGrayText", -16777199},
    {"clBtnText", -16777198},       {"clInactiveCaptionText", -16777197},
    {"clBtnHighlight", -16777196},  {"cl3DDkShadow", -16777195},
    {"cl3DLight", -16777194},       {"clInfoText", -16777193},
    {"clInfoBk", -16777192},
};

std::string ColorToText(int64_t c) {
    std::string name = IdentName(kColorIdents, c);
    // A colour with no name is written as a decimal number, which TextToColor reads back.
    return name.empty() ? std::to_string(c) : name;
}

int64_t TextToColor(const std::string& t) {
    return IdentOrNumber(kColorIdents, t);
}

const TIdent kCursorIdents[] = {
    {"crDefault", 0},   {"crArrow", -2},      {"crCross", -3},      {"crIBeam", -4},
    {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},   {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},      {"crNoDrop", -13},
    {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16}, {"crSQLWait", -17},
    {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},      {"crHandPoint", -21},
    {"crSizeAll", -22}, {"crNone", -1},
};

int64_t TextToCursor(const std::string& t) {
    return IdentOrNumber(kCursorIdents, t);
}

std::string FormatFloat(double d) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(15);
    os << d;
    return os.str();
}

}  // namespace

bool IdentToCursor(const std::string& ident, int64_t& cursor) {
    return IdentValue(kCursorIdents, ident, cursor);
}

std::string CursorToIdent(int64_t cursor) {
    return IdentName(kCursorIdents, cursor);
}

// Text for Object and Event cannot be read back: TextToPropValue raises for both kinds.
std::string PropValueToText(const TPropInfo& p, const TPropValue& v) {
    switch (p.Kind) {
        case TPropKind::Boolean:
            return PropAsBool(v) ? "True" : "False";
        case TPropKind::Enum: {
            int64_t i = PropAsInt(v);
            if (i >= 0 && static_cast<size_t>(i) < p.EnumNames.size())
                return p.EnumNames[static_cast<size_t>(i)];
            // An ordinal outside the name list is written as its number.
            return std::to_string(i);
        }
        case TPropKind::Set: {
            int64_t bits = PropAsInt(v);
            std::string out;
            // Bit i stands for EnumNames[i], at most 63 bits; members are joined by commas without
            // brackets or blanks, so 5 with names a,b,c gives "a,c", and an empty set gives empty
            // text.
            for (size_t i = 0; i < p.EnumNames.size() && i < 63; ++i)
                if (bits & (int64_t(1) << i)) {
                    if (!out.empty()) out += ",";
                    out += p.EnumNames[i];
                }
            return out;
        }
        case TPropKind::Color:
            return ColorToText(PropAsInt(v));
        case TPropKind::Float:
            return FormatFloat(PropAsFloat(v));
        case TPropKind::Char:
        case TPropKind::Integer:
        case TPropKind::Int64:
        case TPropKind::Cursor:
            return std::to_string(PropAsInt(v));
        case TPropKind::WideChar: {
            const int64_t code = PropAsInt(v);
            // Code 0 reads as empty text; a code outside Unicode or in the surrogate range is
            // written as U+FFFD, and any other as its UTF-8 bytes.
            if (code == 0) return {};
            std::string out;
            const bool valid = code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
            u3::AppendUtf8(out, valid ? static_cast<char32_t>(code) : U'\uFFFD');
            return out;
        }
        case TPropKind::String:
            return PropAsString(v);
        case TPropKind::Object: {
            TPersistent* o = PropAsObject(v);
            // A component writes its Name; another object or nullptr gives empty text.
            if (auto c = As<TComponent>(o)) return c->Name();
            return {};
        }
        case TPropKind::Event:
            return {};
    }
    return {};
}

int64_t FirstCharCode(const std::string& text) {
    if (text.empty()) return 0;
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = b(0);
    // The lead byte fixes the number of continuation bytes: C2 to DF one, E0 to EF two, F0 to F4
    // three. Other bytes, and a text too short for its sequence, count as their own value.
    // Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 233.
    int extra = b0 >= 0xF0 && b0 < 0xF5 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : 0;
    if (b0 >= 0xF5 || text.size() <= static_cast<size_t>(extra)) extra = 0;
    int64_t code = extra == 0   ? b0
                   : extra == 1 ? (b0 & 0x1F)
                   : extra == 2 ? (b0 & 0x0F)
                                : (b0 & 0x07);
    for (int i = 1; i <= extra; ++i) {
        // A byte that is not a continuation byte (10xxxxxx) abandons decoding and yields the lead
        // byte alone.
        if ((b(static_cast<size_t>(i)) & 0xC0) != 0x80) return b0;
        code = (code << 6) | (b(static_cast<size_t>(i)) & 0x3F);
    }
    return code;
}

TPropValue TextToPropValue(const TPropInfo& p, const std::string& text) {
    switch (p.Kind) {
        case TPropKind::Boolean:
            return PropAsBool(TPropValue(text));
        case TPropKind::Integer:
        case TPropKind::Int64:
            return StrToInt64(text);
        case TPropKind::Char: {
            int64_t i;
            if (TryStrToInt64(text, i)) return i;
            // A number is the code and other text gives its first byte, so "65" and "A" both give
            // 65, while "7" means seven; empty text gives 0.
            if (text.empty()) return int64_t(0);
            return static_cast<int64_t>(static_cast<unsigned char>(text[0]));
        }
        case TPropKind::WideChar: {
            // A code, or the character itself (as it reads back); a digit stands for itself.
            int64_t i;
            // Codes 1 to 31 are read as text instead, so a single digit stands for its character:
            // "5" gives 53, while "65" gives 65 and "0" gives 0.
            if (TryStrToInt64(text, i) && (i <= 0 || i >= 32)) return i;
            return FirstCharCode(text);
        }
        case TPropKind::Enum: {
            std::string t = Trim(text);
            // Names, case ignored, are tried before ordinals; an ordinal must index an existing
            // name.
            for (size_t i = 0; i < p.EnumNames.size(); ++i)
                if (SameText(p.EnumNames[i], t)) return static_cast<int64_t>(i);
            int64_t i;
            if (TryStrToInt64(t, i) && i >= 0 && static_cast<size_t>(i) < p.EnumNames.size())
                return i;
            throw EConvertError("Invalid property value");
        }
        case TPropKind::Set: {
            std::string t = Trim(text);
            // Brackets are optional and items may carry blanks, so "[a, c]" and "a,c" give the
            // same bits; empty items are skipped, so "[]" and "" give 0.
            if (!t.empty() && t.front() == '[') t.erase(0, 1);
            if (!t.empty() && t.back() == ']') t.pop_back();
            int64_t bits = 0;
            size_t start = 0;
            // The loop runs once past the last comma so that the final item is handled; the npos
            // break ends it.
            while (start <= t.size()) {
                size_t comma = t.find(',', start);
                std::string item = Trim(t.substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start));
                if (!item.empty()) {
                    bool found = false;
                    for (size_t i = 0; i < p.EnumNames.size() && i < 63; ++i)
                        if (SameText(p.EnumNames[i], item)) {
                            bits |= int64_t(1) << i;
                            found = true;
                        }
                    // A member that names no bit raises, so the whole text is rejected.
                    if (!found) throw EConvertError("Invalid property value");
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            return bits;
        }
        case TPropKind::Color:
            return TextToColor(text);
        case TPropKind::Cursor:
            return TextToCursor(text);
        case TPropKind::Float:
            return PropAsFloat(TPropValue(text));
        case TPropKind::String:
            // Stored exactly as given, untrimmed.
            return text;
        case TPropKind::Object:
        case TPropKind::Event:
            throw EConvertError("Invalid property value");
    }
    // Reached only with a Kind outside the enumeration.
    return text;
}

const TPropInfo* GetPropInfo(const TPersistent& obj, const std::string& name) {
    // Gives nullptr for an unknown name, where the accessors below raise EPropertyError through
    // NeedProp.
    return obj.ClassType().FindProp(name);
}

static const TPropInfo& NeedProp(const TPersistent& obj, const std::string& name) {
    const TPropInfo* p = obj.ClassType().FindProp(name);
    if (!p) throw EPropertyError("Property " + name + " does not exist");
    return *p;
}

TPropValue GetPropValue(TPersistent& obj, const std::string& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (!p.HasGetter()) throw EPropertyError("Property " + name + " is write-only");
    return p.Get(obj);
}

void SetPropValue(TPersistent& obj, const std::string& name, const TPropValue& v) {
    const TPropInfo& p = NeedProp(obj, name);
    if (!p.HasSetter()) throw EPropertyError("Property " + name + " is read-only");
    p.Set(obj, v);
}

std::string GetPropText(TPersistent& obj, const std::string& name) {
    const TPropInfo& p = NeedProp(obj, name);
    // GetPropValue repeats the lookup and checks the getter, so a write-only property raises here.
    return PropValueToText(p, GetPropValue(obj, name));
}

void SetPropText(TPersistent& obj, const std::string& name, const std::string& text) {
    const TPropInfo& p = NeedProp(obj, name);
    // The text is converted before SetPropValue checks the setter, so for a read-only property a
    // bad text raises EConvertError rather than EPropertyError.
    SetPropValue(obj, name, TextToPropValue(p, text));
}

// ---- TComponent ------------------------------------------------------------------------

TClassInfo& TComponent::StaticClass() {
    // Built once, on the first call, so Name and Tag are published before any caller sees the
    // info. Returning c moves the property list, whose heap entries keep FIndex valid.
    static TClassInfo info = [] {
        TClassInfo c("TComponent", &TPersistent::StaticClass(),
                     [](TComponent* o) { return new TComponent(o); });
        TPropBuilder<TComponent>(c)
            .Str("Name", &TComponent::Name, &TComponent::SetName)
            .Int("Tag", &TComponent::Tag, &TComponent::SetTag);
        return c;
    }();
    return info;
}

TComponent::TComponent(TComponent* owner) {
    // A null owner leaves the component unowned; otherwise it joins the end of the owner's list,
    // and no opInsert is sent.
    if (owner) owner->InsertComponent(this);
}

void TComponent::BeginDestroy() {
    // The flag lets only the first call through, so BeforeDestruction runs once even when a
    // derived destructor and ~TComponent both call here.
    if (FDestroyBegun) return;
    FDestroyBegun = true;
    BeforeDestruction();
}

void TComponent::BeforeDestruction() {
    // Setting csDestroying first keeps RemoveComponent from sending opRemove to this component
    // while its children are deleted.
    FState |= csDestroying;
    // Tell everyone who asked, while this object is still whole.
    auto notifies = FFreeNotifies;
    // The loop works on a copy, so changes that a partner's Notification makes to this list cannot
    // disturb it.
    FFreeNotifies.clear();
    for (TComponent* c : notifies) {
        auto& back = c->FFreeNotifies;
        // This component leaves the partner's list before the partner is told, so the partner
        // never later notifies a destroyed object.
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        c->Notification(this, TOperation::opRemove);
    }
}

TComponent::~TComponent() {
    // Inside ~TComponent the virtual call reaches only TComponent's own BeforeDestruction, so a
    // derived override runs only if its destructor called BeginDestroy earlier.
    BeginDestroy();
    // Owned components go first, last inserted first.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        delete c;  // its destructor removes it from this list
        // Pops the child here when its destructor left it in the list, so the loop never deletes
        // the same pointer twice.
        if (!FComponents.empty() && FComponents.back() == c) FComponents.pop_back();
    }
    // Leaving the owner sends it opRemove unless the owner is itself being destroyed.
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
    // An identical name does nothing; a change of case only still checks siblings, and
    // FindComponent then finds this component, which is allowed.
    if (name == FName) return;
    // An empty name or an unowned component skips the check, so several siblings may be unnamed.
    if (!name.empty() && FOwner) {
        TComponent* other = FOwner->FindComponent(name);
        if (other && other != this)
            throw EVclError("A component named " + name + " already exists");
    }
    DoSetName(name);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    // Sibling names mostly differ in their length or their last character (Label12, Label13):
    // both are looked at before the whole name.
    const char last = u3::UpCaseChar(name.back());
    // The first match in insertion order is returned; an empty name never matches, not even an
    // unnamed child.
    for (TComponent* c : FComponents) {
        const std::string& n = c->FName;
        // The length test comes first, which also keeps n.back() from reading an empty name, since
        // `name` is not empty.
        if (n.size() != name.size() || u3::UpCaseChar(n.back()) != last) continue;
        if (SameText(n, name)) return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->FOwner == this) return;
    // A component owned elsewhere is taken from that owner first, which sends that owner opRemove.
    if (c->FOwner) c->FOwner->RemoveComponent(c);
    FComponents.push_back(c);
    c->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    c->FOwner = nullptr;
    // Skipped while this component is being destroyed and is deleting its children itself.
    if (!(FState & csDestroying)) Notification(c, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* c) {
    if (!c || c == this) return;
    // The link is recorded on both sides without duplicates, so the destruction of either end
    // reaches the other through BeforeDestruction.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end())
        FFreeNotifies.push_back(c);
    if (std::find(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this) == c->FFreeNotifies.end())
        c->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), c),
                        FFreeNotifies.end());
    // With a null `c` only this side's list is searched.
    if (c)
        c->FFreeNotifies.erase(std::remove(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this),
                               c->FFreeNotifies.end());
}

TMethod TComponent::GetEvent(const std::string& name) const {
    auto it = FEvents.find(UpperCase(name));
    // An unbound name yields an empty TMethod, which tests false.
    return it == FEvents.end() ? TMethod{} : it->second;
}

void TComponent::SetEvent(const std::string& name, const std::string& type, const TMethod& m) {
    std::string key = UpperCase(name);
    // An empty method unbinds whatever type is passed.
    if (!m) {
        FEvents.erase(key);
        return;
    }
    // The kinds are compared only when both are named, case ignored; a method without a Type is
    // accepted for any event.
    if (!type.empty() && !m.Type.empty() && !SameText(type, m.Type))
        throw EConvertError("Incompatible event handler for " + name + ": " + m.Type + " is not " +
                            type);
    // The key is upper-cased, so EventHandler must be given the upper-cased name to find it.
    FEvents[key] = m;
}

// The base reacts to nothing; an override receives opRemove from RemoveComponent and from
// free-notification partners that are being destroyed.
void TComponent::Notification(TComponent* c, TOperation op) {
    (void)c;
    (void)op;
}

}  // namespace vcl
