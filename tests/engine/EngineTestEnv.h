// A fresh installation per test: a temporary application home with bin/ and config/, the
// executable's path pointed into it, the process-wide log in its bin/ folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "FakeClient.h"
#include "TestSupport.h"
#include "g3Serv.h"
#include "g3Translator.h"
#include "u3Logger.h"
#include "u3Utils.h"

namespace g3test {

// Each test gets its own temporary home: SetUp builds it and points the process-wide executable
// name and log into it, and TearDown takes it all down again.
class EngineTest : public ::testing::Test {
protected:
    // Both the translator and the word cache are process-wide, so they are reset here. Otherwise a
    // translator or cached words left by an earlier test would reach this one.
    void SetUp() override {
        Root = testsupport::MakeTempDir("g3engine");
        ASSERT_FALSE(Root.empty());
        mkdir((Root + "/bin").c_str(), 0700);
        mkdir((Root + "/config").c_str(), 0700);
        u3::SetExeFileName(Root + "/bin/e3admin");
        u3::AppLogger().SetFileName(Root + "/bin/e3admin_ext.log");
        u3::AppLogger().SetLevel(2);
        g3::SetTranslator(nullptr);
        g3::ClearWordCache();
    }

    // The order matters. Clients hold references to their sessions, so they go first. The global
    // application pointer is cleared before App is destroyed so it never dangles. The home folder
    // is removed last, with everything in it.
    void TearDown() override {
        Clients.clear();
        Sessions.clear();
        g3::SetServerApplication(nullptr);
        App.reset();
        g3::SetTranslator(nullptr);
        u3::DeleteDirectory(Root, true);
    }

    // The start-up configuration file (ini text).
    void WriteConfig(const std::string& text) {
        testsupport::WriteAll(Root + "/config/e3admin.conf", text);
    }

    void StartApp() {
        App = std::make_unique<g3::TServerApplication>();
        g3::SetServerApplication(App.get());
    }

    // Each session is kept behind a unique_ptr so its address stays fixed as the vector grows,
    // because TFakeClient keeps a reference to it.
    g3::TServerUser& NewSession() {
        Sessions.push_back(std::make_unique<g3::TServerUser>());
        return *Sessions.back();
    }

    // An application, one initialised session and its fake client.
    TFakeClient& Ready() {
        // Starts the application only when no test has started it yet. Init then sends the
        // client's start-up event through the new session.
        if (!App) StartApp();
        g3::TServerUser& s = NewSession();
        Clients.push_back(std::make_unique<TFakeClient>(s));
        Clients.back()->Init();
        return *Clients.back();
    }
    // Answers the most recent session; calling it before any session exists is undefined.
    g3::TServerUser& Session() { return *Sessions.back(); }

    std::string ProcessLog() const { return testsupport::ReadAll(Root + "/bin/e3admin_ext.log"); }
    std::string SessionLog(g3::TServerUser& s) const {
        return testsupport::ReadAll(s.Logger().FileName());
    }

    std::string Root;
    std::unique_ptr<g3::TServerApplication> App;
    std::vector<std::unique_ptr<g3::TServerUser>> Sessions;
    std::vector<std::unique_ptr<TFakeClient>> Clients;
};

// A translator for tests: answers "<key>@<target>" and records the keys asked for.
class TRecordingTranslator : public g3::ITranslator {
public:
    // The source language is ignored. For example, key "Title" with target 2 answers "[Title@2]",
    // and the key and default text are recorded in call order.
    std::string TranslateText(const std::string& key, const std::string& defaultText, int source,
                              int target) override {
        Keys.push_back(key);
        Defaults.push_back(defaultText);
        return "[" + key + "@" + std::to_string(target) + "]";
    }
    // Prefixes "T:" so tests can tell translated form text from raw text, and records the cache
    // name the engine passes.
    std::string TranslateTextForm(g3::TServerUser&, const std::string& formText,
                                  const std::string& cacheName) override {
        Forms.push_back(cacheName);
        return "T:" + formText;
    }
    std::vector<std::string> Keys;
    std::vector<std::string> Defaults;
    std::vector<std::string> Forms;
};

}  // namespace g3test
