// A fresh installation per test (temporary application home with bin/ and config/), a real
// engine session, the client object and event list, and a modal driver that tests answer.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

#include "e3ClientForm.h"
#include "g3Client.h"
#include "g3ClientSender.h"
#include "g3EventList.h"
#include "g3Message.h"
#include "g3Serv.h"
#include "g3TextForm.h"
#include "g3Translator.h"
#include "u3Logger.h"
#include "u3Utils.h"
#include "vclForms.h"

namespace e3test {

inline std::string ReadAll(const std::string& path) {
    return testsupport::ReadAll(path);
}
inline bool WriteAll(const std::string& path, const std::string& bytes) {
    return testsupport::WriteAll(path, bytes);
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += "\r\n";
        s += lines[i];
    }
    return s;
}

// Applies a reply made of (target, value) items, as the engine writes it.
inline void ApplyReply(const std::vector<std::pair<std::string, std::string>>& items) {
    g3::TMemoryTextStream reply;
    g3::TMessageWriter w(reply);
    w.Open();
    for (const auto& [t, v] : items) w.AddString(t, v);
    w.Close();
    auto s = e3::TClientSender::CreateNamed("x");
    s->ApplyReply(reply);
}

// Told when a component it watches (FreeNotification) goes away.
struct TFreeWatch : vcl::TComponent {
    TFreeWatch() : vcl::TComponent(nullptr) {}
    bool Gone = false;
    void Notification(vcl::TComponent*, vcl::TOperation op) override {
        Gone |= op == vcl::TOperation::opRemove;
    }
};

// A user's click: a left press and release in the middle of the control's peer widget.
inline void UserClick(vcl::TControl* c) {
    QWidget* w = c->Peer();
    ASSERT_NE(w, nullptr);
    QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Answers every modal surface from the test.
class TTestModalDriver : public vcl::IModalDriver {
public:
    std::function<int(vcl::TCustomForm&)> OnModal;
    std::function<int(vcl::TMessageBoxRequest&)> OnMessage;
    std::vector<vcl::TMessageBoxRequest> Messages;
    int RunModal(vcl::TCustomForm& form) override {
        if (OnModal) return OnModal(form);
        return vcl::mrCancel;
    }
    int MessageBox(vcl::TMessageBoxRequest& req) override {
        Messages.push_back(req);
        return OnMessage ? OnMessage(req) : -1;
    }
    bool OpenFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool SaveFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool BrowseFolder(std::string&, const std::string&) override { return false; }
    int PopupMenu(const std::vector<std::string>&, int, int) override { return -1; }
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = testsupport::MakeTempDir("e3client");
        ASSERT_FALSE(Root.empty());
        mkdir((Root + "/bin").c_str(), 0700);
        mkdir((Root + "/config").c_str(), 0700);
        mkdir((Root + "/config/tfm").c_str(), 0700);
        mkdir((Root + "/config/img").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        u3::AppLogger().SetLevel(2);
        g3::SetTranslator(nullptr);
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
        Session = std::make_unique<g3::TServerUser>();
        vcl::SetModalDriver(&Driver);
        Client = new e3::TClient("KYVGUIEngine", Session.get());
        e3::SetClient(Client);
        Events = new e3::TEventList(nullptr);
        e3::SetEventList(Events);
    }

    void TearDown() override {
        // Forms built by the loader belong to the application object.
        while (vcl::Application().ComponentCount() > 0) delete vcl::Application().Components(0);
        vcl::FlushReleased();
        // Components made without an owner outlive the client; a test frees what it left.
        while (Client && !Client->FreeComponents().Items.empty())
            delete Client->FreeComponents().Items.back().second;
        e3::SetClient(nullptr);
        delete Client;
        e3::SetEventList(nullptr);
        delete Events;
        vcl::SetModalDriver(nullptr);
        Session.reset();
        g3::SetServerApplication(nullptr);
        App.reset();
        testsupport::RemoveTree(Root);
    }

    // The engine session's start, as the client opens it.
    void InitSession() {
        g3::TMemoryTextStream m("{\r\n;\r\n}");
        Session->ExecuteEvent("Client.OnClientInit", &m);
    }

    void WriteForm(const std::string& name, const std::vector<std::string>& lines) {
        WriteAll(Root + "/config/tfm/" + name + ".tfm", Join(lines));
    }

    // Loads a text form straight from lines.
    vcl::TComponent* Load(const std::vector<std::string>& lines) {
        g3::TMemoryTextStream s(Join(lines));
        return e3::LoadTextForm(s);
    }

    std::string CorbaLog() const { return ReadAll(Root + "/bin/e3admin_CORBA.log"); }
    std::string ProcessLog() const { return ReadAll(Root + "/bin/e3admin_ext.log"); }

    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::unique_ptr<g3::TServerUser> Session;
    TTestModalDriver Driver;
    e3::TClient* Client = nullptr;
    e3::TEventList* Events = nullptr;
};

}  // namespace e3test
