// Names the server uses to address the client half: commands of the client object,
// pseudo-properties of windows and controls, built-in events and returned values.
#pragma once

namespace g3::client {

// Field separator of a command value, and the line break inside a value.
inline constexpr const char* kFieldSep = "<|>";
inline constexpr const char* kNil = "nil";

// Client commands ("Client._<Command>").
inline constexpr const char* Create = "Client._Create";
inline constexpr const char* CreateFormModal = "Client._CreateFormModal";
inline constexpr const char* CreateFrame = "Client._CreateFrame";
inline constexpr const char* Callback = "Client._Callback";
inline constexpr const char* ShowMessage = "Client._ShowMessage";
inline constexpr const char* ReceiveFile = "Client._ReceiveFile";
inline constexpr const char* ForceDirectories = "Client._ForceDirectories";
inline constexpr const char* Title = "Client._Title";
inline constexpr const char* StartURL = "Client._StartURL";
inline constexpr const char* ClearLangTextLists = "Client._ClearLangTextLists";
inline constexpr const char* SetVariable = "Client._SetVariable";

// Built-in client events.
inline constexpr const char* OnClientInit = "Client.OnClientInit";
inline constexpr const char* OnClientDone = "Client.OnClientDone";
inline constexpr const char* OnMessage = "Client.OnMessage";
inline constexpr const char* OnDictionaryWord = "Client.OnDictionaryWord";
inline constexpr const char* OnHelp = "Client.OnHelp";
inline constexpr const char* OnPMSCommand = "Client.OnPMSCommand";
inline constexpr const char* OnClientIdle = "Client.OnClientIdle";

// Pseudo-properties of windows and components ("<name>.<prop>").
inline constexpr const char* PropShow = "_Show";
inline constexpr const char* PropShowModal = "_ShowModal";
inline constexpr const char* PropClose = "_Close";
inline constexpr const char* PropFree = "_Free";
inline constexpr const char* PropKeyFilter = "_KeyFilter";
inline constexpr const char* PropOverrideMenuEdit = "_OverrideMenuEdit";
inline constexpr const char* PropModalResult = "ModalResult";
inline constexpr const char* PropActiveControl = "ActiveControl";
inline constexpr const char* PropParent = "Parent";
inline constexpr const char* PropAlign = "Align";
inline constexpr const char* PropRefreshData = "_RefreshData";
inline constexpr const char* PropTempData = "TempData";
inline constexpr const char* PropEmptyGrid = "EmptyGrid";
inline constexpr const char* PropEmptyStr = "EmptyStr";

// Inputs the client sends.
inline constexpr const char* InSender = "Sender";
inline constexpr const char* InModalResult = "ModalResult";
inline constexpr const char* InIPAddress = "IPAddress";
inline constexpr const char* InWinUserName = "WinUserName";
inline constexpr const char* InWinDomainName = "WinDomainName";
inline constexpr const char* InClientVersion = "ClientVersion";
inline constexpr const char* InLocalDir = "LocalDir";
inline constexpr const char* InLanguage = "Language";
inline constexpr const char* InUnilang = "Unilang";
inline constexpr const char* InUnitext = "Unitext";

// Returned values (targets without '.').
inline constexpr const char* OutLangText = "LangText";
inline constexpr const char* OutSort = "Sort";
inline constexpr const char* OutKey = "Key";

// The progress dialog.
inline constexpr const char* GaugeClass = "TFormGauge";
inline constexpr const char* GaugeName = "FormGauge";
inline constexpr const char* GaugeOnMinValue = "FormGauge.OnMinValue";
inline constexpr const char* GaugeOnProgress = "FormGauge.OnProgress";
inline constexpr const char* GaugeOnMaxValue = "FormGauge.OnMaxValue";
inline constexpr const char* GaugeProgress = "FormGauge.Progress";
inline constexpr const char* GaugeMaxValue = "FormGauge.MaxValue";
inline constexpr const char* GaugeExecute = "FormGauge._Execute";

// Data-list grid client.
inline constexpr const char* DataListClientClass = "TDGDataListClient";
inline constexpr const char* GridEventPrefix = "DLS_";

// Handler of the file transfer registered on every session.
inline constexpr const char* OnSendFilesHandler = "ServerUser_OnSendFiles";

}  // namespace g3::client
