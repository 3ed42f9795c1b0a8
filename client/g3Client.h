// The client application object of the GUI engine: open forms and frames by name, free
// components, image and translation caches, client variables, and the client commands
// (write-only published properties whose names begin with "_").
#pragma once

#include <QImage>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "g3Serv.h"
#include "vclDialogs.h"
#include "vclForms.h"
#include "vclImages.h"

namespace e3 {

class Te3_ClientForm;
class Te3_ClientFrame;
class IGUICOMClient;
class TFormMessage;
class TFormProgressInfo;

using TComponent = vcl::TComponent;

// A name-ordered list of (name, object) pairs, looked up without regard to case, first match.
template <class T>
struct TNamedList {
    std::vector<std::pair<std::string, T*>> Items;
    int IndexOf(const std::string& name) const {
        for (size_t i = 0; i < Items.size(); ++i)
            if (vcl::SameText(Items[i].first, name)) return static_cast<int>(i);
        return -1;
    }
    T* Find(const std::string& name) const {
        int i = IndexOf(name);
        return i < 0 ? nullptr : Items[static_cast<size_t>(i)].second;
    }
    void Add(const std::string& name, T* obj) { Items.emplace_back(name, obj); }
    void RemoveObject(const void* obj) {
        std::erase_if(Items,
                      [obj](const auto& p) { return static_cast<const void*>(p.second) == obj; });
    }
    bool RemoveName(const std::string& name) {
        int i = IndexOf(name);
        if (i < 0) return false;
        Items.erase(Items.begin() + i);
        return true;
    }
};

// "name=value" lines looked up without regard to case (first match).
struct TNameValueList {
    std::vector<std::pair<std::string, std::string>> Items;
    int IndexOfName(const std::string& name) const;
    bool Has(const std::string& name) const { return IndexOfName(name) >= 0; }
    std::string Value(const std::string& name) const;
    void Add(const std::string& name, const std::string& value) { Items.emplace_back(name, value); }
    // Replaces the first entry of that name, or adds one.
    void Put(const std::string& name, const std::string& value);
    void Delete(int index) { Items.erase(Items.begin() + index); }
    void Clear() { Items.clear(); }
    int Count() const { return static_cast<int>(Items.size()); }
};

class TClient : public vcl::TComponent {
    VCL_CLASS(TClient)
public:
    explicit TClient(const std::string& engineName, g3::TServerUser* session = nullptr);
    ~TClient() override;

    g3::TServerUser* Session() const { return FSession; }
    void SetSession(g3::TServerUser* s) { FSession = s; }

    // Current form and frame: cleared when that component is destroyed.
    Te3_ClientForm* CurrentForm() const { return FCurrentForm; }
    void SetCurrentForm(Te3_ClientForm* f);
    Te3_ClientFrame* CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(Te3_ClientFrame* f);
    void Notification(TComponent* c, vcl::TOperation op) override;

    Te3_ClientForm* OpenForm(const std::string& name, const std::string& alias);
    // The checked open dialog's loop: runs it until every chosen file passes or it is cancelled.
    bool VerifyDialogFiles(vcl::TOpenDialog& dialog);
    // Builds a frame from a text form and files it in the frames list under the alias. A text
    // form whose root is a form is filed there too: it is placed into a window by its Parent
    // like a frame (the export list inside the export page).
    vcl::TWinControl* OpenFrame(const std::string& name, const std::string& alias);
    void CreateClientComponent(const std::string& className, const std::string& parentName,
                               const std::string& name);
    vcl::TBitmap* GetImage(const std::string& name);
    // Fetches the named images from the session now and reads them on a worker, so that
    // GetImage finds them read when it is asked (later in the same reply, after work that
    // takes a while, such as a window built from its text form). Each name is asked of the
    // session once, as GetImage would ask it; names cached or already on their way are passed
    // over.
    void PrefetchImages(const std::vector<std::string>& names);
    std::string LangText(const std::string& key, const std::string& defaultText);

    TNamedList<Te3_ClientForm>& Forms() { return FForms; }
    // Frames, and forms opened as frames.
    TNamedList<vcl::TWinControl>& Frames() { return FFrames; }
    TNamedList<TComponent>& FreeComponents() { return FFreeComponents; }
    TNameValueList& PlainEventMap() { return FPlainEventMap; }
    TNameValueList& PlainParamLists() { return FPlainParamLists; }
    g3::TVariableList& Variables() { return FVariables; }
    // The name cache of component look-ups inside frames: upper-cased name -> frame name.
    std::vector<std::pair<std::string, std::string>>& NameCache() { return FNameCache; }

