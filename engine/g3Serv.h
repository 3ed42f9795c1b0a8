// The server half of the GUI engine: the session (`TServerUser`) that receives event messages,
// dispatches them to handlers registered by name and answers with the queued outputs; the
// application object (`TServerApplication`) with its table of server forms; the server form base
// (`TServerForm`); the input/output variant lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "g3Exception.h"
#include "g3Stream.h"
#include "g3Variant.h"

namespace u3 {
class TApplicationLogger;
}

namespace g3 {

class TServerUser;
class TServerForm;
class TServerApplication;
class TDGDataListServer;

// ---------------------------------------------------------------------------------------------
// Variant lists

// Ordered name -> value list; names compare without regard to case; the same name may occur more
// than once, look-up takes the first.
class TVarList {
public:
    void AddVar(const std::string& name, const TVariant& value);
    // The first value of that name; Unassigned when there is none.
    TVariant GetVar(const std::string& name) const;
    // Replaces the first value of that name; nothing when there is none.
    void SetVar(const std::string& name, const TVariant& value);
    // Index of the first entry of that name, -1 when none.
    int IndexOf(const std::string& name) const;
    void Clear() { fItems.clear(); }
    int Count() const { return static_cast<int>(fItems.size()); }
    const std::string& Name(int index) const { return fItems.at(index).first; }
    const TVariant& Value(int index) const { return fItems.at(index).second; }

private:
    std::vector<std::pair<std::string, TVariant>> fItems;
};

// Client variables whose values a reply names with "@<name>".
class TVariableList {
public:
    // Adds the variable or replaces both texts of its first entry.
    void SetVariable(const std::string& name, const std::string& first, const std::string& value);
    // The value of the first entry of that name; empty when none.
    std::string GetVariable(const std::string& name) const;
    bool Exists(const std::string& name) const;
    void Clear() { fItems.clear(); }
    int Count() const { return static_cast<int>(fItems.size()); }

private:
    struct TVariableObject {
        std::string Name;
        std::string First;
        std::string Value;
    };
    std::vector<TVariableObject> fItems;
};

// ---------------------------------------------------------------------------------------------
// Handlers

// A registered event handler. The engine passes the session it runs in.
using TEventProc = std::function<void(TServerUser& session)>;

// Handler table keyed by name without regard to case.
class THandlerTable {
public:
    // Replaces an existing handler of that name when `replace`, else keeps the first one.
    void Add(const std::string& name, TEventProc proc, bool replace);
    bool Remove(const std::string& name);
    // Null when none.
    const TEventProc* Find(const std::string& name) const;
    int Count() const { return static_cast<int>(fItems.size()); }

private:
    std::vector<std::pair<std::string, TEventProc>> fItems;  // sorted by upper-cased name
};

// ---------------------------------------------------------------------------------------------
// Server form: the logic of one window, a table of handlers by name.

class TServerForm {
public:
    TServerForm() = default;
    virtual ~TServerForm() = default;
    TServerForm(const TServerForm&) = delete;
    TServerForm& operator=(const TServerForm&) = delete;

    // A second registration under a name already present is dropped: the first handler stays.
    void RegisterEvent(const std::string& name, TEventProc proc);
    // Member-function form: `RegisterEvent("FormX_btn_OnClick", &TFormX::OnClick, this)`.
    template <class TForm, class TSession>
    void RegisterEvent(const std::string& name, void (TForm::*method)(TSession&), TForm* object) {
        RegisterEvent(name, [method, object](TServerUser& s) {
            (object->*method)(static_cast<TSession&>(s));
        });
    }
    const TEventProc* FindEvent(const std::string& name) const { return fEvents.Find(name); }
    const THandlerTable& Events() const { return fEvents; }

private:
    THandlerTable fEvents;
};

// ---------------------------------------------------------------------------------------------
// Server application: one per process.

class TServerApplication {
public:
    // Reads [General] DebugMode of the start-up configuration, creates the log folder and the
    // temporary folder and sweeps session folders that no live session owns.
    TServerApplication();
    virtual ~TServerApplication();
    TServerApplication(const TServerApplication&) = delete;
    TServerApplication& operator=(const TServerApplication&) = delete;

