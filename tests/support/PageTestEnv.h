// The fixture of the page tests: a page of the main window built by the real client from its text
// form inside a host window, opened the way the main window opens its pages, and driven through
// its buttons; screenshots kept as artefacts. Suites that include it have tests/client on their
// include path and define E3_RESOURCE_DIR and E3_TEST_ARTEFACT_DIR.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "ClientTestEnv.h"
#include "e3SpeedButton.h"
#include "g3ClientPaths.h"

namespace e3test {

// The text form of the host window FormHost: the panel pnlPages that a page fills and, with
// `openButton`, a button spbOpen whose click raises FormHost_Open.
inline std::vector<std::string> PageHostForm(const std::string& caption, const std::string& width,
                                             const std::string& height, bool openButton = false) {
    std::vector<std::string> form = {
        "{",         "Version",        "0.80",   "}",      ";",    "{",        "[",
        "ClassName", "Te3_ClientForm", "Parent", "snil",   "Name", "FormHost", "Caption",
        caption,     "Width",          width,    "Height", height, "]"};
    if (openButton)
        form.insert(form.end(),
                    {"[", "ClassName", "Te3_SpeedButton", "Parent", "FormHost", "Name", "spbOpen",
                     "Left", "0", "Top", "0", "Width", "1", "Height", "1", "]"});
    form.insert(form.end(),
                {"[", "ClassName", "Te3_Panel", "Parent", "FormHost", "Name", "pnlPages", "Align",
                 "alClient", "Caption", "snil", "]", "}", ";", "{"});
    if (openButton) form.insert(form.end(), {"spbOpen.OnClick", "FormHost_Open", "TNotifyEvent"});
    form.insert(form.end(), {"}", ";", "{", "}"});
    return form;
}

class PageTest : public ClientTest {
protected:
    // A page: its layout, the name of its frame, the procedure that fills it and the event the
    // client raises to refresh it (none when empty).
    struct TPage {
        std::string Layout, Frame, Init, Refresh = {};
    };

    // Copies the named text forms of the resources and every image into the installation.
    void CopyLayouts(std::initializer_list<const char*> forms) {
        namespace fs = std::filesystem;
        for (const char* f : forms)
            fs::copy_file(std::string(E3_RESOURCE_DIR) + "/config/tfm/" + f + ".tfm",
                          Root + "/config/tfm/" + f + ".tfm");
        for (const auto& e :
             fs::directory_iterator(std::string(E3_RESOURCE_DIR) + "/config/images"))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), Root + "/config/img/" + e.path().filename().string());
    }

    // FormHost_Open creates the frame of the page in pnlPages, fills it and, where the page has a
    // refresh event, has the client raise it; Opened counts the calls.
    void RegisterHostOpen() {
        Session->RegisterProcedure("FormHost_Open", [this](g3::TServerUser& s) {
            ++Opened;
            s.SetOutput("Client._CreateFrame", g3::TVariant{Page.Layout, Page.Frame});
            s.SetOutput(Page.Frame + ".Parent", "pnlPages");
            s.SetOutput(Page.Frame + ".Align", "alClient");
            s.ExecuteProcedure(Page.Init);
            if (!Page.Refresh.empty()) s.SetOutput("Client._Callback", Page.Refresh);
        });
    }

    // Opens the host window and the page in it; the page's frame, or null.
    vcl::TComponent* OpenPage(const TPage& page) {
        Page = page;
        Host = Client->OpenForm("FormHost", "FormHost");
        if (!Host) return nullptr;
        Client->SetCurrentForm(Host);
        Host->SetVisible(true);
        auto open = e3::TClientSender::CreateNamed("FormHost_Open");
        open->BuildMessage();
        open->SendEvent();
        return Client->Frames().Find(page.Frame);
    }

    e3::Te3_SpeedButton* Button(vcl::TComponent* root, const std::string& name) {
        return vcl::As<e3::Te3_SpeedButton>(e3::FindComponentByName(root, name));
    }

    // Saves the form's picture as <artefacts>/<name>.png.
    void Shot(vcl::TControl* form, const std::string& name) {
        QCoreApplication::processEvents();
        QPixmap shot = form->Peer()->grab();
        QDir().mkpath(E3_TEST_ARTEFACT_DIR);
        shot.save(QString::fromStdString(std::string(E3_TEST_ARTEFACT_DIR) + "/" + name + ".png"),
                  "PNG");
    }

    TPage Page;
    e3::Te3_ClientForm* Host = nullptr;
    int Opened = 0;
};

}  // namespace e3test
