// Stand-in plug-in server. Serves the engine factory over CORBA on the port of
// its ini file ([General] CorbaPort) or of --port, answering the bind request
// on the empty object key, from a session list given on the command line
// (--session "id;user info;state;log", repeatable) or in a file
// (--sessions-file). Runs as an application (announcing its window caption)
// or, with --service, under the service registry. Ends on SIGTERM or SIGINT.
//
// With --database it writes, as a real server does, a journal row into the forms database for
// every session at start ("logged in") and when a session is ended ("logged out"), and the record
// locks given with --lock "table;record id;session id" into lockinfo (a lock goes with its
// session's end). With --hold-database it also keeps a connection to that database open for as
// long as it runs, as the suite's servers do (through the local database server when one runs).
//
// Without --ini it reads the ini beside its executable ("<program>.ini"), else
// "<program>.ini" in the "config" folder beside the executable's folder; without
// a session option it reads "<ini without extension>.sessions" when there is one.
#include <omniORB4/CORBA.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GUIServer.hh"
#include "PluginServer.h"
#include "Processes.h"
#include "ServerRecords_p.h"
#include "d3Database.h"
#include "d3Firebird.h"
#include "u3Utils.h"

namespace {

const char* const kPluginFactoryId = "IDL:FPluginGUIEngineFactory:3.0";

class Factory : public POA_GUIServer::FGUIEngineFactory {
public:
    Factory(plugin::SessionStore& store, std::string extraId)
        : FStore(store), FExtraId(std::move(extraId)) {}

    GUIServer::GUIEngine_ptr CreateInstance(const char*) override {
        return GUIServer::GUIEngine::_nil();
    }
    char* GetServerUsersInfo() override { return CORBA::string_dup(FStore.UsersInfo().c_str()); }
    char* GetUserLog(const char* userId) override {
        return CORBA::string_dup(FStore.UserLogBase64(userId ? userId : "").c_str());
    }
    char* TerminateUser(const char* userId) override {
        return CORBA::string_dup(FStore.Terminate(userId ? userId : "").c_str());
    }
    CORBA::Boolean _is_a(const char* id) override {
        if (id && !FExtraId.empty() && FExtraId == id) return true;
        return POA_GUIServer::FGUIEngineFactory::_is_a(id);
    }

private:
    plugin::SessionStore& FStore;
    std::string FExtraId;
};

// Answers "_bind" with the factory for the repository ids this server serves.
class Binder : public PortableServer::DynamicImplementation {
public:
    Binder(CORBA::ORB_ptr orb, CORBA::Object_ptr factory, std::string extraId)
        : FOrb(CORBA::ORB::_duplicate(orb)),
          FFactory(CORBA::Object::_duplicate(factory)),
          FExtraId(std::move(extraId)) {}

    void invoke(CORBA::ServerRequest_ptr request) override {
        if (std::strcmp(request->operation(), "_bind") != 0) {
            CORBA::Any ex;
            ex <<= CORBA::BAD_OPERATION(0, CORBA::COMPLETED_NO);
            request->set_exception(ex);
            return;
        }
        CORBA::NVList_ptr args;
        FOrb->create_list(2, args);
        *args->add(CORBA::ARG_IN)->value() <<= "";
        *args->add(CORBA::ARG_IN)->value() <<= CORBA::OctetSeq();
        request->arguments(args);
        const char* id = nullptr;
        *args->item(0)->value() >>= id;
        const std::string wanted = id ? id : "";
        if (wanted == kPluginFactoryId || (!FExtraId.empty() && wanted == FExtraId)) {
            CORBA::Any result;
            result <<= FFactory.in();
            request->set_result(result);
        } else {
            CORBA::Any ex;
            ex <<= CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO);
            request->set_exception(ex);
        }
    }

    char* _primary_interface(const PortableServer::ObjectId&, PortableServer::POA_ptr) override {
        return CORBA::string_dup("IDL:omg.org/CORBA/Object:1.0");
    }

private:
    CORBA::ORB_var FOrb;
    CORBA::Object_var FFactory;
    std::string FExtraId;
};

std::string BaseNameNoExt(const std::string& path) {
    const std::string n = u3::ExtractNameAfterSlash(path);
    auto dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(0, dot);
}

bool ParsePort(const std::string& s, int& port) {
    if (s.empty() || s.size() > 5) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return false;
    port = v;
    return true;
}

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string WithoutExt(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash))
               ? path
               : path.substr(0, dot);
}

