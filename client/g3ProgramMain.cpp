#include "g3ProgramMain.h"

#include "u3Words.h"

#include <QApplication>

#include "e3Accessible.h"
#include "g3Client.h"
#include "g3ClientConsts.h"
#include "g3ClientLangDialogs.h"
#include "g3ClientSender.h"
#include "g3DockSite.h"
#include "g3Elevation.h"
#include "g3EventList.h"
#include "g3GUIHost.h"
#include "g3Message.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3Words.h"
#include "vclForms.h"

namespace e3 {

namespace {
// The end of the run: every window still shown goes at once, and the window system is told
// before anything else is done (the session's end and the engine's shutdown come after, with
// no event loop that would pass the closing on).
void HideWindows() {
    if (!qApp) return;
    bool hidden = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            w->hide();
            hidden = true;
        }
    if (hidden) QGuiApplication::sync();
}

std::function<std::unique_ptr<IGUICOMClient>()>& HostFactory() {
    static std::function<std::unique_ptr<IGUICOMClient>()> f;
    return f;
}
}  // namespace

std::unique_ptr<IGUICOMClient> CoGUICOMClient() {
    if (HostFactory()) return HostFactory()();
    return nullptr;
}

void SetGUICOMClientFactory(std::function<std::unique_ptr<IGUICOMClient>()> factory) {
    HostFactory() = std::move(factory);
}

long TGUIClientAdvise::OnHostMessage(const std::string& nameEngine, const std::string& uid,
                                     int localId, const std::string& mid,
                                     const std::string& mstring, const std::string& mtype) {
    const bool ok = vcl::Guarded([&] {
        if (TEventList* e = EventList())
            e->SendClientMessage(nameEngine, uid, localId, mid, mstring, mtype);
    });
    return ok ? kHostOk : kHostUnexpected;
}

std::string NotElevatedMessage() {
    return u3::Word("g3ProgramMain.NotElevated",
                    "Please start the Server Manager with the administrator's rights: through "
                    "sudo, as an administrator of the installation (sudo e3admin, the program "
                    "that root installed).");
}

bool StartParametersFromArgs(const std::vector<std::string>& args, std::string& text) {
    if (args.size() != 2) return false;
    text = u3::ReplaceAll(args[1], "||", "\r\n");
    return true;
}

int ProgramMain(g3::TServerUser& session, const std::vector<std::string>& args,
                const std::function<void()>& runOver) {
    int exitCode = 0;
    // Failures inside Qt's dispatch are reported here, never passed on.
    vcl::SetExceptionHandler(
        [](const std::string& m) { u3::LogError("TApplication.HandleException", m); });
    // The controls speak to screen readers (through Qt's accessibility bridge).
    e3::InstallAccessibility();
    g3::SetWaitCursorHook([](bool busy) {
        if (!qApp) return;
        if (busy) {
            if (!QGuiApplication::overrideCursor())
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        }
    });
    // Dictionary operations ask and report through the client's message boxes.
    static TClientLangDialogs langDialogs;
    g3::SetLangDialogs(&langDialogs);
    // Rights check: where elevation is known, the tool runs elevated only.
    if (g3::IsWindowsVistaOrLater() && !g3::IsProcessElevated()) {
        vcl::TMessageBoxRequest req;
        req.Title = vcl::Application().Title();
        req.Text = NotElevatedMessage();
        req.Buttons = {"OK"};
        vcl::Guarded([&] { vcl::ModalDriver().MessageBox(req); });
        return 0;
    }
    TClient* client = nullptr;
    TEventList* events = nullptr;
    std::shared_ptr<IGUICOMClientEvents> sink;
    try {
        InstallDockTree();
        client = new TClient("KYVGUIEngine", &session);
        SetClient(client);
        events = new TEventList(nullptr);
        SetEventList(events);
        try {
            sink = std::make_shared<TGUIClientAdvise>();
        } catch (...) {
            sink.reset();
        }
        if (client->Host() && sink)
            client->AdviseCookie =
                client->Host()->Advise(client->EngineName(), client->HostInteger, sink);
        std::string params;
        if (StartParametersFromArgs(args, params))
            session.SetStartParamsText(u3::ReplaceAll(params, "\r\n", "||"));

        // The direct call does not close the message itself.
        auto init = TClientSender::CreateNamed(g3::client::OnClientInit);
        init->BuildMessage();
        g3::TMessageWriter(init->Message).Close();
        std::unique_ptr<g3::TMemoryTextStream> reply =
            session.ExecuteEvent(g3::client::OnClientInit, &init->Message);
        if (reply) init->ApplyReply(*reply);
        reply.reset();
        init.reset();
        // The run is over (its login cancelled, its main window closed): the windows go now.
        HideWindows();
        if (runOver) runOver();
        vcl::FlushReleased();

        // Its message stays empty: no braces, no pairs.
        auto done = TClientSender::CreateNamed(g3::client::OnClientDone);
        reply = session.ExecuteEvent(g3::client::OnClientDone, &done->Message);
        if (reply) done->ApplyReply(*reply);
    } catch (const std::exception& e) {
        u3::LogError("ProgramMain", e.what());
        exitCode = 1;
    } catch (...) {
        u3::LogError("ProgramMain", "unknown failure");
        exitCode = 1;
    }
    sink.reset();
    if (client) {
        SetClient(nullptr);
        delete client;
    }
    if (events) {
        SetEventList(nullptr);
        delete events;
    }
    vcl::FlushReleased();
    HideWindows();
    g3::SetLangDialogs(nullptr);
    return exitCode;
}

}  // namespace e3