    // Creates the form and appends it under the name (several forms may share a name; dispatch
    // searches them in the order they were added).
    template <class TForm, class... TArgs>
    TForm* AddForm(const std::string& name, TArgs&&... args) {
        auto form = std::make_unique<TForm>(std::forward<TArgs>(args)...);
        TForm* result = form.get();
        AddForm(name, std::move(form));
        return result;
    }
    TServerForm* AddForm(const std::string& name, std::unique_ptr<TServerForm> form);
    int FormCount() const { return static_cast<int>(fForms.size()); }
    TServerForm* Form(int index) const { return fForms.at(index).second.get(); }
    const std::string& FormName(int index) const { return fForms.at(index).first; }
    // The first form of that name (without regard to case); null when none.
    TServerForm* FindForm(const std::string& name) const;

    int GetLogLevel() const { return fLogLevel; }
    void SetLogLevel(int level) { fLogLevel = level; }

    // The session of this application.
    virtual std::unique_ptr<TServerUser> CreateUser();

    // Language set-up through the installed translator.
    void InitLanguages();
    void SetLanguageFile(const std::string& fileName);
    void DoneLanguages();

    // A text form / XML form translated for the session (through the installed translator).
    std::string TranslateTextForm(TServerUser& session, const std::string& formText,
                                  const std::string& cacheName);
    std::string TranslateXMLForm(TServerUser& session, const std::string& xmlText,
                                 const std::string& cacheName);

    // Deletes every session folder ("000…") directly in the temporary folder whose owning
    // session is gone; folders of live sessions (of any process) stay.
    static void RemoveTempDirs();

private:
    int fLogLevel = 1;
    std::vector<std::pair<std::string, std::unique_ptr<TServerForm>>> fForms;
};

// The process-wide application reference; null while there is none. The engine entries of a
// session do nothing without it.
TServerApplication* ServerApplication();
void SetServerApplication(TServerApplication* application);

// ---------------------------------------------------------------------------------------------
// Session

class TServerUser {
public:
    TServerUser();
    virtual ~TServerUser();
    TServerUser(const TServerUser&) = delete;
    TServerUser& operator=(const TServerUser&) = delete;

    // ---- Entry points of the client half --------------------------------------------------
    // One event call: the message text in, the reply text out. Runs under the session lock.
    std::string IExecuteEvent(int number, const std::string& senderName,
                              const std::string& senderClass, const std::string& eventName,
                              const std::string& messageText);
    // A resource or file: kind "Form" (translated text form), "Image" (Base64 PNG) and the
    // other kinds of the engine; "snil" when there is nothing to deliver.
    std::string IGetFile(const std::string& name, const std::string& kind,
                         const std::string& path = std::string());
    // The in-process entry used at start-up and shut-down: no lock, no logging of the call.
    // Null when the message could not be parsed or the reply not be built.
    std::unique_ptr<TMemoryTextStream> ExecuteEvent(const std::string& eventName,
                                                    TMemoryTextStream* message);
    // Command entry of the engine ("InitStr" sets the start parameters).
    virtual void CommandGUIEngine(const std::string& command, const std::string& parameters);

    // ---- Dispatch --------------------------------------------------------------------------
    // Dispatches one event name against the current inputs (handlers may chain with it).
    virtual void ExecuteProcedure(const std::string& eventName);
    // Fills the inputs from an event message.
    void ParsingStream(TMemoryTextStream& stream);
    // Session-level handler; a registration under an existing name replaces it.
    void RegisterProcedure(const std::string& name, TEventProc proc);
    template <class TObject, class TSession>
    void RegisterProcedure(const std::string& name, void (TObject::*method)(TSession&),
                           TObject* object) {
        RegisterProcedure(name, [method, object](TServerUser& s) {
            (object->*method)(static_cast<TSession&>(s));
        });
    }
    void UnregisterProcedure(const std::string& name);