std::string DefaultIni() {
    const std::string self = SelfPath();
    if (self.empty()) return {};
    const std::string beside = WithoutExt(self) + ".ini";
    if (u3::FileExists(beside)) return beside;
    const std::string binDir = self.substr(0, self.find_last_of('/'));
    const std::string root = binDir.substr(0, binDir.find_last_of('/'));
    const std::string inConfig = root + "/config/" + BaseNameNoExt(self) + ".ini";
    if (u3::FileExists(inConfig)) return inConfig;
    return {};
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: plugin-server [--ini FILE] [--port N] [--session \"id;info;state;log\"]...\n"
        "                     [--sessions-file FILE] [--repository-id ID] [--caption TEXT] "
        "[--service]\n"
        "                     [--database FILE [--hold-database]] "
        "[--lock \"table;record id;session id\"]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ini, sessionsFile, extraId, caption, database;
    std::vector<plugin::Lock> locks;
    int port = 0;
    bool service = false, sessionsGiven = false, hold = false;
    plugin::SessionStore store;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--ini") {
            if (!next(ini)) return Usage();
        } else if (a == "--port") {
            if (!next(v) || !ParsePort(v, port)) return Usage();
        } else if (a == "--session") {
            plugin::Session s;
            if (!next(v) || !plugin::ParseSessionLine(v, s)) return Usage();
            store.Add(s);
            sessionsGiven = true;
        } else if (a == "--sessions-file") {
            if (!next(sessionsFile)) return Usage();
        } else if (a == "--repository-id") {
            if (!next(extraId)) return Usage();
        } else if (a == "--caption") {
            if (!next(caption)) return Usage();
        } else if (a == "--database") {
            if (!next(database)) return Usage();
        } else if (a == "--lock") {
            plugin::Lock l;
            if (!next(v) || !plugin::ParseLockLine(v, l)) return Usage();
            locks.push_back(l);
        } else if (a == "--hold-database") {
            hold = true;
        } else if (a == "--service") {
            service = true;
        } else if (a == "/a" || a == "/q" || a == "-a") {
            // switches of the suite's servers: run as an application, quietly
        } else {
            return Usage();
        }
    }
    if (ini.empty()) ini = DefaultIni();
    if (!ini.empty() && !u3::FileExists(ini)) {
        std::fprintf(stderr, "plugin-server: cannot read %s\n", ini.c_str());
        return 2;
    }
    if (!ini.empty()) {
        if (sessionsFile.empty() && !sessionsGiven && u3::FileExists(WithoutExt(ini) + ".sessions"))
            sessionsFile = WithoutExt(ini) + ".sessions";
        if (port == 0) {
            const std::string p = u3::ReadIniString(ini, "General", "CorbaPort", "");
            if (!p.empty() && !ParsePort(p, port)) {
                std::fprintf(stderr, "plugin-server: bad CorbaPort in %s\n", ini.c_str());
                return 2;
            }
        }
        // A server that stands in for one of another kind (the file manager) says so in its ini.
        if (extraId.empty()) extraId = u3::ReadIniString(ini, "General", "RepositoryId", "");
        if (caption.empty()) caption = u3::ReadIniString(ini, "General", "ServiceDisplayName", "");
        if (caption.empty()) caption = "E-MALVORIN " + BaseNameNoExt(ini) + " Server";
    }
    if (port == 0) {
        std::fprintf(stderr, "plugin-server: no CORBA port\n");
        return 2;
    }
    if (!sessionsFile.empty() && !store.LoadFile(sessionsFile)) {
        std::fprintf(stderr, "plugin-server: cannot read %s\n", sessionsFile.c_str());
        return 2;
    }

    std::unique_ptr<plugin::ServerRecords> records;
    if (!database.empty()) {
        records = std::make_unique<plugin::ServerRecords>(database, ini);
        if (!records->Login(store.Sessions(), locks)) return 2;
        store.OnTerminate = [&records](const plugin::Session& s) { records->Logout(s); };
    }
    d3::FbAttachment held;
    if (hold) {
        if (database.empty()) return Usage();
        try {
            held.AttachLocal(database, d3::DatabaseSettings::Get().UserName,
                             d3::DatabaseSettings::Get().Password);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "plugin-server: cannot hold %s: %s\n", database.c_str(), e.what());
            return 2;
        }
    }

    // The ORB's threads inherit this mask; the main thread takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    int rc = 0;
    try {
        const std::string endPoint = "giop:tcp:127.0.0.1:" + std::to_string(port);
        const char* options[][2] = {
            {"endPoint", endPoint.c_str()}, {"giopMaxMsgSize", "268435456"}, {nullptr, nullptr}};
        int orbArgc = 0;
        char* orbArgv[] = {nullptr};
        CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, orbArgv, "omniORB4", options);

        CORBA::Object_var rootObj = orb->resolve_initial_references("RootPOA");
        PortableServer::POA_var root = PortableServer::POA::_narrow(rootObj);
        auto* factory = new Factory(store, extraId);
        PortableServer::ObjectId_var factoryId = root->activate_object(factory);
        CORBA::Object_var factoryRef = root->id_to_reference(factoryId.in());
        factory->_remove_ref();

        CORBA::Object_var insObj = orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var ins = PortableServer::POA::_narrow(insObj);
        auto* binder = new Binder(orb, factoryRef, extraId);
        PortableServer::ObjectId emptyId;
        emptyId.length(0);
        ins->activate_object_with_id(emptyId, binder);
        binder->_remove_ref();

        root->the_POAManager()->activate();
        ins->the_POAManager()->activate();

        if (!service && !caption.empty()) platform::RegisterWindowCaption(caption);
        std::fprintf(stdout, "ready %d\n", port);
        std::fflush(stdout);

        int sig = 0;
        sigwait(&stopSignals, &sig);

        if (!service) platform::UnregisterWindowCaption();
        orb->shutdown(true);
        orb->destroy();
    } catch (const CORBA::Exception& e) {
        std::fprintf(stderr, "plugin-server: %s\n", e._name());
        if (!service) platform::UnregisterWindowCaption();
        rc = 1;
    }
    return rc;
}
