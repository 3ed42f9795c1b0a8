#include "factory_mtdORBC.h"

#include "factory_mtdORBC_p.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/omniObjRef.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "GUIServer.hh"
#include "GUIServerTypes.h"
#include "u3Base64.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3Text.h"

namespace tool {

// ---------------------------------------------------------------- sessions

Te3UserInfo& Te3ServerUsersInfo::Items(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<size_t>(index)];
}

Te3UserInfo& Te3ServerUsersInfo::Add(const Te3SessionServer& server) {
    return AddRecord(AddServer(server));
}

void Te3ServerUsersInfo::Delete(int index) {
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    FItems.erase(FItems.begin() + index);
}

void Te3ServerUsersInfo::Clear() {
    FItems.clear();
    FBlocks.clear();
    FServers.clear();
}

const Te3SessionServer& Te3ServerUsersInfo::AddServer(Te3SessionServer server) {
    FServers.push_back(std::make_unique<const Te3SessionServer>(std::move(server)));
    return *FServers.back();
}

Te3UserInfo& Te3ServerUsersInfo::AddRecord(const Te3SessionServer& server) {
    // A full block is never grown (that would move its records): the next one is as large as
    // the list so far.
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) {
        FBlocks.emplace_back();
        FBlocks.back().reserve(std::max<size_t>(16, FItems.size()));
    }
    Te3UserInfo& record = FBlocks.back().emplace_back(server);
    FItems.push_back(&record);
    return record;
}

void Te3ServerUsersInfo::DropLast() {
    FItems.pop_back();
    FBlocks.back().pop_back();
}

namespace {

bool IsBlank(char c) {
    return c >= 1 && c <= ' ';
}

// Where the unquoted item from pos ends: the first blank or comma from there, or the end; eq
// is set to the item's first '=' (npos for none). The text holds no NUL, so "blank" is any byte
// up to ' '; sixteen bytes are looked at a time.
size_t ItemEnd(std::string_view text, size_t pos, size_t& eq) {
    const size_t n = text.size();
    eq = std::string_view::npos;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i equals = _mm_set1_epi8('=');
    for (; pos + 16 <= n; pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const __m128i isBlank = _mm_cmpeq_epi8(_mm_min_epu8(bytes, blank), bytes);
        const __m128i isComma = _mm_cmpeq_epi8(bytes, comma);
        const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isBlank, isComma)));
        if (eq == std::string_view::npos) {
            // The '=' bytes before the first stop (all of them when there is none).
            const unsigned found =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equals))) &
                ((stop & (0u - stop)) - 1u);
            if (found != 0) eq = pos + static_cast<size_t>(__builtin_ctz(found));
        }
        if (stop != 0) return pos + static_cast<size_t>(__builtin_ctz(stop));
    }
#endif
    for (; pos < n && !IsBlank(text[pos]) && text[pos] != ','; ++pos)
        if (text[pos] == '=' && eq == std::string_view::npos) eq = pos;
    return pos;
}

