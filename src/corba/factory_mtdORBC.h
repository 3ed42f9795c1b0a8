// The tool's way into CORBA: binding to a server's engine factory and the three
// factory operations it uses, plus the parser of the servers' session lists.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "u3Classes.h"

namespace tool {

// A failed remote call (a CORBA exception or a lost connection), with the
// exception's name and details as its message.
class ECorbaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server whose sessions a list holds: shared by the records of its sessions.
struct Te3SessionServer {
    std::string ApplicationName;      // [General] Application Name of the holding server
    std::string EngineAddress;        // address of that server's factory
    std::string FactoryRepositoryId;  // repository id its factory was bound under
};

// One session as the tool knows it.
class Te3BaseUserInfo : public u3::TObject {
public:
    std::string ClassName() const override { return "Te3BaseUserInfo"; }
    std::string UserInfo;  // description of the session's user
    std::string UserID;    // the server's id of the session
};

// A session of a list: the holding server's fields are those its list keeps once for all the
// server's sessions, so a record lives only in its list.
class Te3UserInfo : public Te3BaseUserInfo {
public:
    explicit Te3UserInfo(const Te3SessionServer& server)
        : ApplicationName(server.ApplicationName),
          EngineAddress(server.EngineAddress),
          FactoryRepositoryId(server.FactoryRepositoryId) {}
    Te3UserInfo(const Te3UserInfo&) = delete;
    Te3UserInfo(Te3UserInfo&&) = default;
    std::string ClassName() const override { return "Te3UserInfo"; }
    const std::string& ApplicationName;
    const std::string& EngineAddress;
    const std::string& FactoryRepositoryId;
    std::string ConnState = "Active";
};

// An owning list of sessions. The records are made in blocks and listed by address (their
// addresses stay while the list lives); each server's fields are kept once.
class Te3ServerUsersInfo {
public:
    Te3ServerUsersInfo() = default;
    Te3ServerUsersInfo(const Te3ServerUsersInfo&) = delete;
    Te3ServerUsersInfo& operator=(const Te3ServerUsersInfo&) = delete;
    Te3ServerUsersInfo(Te3ServerUsersInfo&&) = default;
    Te3ServerUsersInfo& operator=(Te3ServerUsersInfo&&) = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Checked access: an index out of range raises std::out_of_range.
    Te3UserInfo& Items(int index) const;
    // A new record at the end, of that server.
    Te3UserInfo& Add(const Te3SessionServer& server = {});
    // Takes the record out of the list; its memory is given back at Clear.
    void Delete(int index);
    void Clear();
    // The records in list order (for sorting in place).
    std::vector<Te3UserInfo*>& Records() { return FItems; }

private:
    friend struct TSessionListParser;
    const Te3SessionServer& AddServer(Te3SessionServer server);
    Te3UserInfo& AddRecord(const Te3SessionServer& server);
    // Takes back the last record made, which must be the last listed.
    void DropLast();

    std::vector<std::unique_ptr<const Te3SessionServer>> FServers;
    std::vector<std::vector<Te3UserInfo>> FBlocks;  // each filled up to its capacity, never moved
    std::vector<Te3UserInfo*> FItems;
};

// Splits a session-list text into its items (see ParseServerUsersInfo).
std::vector<std::string> SplitUserInfoItems(std::string_view text);

// Appends one record per session of the text, each tagged with the
// application name, the address and the repository id. The items are read in
// place: only the records' own fields are written.
void ParseServerUsersInfo(Te3ServerUsersInfo& list, std::string_view text,
                          const std::string& applicationName, const std::string& repositoryId,
                          const std::string& address);

// Settings of the process-wide ORB; they take effect at its first use.
struct TOrbSettings {
    std::uint32_t connectTimeoutMs = 5000;  // time to open a connection to a server
    std::uint32_t callTimeoutMs = 30000;    // time a server has to answer a call
    std::uint32_t maxMessageSize = 256u * 1024u * 1024u;
};
TOrbSettings& OrbSettings();
// Sets the connect and call time-outs of the running ORB, or of the ORB to come.
void SetOrbTimeouts(std::uint32_t connectTimeoutMs, std::uint32_t callTimeoutMs);

// The factory address "inet:<host>:<port>" as a CORBA location with an empty
// object key ("corbaloc:iiop:1.0@<host>:<port>/"); empty when the address is
// not of that form.
std::string AddressToCorbaloc(const std::string& address);

// Pause between two binding attempts, and their number.
constexpr std::uint32_t kBindPauseMs = 3000;
constexpr int kBindAttempts = 5;

class TmtdORBFactory {
public:
    // Binds to the factory (five attempts with pauses); a failed binding is not
    // reported: the factory is simply absent. An address that is not of the form
    // "inet:<host>:<port>" is not tried at all: the factory is absent at once and
    // BindError() (also in the process-wide log) says why.
    TmtdORBFactory(const std::string& repositoryId, const std::string& address);
    ~TmtdORBFactory();
    TmtdORBFactory(const TmtdORBFactory&) = delete;
    TmtdORBFactory& operator=(const TmtdORBFactory&) = delete;

    bool HasFactory() const;
    const std::string& RepositoryId() const { return FRepositoryId; }
    const std::string& Address() const { return FAddress; }
    // Why there is no factory when the address could not be read; empty otherwise.
    const std::string& BindError() const { return FBindError; }

    // These raise ECorbaError when the remote call fails.
    void GetServerUsersInfo(Te3ServerUsersInfo& list, const std::string& applicationName);
    std::string GetUserLog(const std::string& userId);
    std::string TerminateUser(const std::string& userId);

private:
    struct Impl;
    std::string FRepositoryId;
    std::string FAddress;
    std::string FBindError;
    std::unique_ptr<Impl> FImpl;
};

// The answer of the log and termination calls when there is no factory.
inline constexpr const char* kFactoryNotCreated = "Error: Factory is not created";

}  // namespace tool