    const std::string& EngineName() const { return FEngineName; }
    const std::string& WorkDir() const { return FWorkDir; }
    std::string TempDirForServer;
    std::string FontSubstitution;
    // The client's user: user name and domain from the environment variables "username" and
    // "userdomain" (named without regard to case); the other texts stay empty. Published
    // read-only as "ClientUserInfo", a record that no property path can read.
    g3::TClientUserInfo ClientUserInfo() const;
    int LangCharSet = 1;
    const std::string& Language() const { return FLanguage; }
    void SetLanguage(const std::string& code);

    // The outside GUI host (absent here) and its advise cookie.
    IGUICOMClient* Host() const { return FHost.get(); }
    void SetHost(std::unique_ptr<IGUICOMClient> h);
    int AdviseCookie = -1;
    int HostInteger = 0;
    void SendHostMessage(const std::string& a0, const std::string& a1, int a2,
                         const std::string& a3, const std::string& a4, const std::string& a5);

    // Runs one client command ("_Callback" ...) with its value.
    void RunCommand(const std::string& command, const std::string& value);
    // Installs the implementation of a command by name (windows of other units: the information
    // and progress windows, for example); it takes precedence over the built-in one.
    using TCommandHandler = std::function<void(TClient& client, const std::string& value)>;
    static void RegisterCommand(const std::string& command, TCommandHandler handler);
    // Raises a callback the way every command does (event-map entry, then the result).
    void PrepareCallback(const std::string& callback) { RaiseCallback(callback); }
    // The information and progress-information windows, created on first use and reused.
    TFormMessage* InfoWindow() const { return FInfoWindow; }
    TFormProgressInfo* ProgressWindow() const { return FProgressWindow; }
    TFormMessage* EnsureInfoWindow();
    TFormProgressInfo* EnsureProgressWindow();
    // The one program "_RunLiveUpdate" may start (its file name; the path the server sends).
    std::string LiveUpdateProgram = "LUClient.exe";
    // Translation cache access for tests and "_ClearLangTextLists".
    void ClearLangTextLists();
    int LangTextCount() const { return static_cast<int>(FLangKeys.size()); }

private:
    // Frees a window the loader built that no list keeps.
    void FreeUnkept(TComponent* c);
    void RaiseCallback(const std::string& callback);
    void CmdShowMessage(const std::string& value, bool withCheck);
    void CmdEventFunction(const std::string& value);
    void CmdGetValues(const std::string& value);

    g3::TServerUser* FSession;
    std::string FEngineName;
    std::string FWorkDir;
    std::string FLanguage;
    Te3_ClientForm* FCurrentForm = nullptr;
    Te3_ClientFrame* FCurrentFrame = nullptr;
    TNamedList<Te3_ClientForm> FForms;
    TNamedList<vcl::TWinControl> FFrames;
    TNamedList<TComponent> FFreeComponents;
    TNameValueList FPlainEventMap;
    TNameValueList FPlainParamLists;
    g3::TVariableList FVariables;
    std::vector<std::pair<std::string, std::unique_ptr<vcl::TBitmap>>> FImages;
    // Images read on a worker (PrefetchImages), taken into FImages by GetImage.
    std::vector<std::pair<std::string, std::future<QImage>>> FPendingImages;
    std::vector<std::string> FLangKeys;
    std::vector<std::string> FLangValues;
    std::vector<std::pair<std::string, std::string>> FNameCache;
    std::unique_ptr<IGUICOMClient> FHost;
    TFormMessage* FInfoWindow = nullptr;
    TFormProgressInfo* FProgressWindow = nullptr;
};

// Installs the client's window commands (information and progress windows) and points the
// controls' image look-ups and the progress dialog's forwarders at `client`.
void InstallClientWindows(TClient& client);
// Removes what InstallClientWindows pointed at `client`.
void UninstallClientWindows(TClient& client);

// A data list created by "_Create" keeps the name it was created under as its list name
// (its events are named "<name>.On<Event>"). The data-list class installs how it stores the
// name; CreateClientComponent calls it for every created component of that class.
using TDataListNameStore = std::function<void(vcl::TComponent& list, const std::string& name)>;
void SetDataListNameStore(TDataListNameStore store);
void StoreDataListName(vcl::TComponent& list, const std::string& name);

// The process-wide client object (null outside the start-up block's lifetime).
TClient* Client();
void SetClient(TClient* c);

// The temporary "GUIEngine" folder of the current user ("<tmp>/GUIEngine-<uid>").
std::string ClientWorkDir();
// Empties a folder without following symbolic links; the folder itself stays.
bool EmptyFolderNoFollow(const std::string& dir);

}  // namespace e3