    // ---- Inputs and outputs ----------------------------------------------------------------
    TVariant GetInput(const std::string& name);
    std::string GetInputString(const std::string& name);
    std::int32_t GetInputInteger(const std::string& name);
    std::int64_t GetInputInt64(const std::string& name);
    bool GetInputBoolean(const std::string& name);
    void SetInput(const std::string& name, const TVariant& value);
    void SetOutput(const std::string& target, const TVariant& value);
    // The reply built from the queued outputs.
    std::unique_ptr<TMemoryTextStream> StoreOutputList();
    TVarList& Inputs() { return fInputs; }
    TVarList& Outputs() { return fOutputs; }

    // ---- Data-list grids -------------------------------------------------------------------
    // Registers the list under its name (ignoring case); a later registration of a name
    // replaces the earlier one. A registration lasts no longer than the list and the session:
    // a list that is freed leaves the registry by itself, a session that ends lets its lists
    // go, and a list registered with another session leaves this one's registry.
    void AddDGDataListServer(const std::string& name, TDGDataListServer* dataList);
    void RemoveDGDataListServer(const std::string& name);
    TDGDataListServer* FindDataList(const std::string& name) const;

    // ---- Messages and words ----------------------------------------------------------------
    void ShowMessage(const std::string& key, std::string title, std::string text,
                     std::string checkText, std::string buttons, const std::string& callbackEvent,
                     int flags);
    void TranslateMessage(const std::string& key, std::string& title, int flags,
                          std::string& buttons, std::string& checkText, std::string& text);
    std::string DictionaryWord(const std::string& key, const std::string& defaultText);
    std::string TranslateText(const std::string& text, int sourceLanguage, int targetLanguage);
    std::string TranslateWord(const std::string& text);
    void SetLanguage(int index);
    virtual std::string GetDescription();

    // ---- Files -----------------------------------------------------------------------------
    virtual bool IsPathAllowed(const std::string& path);
    virtual std::string GetFormFileName(const std::string& name);
    virtual std::string GetImageFileName(const std::string& name);
    // Makes the client copy the server files one by one into the client folder `prefix`, then
    // runs `finalEvent` with "ModalResult".
    void SendFiles(const std::string& prefix, const std::vector<std::string>& files,
                   const std::string& finalEvent, bool keepGoing);
    virtual bool RemoveTempDir();

    // ---- Built-in client events ------------------------------------------------------------
    virtual void OnClientInit();
    virtual void OnPMSCommand();
    virtual void OnClientDone();
    virtual void OnMessage(const std::string& engineName, const std::string& uid,
                           std::int32_t localId, const std::string& messageId,
                           const std::string& messageText, int messageType);
    virtual void OnDictionaryWord();
    virtual void OnHelp();
    virtual void OnClientIdle();

    // ---- Session state ---------------------------------------------------------------------
    virtual void ReadLocalID();
    // Session log: "UID: <uid> <text>" (+ CR LF + detail).
    void Log(int level, const std::string& text, const std::string& detail = std::string());
    void Lock() { fSessionLock.lock(); }
    void Unlock() { fSessionLock.unlock(); }

    const std::string& UID() const { return fUID; }
    const std::string& TempDir() const { return fTempDir; }
    const std::string& CurrentEvent() const { return fCurrentEvent; }
    int Language() const { return fLanguage; }
    int SourceLanguage() const { return fSourceLanguage; }
    void SetSourceLanguage(int index) { fSourceLanguage = index; }
    bool Initialised() const { return fInitialised; }
    bool Done() const { return fDone; }
    std::int32_t LocalID() const { return fLocalID; }
    double CreatedAt() const { return fCreatedAt; }
    TClientUserInfo& ClientInfo() { return fClientInfo; }
    u3::TApplicationLogger& Logger() { return *fLogger; }

