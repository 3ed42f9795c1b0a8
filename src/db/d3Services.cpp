// Backup and restore through the Firebird service manager.
#include "d3Services.h"

#include <ibase.h>

#include <algorithm>

#include "d3Firebird.h"
#include "d3Schema.h"
#include "u3Clock.h"

namespace d3 {

namespace {

// Most service output queries before a service that keeps talking is given up.
constexpr long kMaxQueries = 100'000'000;

void AddString(std::string& spb, char tag, const std::string& value, bool wide) {
    const std::size_t limit = wide ? 0xFFFF : 0xFF;
    if (value.size() > limit) throw EDatabase("Service parameter too long");
    spb += tag;
    spb += static_cast<char>(value.size() & 0xFF);
    if (wide) spb += static_cast<char>((value.size() >> 8) & 0xFF);
    spb += value;
}

void AddInt(std::string& spb, char tag, std::uint32_t value) {
    spb += tag;
    for (int i = 0; i < 4; ++i) spb += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One attachment to the service manager.
class TService {
public:
    explicit TService(const TServiceLogin& login) {
        std::string spb;
        spb += static_cast<char>(isc_spb_version);
        spb += static_cast<char>(isc_spb_current_version);
        AddString(spb, isc_spb_user_name, login.UserName, false);
        AddString(spb, isc_spb_password, login.Password, false);
        if (!login.Server.empty()) {
            Attach(login.Server + ":service_mgr", spb);
            return;
        }
        if (LocalServerAllowed()) {
            try {
                Attach("localhost:service_mgr", spb);
                return;
            } catch (const EFirebirdError& e) {
                if (!IsNoServerError(e)) throw;
            }
        }
        FEmbedded = true;
        Attach("service_mgr", spb);
    }
    ~TService() {
        ISC_STATUS_ARRAY st;
        if (FHandle) isc_service_detach(st, &FHandle);
    }
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    void Attach(const std::string& name, const std::string& spb) {
        ISC_STATUS_ARRAY st;
        FHandle = 0;
        EngineAboutToStart();
        const ISC_STATUS failed =
            isc_service_attach(st, static_cast<unsigned short>(name.size()), name.c_str(), &FHandle,
                               static_cast<unsigned short>(spb.size()), spb.data());
        if (failed) RaiseFirebirdStatus(st);
    }

    void Start(const std::string& request) {
        ISC_STATUS_ARRAY st;
        if (isc_service_start(st, &FHandle, nullptr, static_cast<unsigned short>(request.size()),
                              request.data()))
            RaiseFirebirdStatus(st);
    }

    // Reads the output line by line until the service ends it. A failure of the service shows
    // as an error of a query; the output is still read to its end (a service left with unread
    // output refuses the next start), then the first failure is raised. Each query waits at most
    // a second for a line.
    void ReadToEnd() {
        const char items[] = {static_cast<char>(isc_info_svc_line)};
        const char send[] = {static_cast<char>(isc_info_svc_timeout), 4, 0, 1, 0, 0, 0};
        char buffer[4096];
        ISC_STATUS_ARRAY failure{};
        bool failed = false;
        for (long q = 0; q < kMaxQueries; ++q) {
            ISC_STATUS_ARRAY st;
            if (isc_service_query(st, &FHandle, nullptr, sizeof send, send, sizeof items, items,
                                  sizeof buffer, buffer)) {
                if (failed) break;  // the second error in a row: nothing more to read
                std::copy(std::begin(st), std::end(st), std::begin(failure));
                failed = true;
                continue;
            }
            if (buffer[0] != isc_info_svc_line) break;
            const unsigned length = static_cast<unsigned char>(buffer[1]) |
                                    (static_cast<unsigned char>(buffer[2]) << 8);
            // An empty line is the end of the output, unless the service says it is still at
            // work (the query's time ran out, or no line was ready yet).
            if (length == 0 && buffer[3] != static_cast<char>(isc_info_svc_timeout) &&
                buffer[3] != static_cast<char>(isc_info_data_not_ready))
                break;
        }
        if (failed) RaiseFirebirdStatus(failure);
    }

    // Whether the service runs in this process's embedded engine.
    bool Embedded() const { return FEmbedded; }

private:
    isc_svc_handle FHandle = 0;
    bool FEmbedded = false;
};

void BackupService(const TServiceLogin& login, const std::string& database,
                   const std::string& backupFile) {
    TService service(login);
    std::string request;
    request += static_cast<char>(isc_action_svc_backup);
    AddString(request, isc_spb_dbname, database, true);
    AddString(request, isc_spb_bkp_file, backupFile, true);
    AddInt(request, isc_spb_options, isc_spb_bkp_no_garbage_collect);
    // The embedded engine opens the database as a connection of this process would.
    const TDatabaseUse use = service.Embedded() ? TDatabaseUse(database) : TDatabaseUse();
    service.Start(request);
    service.ReadToEnd();
}

void RestoreService(const TServiceLogin& login, const std::string& backupFile,
                    const std::string& database, int pageSize, int pageBuffers) {
    TService service(login);
    std::string request;
    request += static_cast<char>(isc_action_svc_restore);
    AddString(request, isc_spb_bkp_file, backupFile, true);
    AddString(request, isc_spb_dbname, database, true);
    AddInt(request, isc_spb_options, isc_spb_res_create | isc_spb_res_replace);
    AddInt(request, isc_spb_res_page_size, static_cast<std::uint32_t>(pageSize));
    if (pageBuffers > 0)
        AddInt(request, isc_spb_res_buffers, static_cast<std::uint32_t>(pageBuffers));
    service.Start(request);
    service.ReadToEnd();
}

}  // namespace

// A service's whole run (the attachment, which may start the embedded engine, its start, its
// output and its end) goes on beside the calling thread, which runs the wait pulse meanwhile.
void RunBackupService(const TServiceLogin& login, const std::string& database,
                      const std::string& backupFile) {
    u3::WhilePulsing([&] { BackupService(login, database, backupFile); });
}

void RunRestoreService(const TServiceLogin& login, const std::string& backupFile,
                       const std::string& database, int pageSize, int pageBuffers) {
    u3::WhilePulsing([&] { RestoreService(login, backupFile, database, pageSize, pageBuffers); });
}

}  // namespace d3
