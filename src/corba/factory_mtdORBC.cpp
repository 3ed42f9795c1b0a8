#include "factory_mtdORBC.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "e3CorbaOrb_p.h"
#include "u3Base64.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "u3Text.h"

// Present where the program links the ORB side itself; otherwise its module is loaded.
#pragma weak e3CorbaOrbApi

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
TOrbSettings g_settings;

// The ORB side's module, beside the executable.
constexpr const char* kCorbaModuleName = "e3corba.so";

bool ValidHost(const std::string& h) {
    if (h.empty() || h.size() > 255) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// The ORB side: in place where the program links it, else the module beside the executable
// (or, for the programs of a build tree, where the build made it), loaded once at the first
// bind. Error says why it could not be had.
struct TOrbSide {
    const TCorbaOrbApi* Api = nullptr;
    std::string Error;
};

std::string ExecutableFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

TOrbSide LoadOrbSide() {
    TOrbSide side;
    if (&e3CorbaOrbApi) {
        side.Api = e3CorbaOrbApi();
        return side;
    }
    std::vector<std::string> candidates{ExecutableFolder() + kCorbaModuleName};
#ifdef E3_CORBA_MODULE_BUILT
    candidates.push_back(E3_CORBA_MODULE_BUILT);
#endif
    std::string why;
    for (const std::string& file : candidates) {
        if (access(file.c_str(), F_OK) != 0) continue;
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            why = e ? e : "no reason given";
            break;
        }
        auto entry = reinterpret_cast<decltype(&e3CorbaOrbApi)>(dlsym(handle, "e3CorbaOrbApi"));
        if (!entry) {
            const char* e = dlerror();
            why = e ? e : "no entry point";
            break;
        }
        side.Api = entry();
        return side;
    }
    side.Error = "The CORBA module " + std::string(kCorbaModuleName) + " could not be loaded: " +
                 (why.empty() ? "it is not beside the program (" + candidates.front() + ")" : why);
    return side;
}

const TOrbSide& OrbSide() {
    static const TOrbSide side = LoadOrbSide();
    return side;
}

bool g_orbSideAsked = false;  // under g_orbMutex: the side is loaded (or known missing)

}  // namespace

TOrbSettings& OrbSettings() {
    return g_settings;
}

void SetOrbTimeouts(std::uint32_t connectTimeoutMs, std::uint32_t callTimeoutMs) {
    std::lock_guard<std::mutex> lock(g_orbMutex);
    g_settings.connectTimeoutMs = connectTimeoutMs;
    g_settings.callTimeoutMs = callTimeoutMs;
    // A side not loaded yet makes its ORB with these settings.
    if (g_orbSideAsked && OrbSide().Api) OrbSide().Api->SetTimeouts(connectTimeoutMs, callTimeoutMs);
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
    const TCorbaOrbApi* Api = nullptr;
    void* Factory = nullptr;
    ~Impl() {
        if (Api && Factory) Api->Release(Factory);
    }
};

TmtdORBFactory::TmtdORBFactory(const std::string& repositoryId, const std::string& address)
    : FRepositoryId(repositoryId), FAddress(address), FImpl(std::make_unique<Impl>()) {
    TOrbSettings settings;
    {
        std::lock_guard<std::mutex> lock(g_orbMutex);
        g_orbSideAsked = true;
        settings = g_settings;
    }
    const TOrbSide& side = OrbSide();
    if (!side.Api) {
        FBindError = "Cannot bind " + repositoryId + ": " + side.Error;
        u3::AppLogger().Log(1, FBindError);
        return;
    }
    const std::string corbaloc = AddressToCorbaloc(address);
    if (corbaloc.empty()) {
        // Nothing to retry: the address itself cannot be used.
        FBindError = "Cannot bind " + repositoryId + ": the address \"" + address +
                     "\" is not of the form inet:<host>:<port>";
        u3::AppLogger().Log(1, FBindError);
        return;
    }
    FImpl->Api = side.Api;
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        FImpl->Factory = side.Api->Bind(settings, corbaloc, FRepositoryId);
        if (FImpl->Factory) break;
        u3::Sleep(kBindPauseMs);
    }
}

TmtdORBFactory::~TmtdORBFactory() = default;

bool TmtdORBFactory::HasFactory() const {
    return FImpl->Factory != nullptr;
}

void TmtdORBFactory::GetServerUsersInfo(Te3ServerUsersInfo& list,
                                        const std::string& applicationName) {
    if (!HasFactory()) return;
    std::string answer, error;
    // Only read: asked once more where the first call failed (a connection kept from an
    // earlier process on the server's address fails once, and is dropped then).
    if (!FImpl->Api->GetServerUsersInfo(FImpl->Factory, answer, error) &&
        !FImpl->Api->GetServerUsersInfo(FImpl->Factory, answer, error))
        throw ECorbaError(error);
    // Decoded where the ORB put it (a C string: no NUL inside).
    TSessionListParser::Parse(list, std::string_view(answer), applicationName, FRepositoryId,
                              FAddress);
}

std::string TmtdORBFactory::GetUserLog(const std::string& userId) {
    if (!HasFactory()) return kFactoryNotCreated;
    std::string encoded, error;
    if (!FImpl->Api->GetUserLog(FImpl->Factory, userId, encoded, error)) throw ECorbaError(error);
    return u3::DecodeBase64String(encoded);
}

std::string TmtdORBFactory::TerminateUser(const std::string& userId) {
    if (!HasFactory()) return kFactoryNotCreated;
    std::string answer, error;
    if (!FImpl->Api->TerminateUser(FImpl->Factory, userId, answer, error)) throw ECorbaError(error);
    return answer;
}

}  // namespace tool