// An item's name against one of the list's names written in capitals (ASCII letters without
// regard to case, as u3::SameText), in line: the parser compares every item.
template <size_t N>
bool IsName(std::string_view item, const char (&upper)[N]) {
    if (item.size() != N - 1) return false;
    for (size_t i = 0; i < N - 1; ++i) {
        char c = item[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// Reads the items of a session-list text one at a time. An item is a view into the text; only a
// quoted item with a doubled quote inside is written out (into the reader's buffer, valid until
// the next item).
// A text up to its first NUL, where the servers' texts end.
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

class TItemReader {
public:
    // The text holds no NUL (see UpToNul).
    explicit TItemReader(std::string_view text) : FText(text) { SkipBlanks(); }

    // The next item and where its first '=' is (npos for none).
    bool Next(std::string_view& item, size_t& eq) {
        if (FFinalEmpty) {
            FFinalEmpty = false;
            item = {};
            eq = std::string_view::npos;
            return true;
        }
        const size_t n = FText.size();
        if (FPos >= n) return false;
        if (FText[FPos] == '"') {
            item = Quoted();
            eq = item.find('=');
        } else {
            const size_t start = FPos;
            FPos = ItemEnd(FText, FPos, eq);
            item = FText.substr(start, FPos - start);
            if (eq != std::string_view::npos) eq -= start;
        }
        SkipBlanks();
        if (FPos < n && FText[FPos] == ',') {
            // A comma at the very end gives a final empty item.
            if (FPos + 1 >= n) FFinalEmpty = true;
            ++FPos;
            SkipBlanks();
        }
        return true;
    }

private:
    void SkipBlanks() {
        while (FPos < FText.size() && IsBlank(FText[FPos])) ++FPos;
    }

    // From the opening quote to the closing one (or the end); a doubled quote stands for one.
    std::string_view Quoted() {
        const size_t n = FText.size();
        const size_t start = ++FPos;
        while (FPos < n && FText[FPos] != '"') ++FPos;
        if (FPos + 1 >= n || FText[FPos + 1] != '"') {
            const std::string_view item = FText.substr(start, FPos - start);
            if (FPos < n) ++FPos;
            return item;
        }
        FBuffer.assign(FText, start, FPos - start);
        while (FPos < n) {
            if (FText[FPos] == '"') {
                if (FPos + 1 < n && FText[FPos + 1] == '"') {
                    FBuffer += '"';
                    FPos += 2;
                    continue;
                }
                ++FPos;
                break;
            }
            FBuffer += FText[FPos++];
        }
        return FBuffer;
    }

    std::string_view FText;
    size_t FPos = 0;
    bool FFinalEmpty = false;
    std::string FBuffer;
};

}  // namespace

std::vector<std::string> SplitUserInfoItems(std::string_view text) {
    std::vector<std::string> items;
    TItemReader reader(UpToNul(text));
    size_t eq = 0;
    for (std::string_view item; reader.Next(item, eq);) items.emplace_back(item);
    return items;
}

// The parser of session lists, with the list's own ways of adding records.
struct TSessionListParser {
    // The text holds no NUL (see UpToNul).
    static void Parse(Te3ServerUsersInfo& list, std::string_view text,
                      const std::string& applicationName, const std::string& repositoryId,
                      const std::string& address);
};

void TSessionListParser::Parse(Te3ServerUsersInfo& list, std::string_view text,
                               const std::string& applicationName, const std::string& repositoryId,
                               const std::string& address) {
    const int before = list.Count();
    const Te3SessionServer& server =
        list.AddServer(Te3SessionServer{applicationName, address, repositoryId});
    Te3UserInfo* record = &list.AddRecord(server);
    // One decoder for the whole text (making one builds its table), and one buffer that each
    // description is decoded into before its text after the header is copied to its record.
    static const u3::TDecoderMIME decoder;
    std::string decoded;
    TItemReader reader(text);
    size_t eq = 0;
    for (std::string_view item; reader.Next(item, eq);) {
        if (eq == std::string_view::npos) {
            if (IsName(item, "USER_INFO_END")) record = &list.AddRecord(server);
            continue;
        }
        const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
        if (IsName(name, "USERID")) {
            record->UserID = value;
        } else if (IsName(name, "USERINFO")) {
            bool read = false;
            try {
                read = !value.empty() && decoder.DecodeInto(value, decoded);
            } catch (const std::exception&) {
                read = false;
            }
            if (!read) {
                record->UserInfo.clear();  // unreadable description: the record stays without one
                continue;
            }
            const size_t cut = decoded.find("\r\n\r\n");
            record->UserInfo.assign(decoded, cut == std::string::npos ? 0 : cut + 4);
        } else if (IsName(name, "CONNSTATE")) {
            record->ConnState = value;
        }
    }
    // The record opened after the last end marker is not a session.
    list.DropLast();
    if (list.Count() == before) list.FServers.pop_back();
}

void ParseServerUsersInfo(Te3ServerUsersInfo& list, std::string_view text,
                          const std::string& applicationName, const std::string& repositoryId,
                          const std::string& address) {
    TSessionListParser::Parse(list, UpToNul(text), applicationName, repositoryId, address);
}

// ---------------------------------------------------------------- ORB

namespace {

std::mutex g_orbMutex;
CORBA::ORB_var g_orb;
TOrbSettings g_settings;

}  // namespace

CORBA::ORB_ptr Orb() {
    std::lock_guard<std::mutex> lock(g_orbMutex);
    if (CORBA::is_nil(g_orb)) {
        const std::string connect = std::to_string(g_settings.connectTimeoutMs);
        const std::string call = std::to_string(g_settings.callTimeoutMs);
        const std::string size = std::to_string(g_settings.maxMessageSize);
        const char* options[][2] = {{"verifyObjectExistsAndType", "0"},
                                    {"clientConnectTimeOutPeriod", connect.c_str()},
                                    {"clientCallTimeOutPeriod", call.c_str()},
                                    {"giopMaxMsgSize", size.c_str()},
                                    {nullptr, nullptr}};
        int argc = 0;
        char* argv[] = {nullptr};
        g_orb = CORBA::ORB_init(argc, argv, "omniORB4", options);
    }
    return g_orb.in();
}

namespace {

std::string DescribeException(const CORBA::Exception& e) {
    std::ostringstream os;
    os << e._name();
    if (auto* se = CORBA::SystemException::_downcast(&e)) {
        os << " (minor " << se->minor() << ", ";
        switch (se->completed()) {
            case CORBA::COMPLETED_YES:
                os << "completed";
                break;
            case CORBA::COMPLETED_NO:
                os << "not completed";
                break;
            default:
                os << "completion unknown";
                break;
        }
        os << ")";
    }
    return os.str();
}

// The "_bind" request: the repository id and an empty object tag; the answer
// is a reference to the server's object of that id.
class BindCall : public omniCallDescriptor {
public:
    explicit BindCall(const char* repositoryId)
        : omniCallDescriptor(&NoLocalCall, "_bind", 6, 0, nullptr, 0, 0),
          FRepositoryId(repositoryId) {}

    // A bind is always a remote request; an object of this process cannot answer it.
    static void NoLocalCall(omniCallDescriptor*, omniServant*) {
        throw CORBA::BAD_OPERATION(0, CORBA::COMPLETED_NO);
    }

    void marshalArguments(cdrStream& s) override {
        s.marshalString(FRepositoryId);
        CORBA::ULong tagLength = 0;
        tagLength >>= s;
    }
    void unmarshalReturnedValues(cdrStream& s) override {
        result = CORBA::Object::_unmarshalObjRef(s);
    }

    CORBA::Object_var result;

private:
    const char* FRepositoryId;
};

bool ValidHost(const std::string& h) {
    if (h.empty() || h.size() > 255) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    return true;
}

}  // namespace

TOrbSettings& OrbSettings() {
    return g_settings;
}

void SetOrbTimeouts(std::uint32_t connectTimeoutMs, std::uint32_t callTimeoutMs) {
    std::lock_guard<std::mutex> lock(g_orbMutex);
    g_settings.connectTimeoutMs = connectTimeoutMs;
    g_settings.callTimeoutMs = callTimeoutMs;
    if (!CORBA::is_nil(g_orb)) {
        omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(connectTimeoutMs));
        omniORB::setClientCallTimeout(static_cast<CORBA::ULong>(callTimeoutMs));
    }
}

std::string AddressToCorbaloc(const std::string& address) {
    const std::string prefix = "inet:";
    if (address.size() <= prefix.size() || !u3::SameText(address.substr(0, prefix.size()), "inet:"))
        return {};
    const std::string rest = address.substr(prefix.size());
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return {};
    const std::string host = rest.substr(0, colon), port = rest.substr(colon + 1);
    if (!ValidHost(host) || port.empty() || port.size() > 5) return {};
    unsigned long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return {};
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return {};
    return "corbaloc:iiop:1.0@" + host + ":" + std::to_string(value) + "/";
}

// ---------------------------------------------------------------- factory

struct TmtdORBFactory::Impl {
    CORBA::ORB_var orb;
    GUIServer::FGUIEngineFactory_var factory;
};

CORBA::Object_ptr BindOnce(CORBA::ORB_ptr orb, const std::string& corbaloc,
                           const std::string& repositoryId) {
    try {
        CORBA::Object_var target = orb->string_to_object(corbaloc.c_str());
        if (CORBA::is_nil(target)) return CORBA::Object::_nil();
        BindCall call(repositoryId.c_str());
        target->_PR_getobj()->_invoke(call);
        return call.result._retn();
    } catch (const CORBA::Exception&) {
        return CORBA::Object::_nil();
    }
}

TmtdORBFactory::TmtdORBFactory(const std::string& repositoryId, const std::string& address)
    : FRepositoryId(repositoryId), FAddress(address), FImpl(std::make_unique<Impl>()) {
    try {
        FImpl->orb = CORBA::ORB::_duplicate(Orb());
    } catch (const CORBA::Exception&) {
        return;  // no ORB: no factory
    }
    const std::string corbaloc = AddressToCorbaloc(address);
    if (corbaloc.empty()) {
        // Nothing to retry: the address itself cannot be used.
        FBindError = "Cannot bind " + repositoryId + ": the address \"" + address +
                     "\" is not of the form inet:<host>:<port>";
        u3::AppLogger().Log(1, FBindError);
        return;
    }
    CORBA::Object_var bound;
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        bound = BindOnce(FImpl->orb, corbaloc, FRepositoryId);
        if (!CORBA::is_nil(bound)) break;
        u3::Sleep(kBindPauseMs);
    }
    if (CORBA::is_nil(bound)) return;
    try {
        FImpl->factory = NarrowFGUIEngineFactory(bound);
    } catch (const CORBA::Exception&) {
        FImpl->factory = GUIServer::FGUIEngineFactory::_nil();
    }
}

