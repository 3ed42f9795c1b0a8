/*
 * Narrows CORBA object references to the GUIServer engine and engine-factory interfaces, passing
 * nil through as that interface's nil. It also builds the hex text of each interface's
 * object-reference type code: a little-endian CDR encapsulation of kind, repository id and name,
 * computed once per interface on first use.
 */
#include "GUIServerTypes.h"

#include <cstdint>

namespace tool {

GUIServer::GUIEngine_ptr NarrowGUIEngine(CORBA::Object_ptr object) {
    if (CORBA::is_nil(object)) return GUIServer::GUIEngine::_nil();
    return GUIServer::GUIEngine::_narrow(object);
}

GUIServer::FGUIEngineFactory_ptr NarrowFGUIEngineFactory(CORBA::Object_ptr object) {
    if (CORBA::is_nil(object)) return GUIServer::FGUIEngineFactory::_nil();
    return GUIServer::FGUIEngineFactory::_narrow(object);
}

namespace {

// Little-endian CDR writer of the few items a type code needs.
class CdrBytes {
public:
    void Octet(std::uint8_t b) { FBytes.push_back(static_cast<char>(b)); }
    // Padding counts from the start of this writer's own buffer, which is why the encapsulation
    // body is built in a separate writer.
    void Align4() {
        while (FBytes.size() % 4 != 0) Octet(0);
    }
    void ULong(std::uint32_t v) {
        Align4();
        for (int i = 0; i < 4; ++i) Octet(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void String(const std::string& s) {
        // The length counts the terminating null, so "GUIEngine" is written as 10, then nine
        // characters and a zero.
        ULong(static_cast<std::uint32_t>(s.size() + 1));
        FBytes.append(s);
        Octet(0);
    }
    void Raw(const std::string& b) { FBytes.append(b); }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// The CORBA type-code kind of an object reference.
constexpr std::uint32_t kTkObjref = 14;

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first, in lowercase: byte 14 becomes "0e".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

std::string ObjRefTypeCodeHex(const std::string& repositoryId, const std::string& name) {
    // The encapsulation: its own byte-order flag, then the id and the name.
    CdrBytes body;
    // The flag 1 marks the body as little-endian, and the body's strings align relative to this
    // flag.
    body.Octet(1);
    body.String(repositoryId);
    body.String(name);
    CdrBytes tc;
    // The outer flag is also 1; ULong then pads three zero bytes before the kind.
    tc.Octet(1);
    tc.ULong(kTkObjref);
    tc.ULong(static_cast<std::uint32_t>(body.Bytes().size()));
    tc.Raw(body.Bytes());
    return Hex(tc.Bytes());
}

const std::string& GUIEngineTypeCodeHex() {
    static const std::string tc = ObjRefTypeCodeHex("IDL:GUIServer/GUIEngine:1.0", "GUIEngine");
    return tc;
}

const std::string& FGUIEngineFactoryTypeCodeHex() {
    static const std::string tc =
        ObjRefTypeCodeHex("IDL:GUIServer/FGUIEngineFactory:1.0", "FGUIEngineFactory");
    return tc;
}

}  // namespace tool
