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
// The handler name under which the client sends its information pairs besides
// OnClientInit (written without "Client.").
inline constexpr const char* PMSCommandHandler = "OnPMSCommand";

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

// Pseudo-properties and properties of controls.
inline constexpr const char* PropSelectAll = "_SelectAll";        // edit field
inline constexpr const char* PropSetFocus = "_SetFocus";          // edit field, tree
inline constexpr const char* PropDateString = "DateString";       // date edit, "dd.mm.yyyy"
inline constexpr const char* PropItemsString = "ItemsString";     // combo box, check list
inline constexpr const char* PropText = "_Text";                  // combo box: select an item
inline constexpr const char* PropCheckedItems = "CheckedItems";   // check list
inline constexpr const char* PropAddButton = "_AddButton";        // navigation bar
inline constexpr const char* PropClickLookBar = "_ClickLookBar";  // navigation bar
inline constexpr const char* PropButtonClickN = "_ButtonClickN";  // navigation bar
inline constexpr const char* PropShowImages = "_ShowImages";      // tree
inline constexpr const char* PropAddChild = "_AddChild";          // tree
inline constexpr const char* PropSelectNode = "_SelectNode";      // tree
inline constexpr const char* PropSortFolders = "_SortFolders";    // tree
inline constexpr const char* PropExecute = "_Execute";            // directory dialog, progress
inline constexpr const char* PropResize = "_Resize";              // progress dialog
inline constexpr const char* PropDataList = "DataList";           // data-list grid control
inline constexpr const char* PropRowCount = "_RowCount";
inline constexpr const char* PropReDrawSize = "_ReDrawSize";
inline constexpr const char* PropRow = "_Row";
inline constexpr const char* PropSortColType = "_SortColType";
inline constexpr const char* PropRowSelectList = "RowSelectList";
inline constexpr const char* PropMouseCol = "MouseCol";
inline constexpr const char* PropGlyph = "Glyph";
inline constexpr const char* PropPicture = "Picture";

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
inline constexpr const char* InShortCut = "ShortCut";  // key events: key name with modifiers
inline constexpr const char* InKey = "Key";            // key events: virtual key code
inline constexpr const char* InShift = "Shift";        // key events: modifier state
inline constexpr const char* InButton = "Button";      // navigation bar
inline constexpr const char* InExpButton = "ExpButton";
inline constexpr const char* InID = "ID";                // tree: node id
inline constexpr const char* InText = "Text";            // tree: edited text
inline constexpr const char* InDirectory = "Directory";  // directory dialog
inline constexpr const char* InCancel = "Cancel";        // progress dialog
// Inputs of the data-list grid client.
inline constexpr const char* InTable = "Table";
inline constexpr const char* InBeginRow = "BeginRow";
inline constexpr const char* InCount = "Count";
inline constexpr const char* InCol = "Col";
inline constexpr const char* InRow = "Row";
inline constexpr const char* InSortType = "SortType";
inline constexpr const char* InColumnsWidth = "ColumnsWidth";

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
inline constexpr const char* GaugeShow = "FormGauge._Show";
inline constexpr const char* GaugeResize = "FormGauge._Resize";
inline constexpr const char* GaugeFree = "FormGauge._Free";
inline constexpr const char* GaugeCaption = "FormGauge.Caption";
inline constexpr const char* GaugeVisible = "FormGauge.Visible";
inline constexpr const char* GaugeGroupCaption = "FormGauge.gbxProgress.Caption";
inline constexpr const char* GaugeOKVisible = "FormGauge.pnlOK.Visible";
inline constexpr const char* GaugeTopVisible = "FormGauge.pnlTop.Visible";
inline constexpr const char* GaugeMainVisible = "FormGauge.pnlMain.Visible";

// The directory dialog component.
inline constexpr const char* BrowseDirectoryClass = "Te3_BrowseDirectory";

// Data-list grid client.
inline constexpr const char* DataListClientClass = "TDGDataListClient";
inline constexpr const char* GridEventPrefix = "DLS_";

// Handler of the file transfer registered on every session.
inline constexpr const char* OnSendFilesHandler = "ServerUser_OnSendFiles";

}  // namespace g3::client