TmtdORBFactory::~TmtdORBFactory() = default;

bool TmtdORBFactory::HasFactory() const {
    return !CORBA::is_nil(FImpl->factory);
}

void TmtdORBFactory::GetServerUsersInfo(Te3ServerUsersInfo& list,
                                        const std::string& applicationName) {
    if (!HasFactory()) return;
    CORBA::String_var answer;
    try {
        answer = FImpl->factory->GetServerUsersInfo();
    } catch (const CORBA::Exception& e) {
        throw ECorbaError(DescribeException(e));
    }
    // Decoded where the ORB put it (a C string: no NUL inside).
    TSessionListParser::Parse(list,
                              answer.in() ? std::string_view(answer.in()) : std::string_view(),
                              applicationName, FRepositoryId, FAddress);
}

std::string TmtdORBFactory::GetUserLog(const std::string& userId) {
    if (!HasFactory()) return kFactoryNotCreated;
    std::string encoded;
    try {
        CORBA::String_var answer = FImpl->factory->GetUserLog(userId.c_str());
        encoded = answer.in() ? answer.in() : "";
    } catch (const CORBA::Exception& e) {
        throw ECorbaError(DescribeException(e));
    }
    return u3::DecodeBase64String(encoded);
}

std::string TmtdORBFactory::TerminateUser(const std::string& userId) {
    if (!HasFactory()) return kFactoryNotCreated;
    try {
        CORBA::String_var answer = FImpl->factory->TerminateUser(userId.c_str());
        return answer.in() ? answer.in() : "";
    } catch (const CORBA::Exception& e) {
        throw ECorbaError(DescribeException(e));
    }
}

}  // namespace tool