    // Start parameters: lines "name=value".
    std::vector<std::string>& StartParams() { return fStartParams; }
    // Replaces the start parameters by the lines of the text ("||" read as a line break).
    void SetStartParamsText(const std::string& text);
    // Value of the first start parameter of that name (without regard to case); empty when none.
    std::string StartParam(const std::string& name) const;
    void SetStartParam(const std::string& name, const std::string& value);

protected:
    bool fInitialised = false;
    bool fDone = false;
    int fLanguage = 2;

private:
    friend class TDGDataListServer;
    // Takes every registration of the list away; the list no longer names this session.
    void ForgetDataList(TDGDataListServer& dataList);
    // The list no longer names this session once no registration of it is left.
    void ReleaseDataList(TDGDataListServer& dataList);

    void InternalOnMessage();
    void HandleGridEvent(const std::string& eventName);
    void OnSendFiles(TServerUser& session);
    bool IsLocalInstallationRefused();
    std::string GetFileLocked(const std::string& name, const std::string& kind,
                              const std::string& path, bool& quiet);
    std::string ReadPart(const std::string& name, const std::string& kind, const std::string& path,
                         bool begin, bool& quiet);
    // Whether the file that a request opened (its real path, links resolved) may go out: the
    // session's folder, an update folder below the application home for a path naming
    // "Update", or for a layout the configuration folder; never the configuration file itself.
    bool IsFileDeliverable(const std::string& kind, const std::string& requested,
                           const std::string& realPath);
    bool IsLayoutDeliverable(const std::string& kind, const std::string& realPath);
    void RefusePath(const std::string& name, const std::string& kind, const std::string& path);

    double fCreatedAt = 0;
    // transfer state of SendFiles
    bool fTransferKeepGoing = false;
    bool fTransferResult = false;
    std::int32_t fTransferNext = 0;
    std::string fTransferPrefix;
    std::string fTransferFinalEvent;
    std::vector<std::string> fTransferFiles;

    std::string fCurrentEvent;
    TClientUserInfo fClientInfo;
    struct TPartFile;
    std::vector<std::unique_ptr<TPartFile>> fPartFiles;
    std::unique_ptr<u3::TApplicationLogger> fLogger;
    std::recursive_mutex fSessionLock;
    int fWordCacheSlot = -1;
    std::string fTempDir;
    int fTempDirLockFd = -1;
    std::int32_t fLocalID = 0;
    THandlerTable fHandlers;
    TVarList fInputs;
    TVarList fOutputs;
    std::vector<std::pair<std::string, TDGDataListServer*>> fDataLists;
    std::string fUID;
    std::vector<std::string> fStartParams;
    int fSourceLanguage = 0;
};

// Guards the session lock for a scope.
class TSessionLockGuard {
public:
    explicit TSessionLockGuard(TServerUser& session) : fSession(session) { fSession.Lock(); }
    ~TSessionLockGuard() { fSession.Unlock(); }
    TSessionLockGuard(const TSessionLockGuard&) = delete;
    TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

private:
    TServerUser& fSession;
};

// ---------------------------------------------------------------------------------------------
// Secrets in logs

// True for a parameter or property name that holds a secret (u3::IsSecretName).
bool IsSecretName(const std::string& name);
// An event message or reply text with the value of every secret entry replaced by "*****".
std::string MaskMessageText(const std::string& text);
// "name=value" lines (CR LF separated) with secret values masked.
std::string MaskNameValueLines(const std::string& text);
// Start parameters as the command entry receives them ("name=value" pieces joined by "||"), with
// secret values masked and the separators kept.
std::string MaskStartParamsText(const std::string& text);

// The address of this machine (its host name resolved); "127.0.0.1" when it cannot be had.
std::string GetLocalAddress();

// Empties the process-wide cache of translated dictionary words.
void ClearWordCache();

// `path` resolved (symbolic links, "." and "..") as far as it exists; the rest appended.
std::string ResolvePath(const std::string& path);
// True when the resolved `path` lies inside the resolved folder `dir`.
bool IsPathInside(const std::string& path, const std::string& dir);

// The client's pending window messages; the client installs it so that its windows repaint
// between the steps of an event chain. No-op by default.
void SetPendingMessagesHandler(std::function<void()> handler);
void ProcessPendingMessages();

}  // namespace g3
