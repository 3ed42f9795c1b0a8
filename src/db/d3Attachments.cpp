// Who else is connected to a database: the engine's monitoring tables, and for the processes of
// this machine that open it through the embedded engine what the system knows of them.
#include "d3Attachments.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "d3Firebird.h"
#include "u3Text.h"

namespace d3 {

namespace {

std::string ThisHost() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The program of a process of this machine (the name of its executable).
std::string ProgramOf(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The account a process of this machine runs as; empty when the process is gone.
std::string AccountOf(long long pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? pw->pw_name : std::to_string(st.st_uid);
}

std::string Text(const Value& v) {
    return v.IsNull() ? std::string() : u3::Trim(v.AsString());
}

}  // namespace

std::vector<TConnectionOwner> OtherConnections(const std::string& path, const std::string& user,
                                               const std::string& password) {
    FbAttachment db;
    db.AttachLocal(path, user, password);
    FbTransaction tr(db, FbTransaction::Kind::ReadCommittedRead, "Monitoring");
    tr.Start();
    FbStatement st(db);
    st.Prepare(tr,
               "SELECT MON$SERVER_PID, MON$REMOTE_PROTOCOL, MON$REMOTE_PID, MON$REMOTE_PROCESS, "
               "MON$REMOTE_HOST, MON$REMOTE_ADDRESS, MON$REMOTE_OS_USER, MON$USER "
               "FROM MON$ATTACHMENTS "
               "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 "
               "ORDER BY MON$ATTACHMENT_ID");
    st.Execute(tr);
    std::vector<TConnectionOwner> owners;
    std::vector<Value> row;
    while (st.Fetch(row)) {
        TConnectionOwner o;
        if (Text(row[1]).empty()) {
            // Through the embedded engine: a process of this machine.
            o.Pid = row[0].IsNull() ? 0 : row[0].AsInt64();
            o.Process = o.Pid ? ProgramOf(o.Pid) : std::string();
            o.Account = o.Pid ? AccountOf(o.Pid) : std::string();
            o.Host = ThisHost();
        } else {
            o.Pid = row[2].IsNull() ? 0 : row[2].AsInt64();
            o.Process = Text(row[3]);
            const std::size_t slash = o.Process.find_last_of("/\\");
            if (slash != std::string::npos) o.Process = o.Process.substr(slash + 1);
            o.Account = Text(row[6]);
            o.Host = Text(row[4]).empty() ? Text(row[5]) : Text(row[4]);
        }
        if (o.Account.empty()) o.Account = Text(row[7]);
        bool known = false;
        for (const TConnectionOwner& seen : owners)
            known = known || (seen.Pid == o.Pid && seen.Host == o.Host && seen.Process == o.Process);
        if (!known) owners.push_back(o);
    }
    tr.Commit();
    db.Detach();
    return owners;
}

std::string DescribeConnectionOwner(const TConnectionOwner& owner) {
    std::string text = owner.Process.empty() ? "a program" : owner.Process;
    std::string details;
    const auto add = [&details](const std::string& what) {
        details += (details.empty() ? "" : ", ") + what;
    };
    if (owner.Pid) add("process " + std::to_string(owner.Pid));
    if (!owner.Account.empty()) add("account " + owner.Account);
    if (!owner.Host.empty()) add("host " + owner.Host);
    return details.empty() ? text : text + " (" + details + ")";
}

}  // namespace d3
