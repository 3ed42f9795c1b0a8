// The ORB side of the factory client: the process-wide ORB, the "_bind" request and the three
// factory calls, behind the table that factory_mtdORBC.cpp calls (e3CorbaOrb_p.h). Nothing of
// the utility library is used here: in the module this runs beside the program's own copy.
#include "e3CorbaOrb_p.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/omniObjRef.h>

#include <mutex>
#include <sstream>

#include "GUIServer.hh"
#include "GUIServerTypes.h"
#include "factory_mtdORBC_p.h"

namespace tool {

namespace {

std::mutex g_orbMutex;
CORBA::ORB_var g_orb;
TOrbSettings g_running;  // the settings the ORB was made with, and its time-outs since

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

GUIServer::FGUIEngineFactory_ptr Factory(void* handle) {
    return static_cast<GUIServer::FGUIEngineFactory_ptr>(handle);
}

void* Bind(const TOrbSettings& settings, const std::string& corbaloc,
           const std::string& repositoryId) {
    CORBA::ORB_ptr orb;
    try {
        orb = Orb(settings);
    } catch (const CORBA::Exception&) {
        return nullptr;  // no ORB: no factory
    }
    CORBA::Object_var bound = BindOnce(orb, corbaloc, repositoryId);
    if (CORBA::is_nil(bound)) return nullptr;
    try {
        GUIServer::FGUIEngineFactory_ptr factory = NarrowFGUIEngineFactory(bound);
        return CORBA::is_nil(factory) ? nullptr : factory;
    } catch (const CORBA::Exception&) {
        return nullptr;
    }
}

void Release(void* factory) {
    if (factory) CORBA::release(Factory(factory));
}

// The answer of a call as text (a null string as empty); false with the exception described.
template <typename Call>
bool Answer(Call call, std::string& answer, std::string& error) {
    try {
        CORBA::String_var text = call();
        answer = text.in() ? text.in() : "";
        return true;
    } catch (const CORBA::Exception& e) {
        error = DescribeException(e);
        return false;
    }
}

bool GetServerUsersInfo(void* factory, std::string& answer, std::string& error) {
    return Answer([&] { return Factory(factory)->GetServerUsersInfo(); }, answer, error);
}

bool GetUserLog(void* factory, const std::string& userId, std::string& answer,
                std::string& error) {
    return Answer([&] { return Factory(factory)->GetUserLog(userId.c_str()); }, answer, error);
}

bool TerminateUser(void* factory, const std::string& userId, std::string& answer,
                   std::string& error) {
    return Answer([&] { return Factory(factory)->TerminateUser(userId.c_str()); }, answer,
                  error);
}

void SetTimeouts(std::uint32_t connectTimeoutMs, std::uint32_t callTimeoutMs) {
    std::lock_guard<std::mutex> lock(g_orbMutex);
    g_running.connectTimeoutMs = connectTimeoutMs;
    g_running.callTimeoutMs = callTimeoutMs;
    if (!CORBA::is_nil(g_orb)) {
        omniORB::setClientConnectTimeout(static_cast<CORBA::ULong>(connectTimeoutMs));
        omniORB::setClientCallTimeout(static_cast<CORBA::ULong>(callTimeoutMs));
    }
}

const TCorbaOrbApi kApi = {&Bind,       &Release,       &GetServerUsersInfo,
                           &GetUserLog, &TerminateUser, &SetTimeouts};

}  // namespace

CORBA::ORB_ptr Orb(const TOrbSettings& settings) {
    std::lock_guard<std::mutex> lock(g_orbMutex);
    if (CORBA::is_nil(g_orb)) {
        g_running = settings;
        const std::string connect = std::to_string(settings.connectTimeoutMs);
        const std::string call = std::to_string(settings.callTimeoutMs);
        const std::string size = std::to_string(settings.maxMessageSize);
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

}  // namespace tool

extern "C" __attribute__((visibility("default"))) const tool::TCorbaOrbApi* e3CorbaOrbApi() {
    return &tool::kApi;
}
