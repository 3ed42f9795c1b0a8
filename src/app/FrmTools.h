// The main window's logic: the navigation bar with its nine pages, the page menus, the keys
// Ctrl+Left, Ctrl+Right, F5 and Space, the help button and the about window. The pages made and
// the page shown are kept per session (TUser::Tools).
#pragma once

#include <string>

#include "g3Serv.h"

namespace tool {

class TUser;

// One page of the main window.
struct TToolsPage {
    const char* Caption;
    const char* Layout;
    const char* Frame;
    const char* Menu;  // empty: the page has no menu
    const char* InitHandler;
    const char* RefreshHandler;  // empty: nothing is refreshed when the page shows
};
inline constexpr int kToolsPageCount = 9;
inline constexpr int kLiveUpdatePage = 7;
const TToolsPage& ToolsPage(int index);

// The layout that stands in for a page whose logic is not part of this build.
inline constexpr const char* kEmptyPageLayout = "FrmEmptyPage";

// What the main window keeps per session: the pages made so far and the page shown.
struct TToolsSession {
    // The page's frame was made (at its first showing); its layout is read then.
    bool Created[kToolsPageCount] = {};
    // The page was made with its own frame (its logic exists and its layout could be
    // delivered); false before the page was first shown.
    bool Built[kToolsPageCount] = {};
    int PageIndex = 0;
    std::string PageName = "FormSettings";

    bool PageCreated(int index) const;
    bool PageBuilt(int index) const;
};

class TFormTools : public g3::TServerForm {
public:
    TFormTools();

    void FormTools_OnShow(TUser& session);
    void FormTools_OnCreate(TUser& session);
    void FormTools_ClickLookBar(TUser& session);
    void FormTools_nvbMain_OnClickLookBar(TUser& session);
    void FormTools_OnKeyUp(TUser& session);
    void FormTools_mniAbout_OnClick(TUser& session);
    void FormTools_mniClose_OnClick(TUser& session);
    void ShowHelp(TUser& session);
    void HidePages(TUser& session);

    // True when the server form of the page is registered with the application.
    static bool PageExists(int index);

private:
    void Callback(TUser& session, const std::string& handler);
    void RegisterCallback(const std::string& name, const std::string& handler);
    // Makes the page's frame (its own or the empty one) and runs its init handler, once.
    void CreatePage(TUser& session, int index);
};

}  // namespace tool
