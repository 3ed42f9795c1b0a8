// The event list: every event kind is published with a typed forwarder; data-list events,
// read-back conversions and local events.
#include "ClientTestEnv.h"
#include "e3Events.h"
#include "g3ClientSender.h"

using namespace e3;

namespace {

// Every event name expected on the event list, in the order the list publishes them: 36 rows of
// two, 72 names.
const char* const kAllEvents[] = {
    "OnCreate",         "OnShow",
    "OnClick",          "OnClickCheck",
    "OnDblClick",       "OnClickLookBar",
    "OnChange",         "OnProgress",
    "OnContextPopup",   "OnDragDrop",
    "OnDragOver",       "OnEndDrag",
    "OnEndDock",        "OnDockDrop",
    "OnDockOver",       "OnUnDock",
    "OnMouseDown",      "OnMouseMove",
    "OnMouseUp",        "OnStartDrag",
    "OnEnter",          "OnExit",
    "OnKeyDown",        "OnKeyPress",
    "OnKeyUp",          "OnDropDown",
    "OnCanResize",      "OnConstrainedResize",
    "OnResize",         "OnPosChanged",
    "OnColumnMoved",    "OnRowMoved",
    "OnPageChanged",    "OnActivate",
    "OnClose",          "OnCloseQuery",
    "OnDeactivate",     "OnDestroy",
    "OnHide",           "OnPaint",
    "OnChanging",       "OnInitGrid",
    "OnSaveParams",     "OnCloseGrid",
    "OnSort",           "OnGetData",
    "OnGetImage",       "OnPopup",
    "OnInvalidRegNo",   "OnSelectCell",
    "OnDLDblClick",     "OnDLClick",
    "OnHelp",           "OnBeginEditorClick",
    "OnEndEditorClick", "OnTimer",
    "OnChangeColSize",  "OnCollapsed",
    "OnExpanded",       "OnCollapsing",
    "OnExpanding",      "OnEditedNode",
    "OnEditingNode",    "OnCancelEdit",
    "OnChangeNode",     "OnChangingNode",
    "OnSectionClick",   "OnCollButtonClick",
    "OnMinValue",       "OnFormProgress",
    "OnMaxValue",       "OnSelect",
};

// A data-list client as the grid issue will build it.
class TFakeDataList : public vcl::TComponent, public IEventMapOwner, public IDataListEvents {
public:
    TFakeDataList() : vcl::TComponent(nullptr) {}
    TNameValueList& EventMap() override { return Map; }
    TNameValueList& ParamLists() override { return Params; }
    std::string DataListName() const override { return "dlBackups"; }
    std::string BoundGridName() const override { return "grdBackups"; }
    std::string ColumnsWidthText() const override { return Widths; }
    bool TitleVisible() const override { return Titles; }
    // Map links "dlBackups.<event>" keys to procedure names; the forwarders look up the data
    // list's own name.
    TNameValueList Map, Params;
    // Sent as ColumnsWidth by OnSaveParams; when empty, nothing is sent.
    std::string Widths = "3,80,120,60";
    bool Titles = true;
};

// Fixture that maps five data-list events to procedures named "DL_" plus the event, for example
// "dlBackups.OnSort" to "DL_OnSort".
class EventListTest : public e3test::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        InitSession();
        for (const char* ev : {"OnInitGrid", "OnSaveParams", "OnSort", "OnDLDblClick", "OnGetData"})
            List.Map.Add(std::string("dlBackups.") + ev, std::string("DL_") + ev);
    }
    // Takes the forwarder's stored callable out as F. std::any_cast throws std::bad_any_cast when
    // F is not the exact stored type, so each call names the event's own signature.
    template <class F>
    F Fn(const char* name) {
        return std::any_cast<F>(Events->Forwarder(name).Fn);
    }
    TFakeDataList List;
};

}  // namespace

// Checks that each name is an event property with a forwarder, then checks that the full list of
// published events matches kAllEvents in order, with nothing added.
TEST_F(EventListTest, PublishesEveryEventKind) {
    int n = 0;
    for (const char* ev : kAllEvents) {
        const vcl::TPropInfo* p = vcl::GetPropInfo(*Events, ev);
        ASSERT_NE(p, nullptr) << ev;
        EXPECT_EQ(p->Kind, vcl::TPropKind::Event);
        EXPECT_TRUE(Events->Forwarder(ev)) << ev;
        ++n;
    }
    EXPECT_EQ(n, 72);
    // Published in that order, and nothing else.
    std::vector<std::string> published;
    for (const vcl::TPropInfo* p : Events->ClassType().AllProps())
        if (p->Kind == vcl::TPropKind::Event) published.push_back(p->Name);
    EXPECT_EQ(published, std::vector<std::string>(std::begin(kAllEvents), std::end(kAllEvents)));
}

// Each procedure records one input, so seen shows both which events were sent and what they
// carried.
TEST_F(EventListTest, DataListEventsCarryTheirPairs) {
    std::vector<std::string> seen;
    Session->RegisterProcedure("DL_OnSaveParams", [&](g3::TServerUser& s) {
        seen.push_back(s.GetInputString("ColumnsWidth"));
    });
    Session->RegisterProcedure(
        "DL_OnInitGrid", [&](g3::TServerUser& s) { seen.push_back(s.GetInputString("Table")); });
    Session->RegisterProcedure(
        "DL_OnDLDblClick", [&](g3::TServerUser& s) { seen.push_back(s.GetInputString("Row")); });
    Session->RegisterProcedure("DL_OnSort", [&](g3::TServerUser& s) {
        seen.push_back(s.GetInputString("SortType"));
        s.SetOutput("Sort", true);
    });
    Fn<vcl::TNotifyEvent>("OnSaveParams")(&List);
    Fn<vcl::TNotifyEvent>("OnInitGrid")(&List);
    // Row arrives as "0", the first of the two numbers passed.
    Fn<TDLCellEvent>("OnDLDblClick")(&List, 0, 1);
    bool sorted = false;
    // Sort 2 with direction 'D' sends SortType "D". The procedure's Sort output is read back into
    // sorted.
    Fn<TDLSortEvent>("OnSort")(&List, 2, 'D', sorted);
    EXPECT_TRUE(sorted);
    List.Widths.clear();
    // With Widths empty the send is skipped, so seen ends with four entries, not five.
    Fn<vcl::TNotifyEvent>("OnSaveParams")(&List);  // no grid columns: not sent
    EXPECT_EQ(seen, (std::vector<std::string>{"3,80,120,60", "grdBackups", "0", "D"}));
}

// NewWidth "640" is read back into w. h stays 50 because no NewHeight output is set. " 1 " with
// spaces is still read as true. "wide" makes the read-back throw EConvertError.
TEST_F(EventListTest, IntegerReadBackIsStrict) {
    // Minimal form text: a component block for FormX, an event block binding FormX.OnCanResize to
    // a procedure, and an empty third block.
    WriteForm("FormX", {"{", "[", "ClassName", "Te3_ClientForm", "Parent", "snil", "Name", "FormX",
                        "]", "}", ";", "{", "FormX.OnCanResize", "FormX_OnCanResize",
                        "TNotifyEvent", "}", ";", "{", "}"});
    Te3_ClientForm* f = Client->OpenForm("FormX", "");
    ASSERT_NE(f, nullptr);
    std::string reply = "640";
    Session->RegisterProcedure("FormX_OnCanResize", [&](g3::TServerUser& s) {
        s.SetOutput("NewWidth", reply);
        s.SetOutput("Resize", " 1 ");
    });
    int w = 100, h = 50;
    bool resize = false;
    Fn<vcl::TCanResizeEvent>("OnCanResize")(f, w, h, resize);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 50);
    EXPECT_TRUE(resize);
    reply = "wide";
    EXPECT_THROW(Fn<vcl::TCanResizeEvent>("OnCanResize")(f, w, h, resize), vcl::EConvertError);
}

// No procedures are registered: OnHelp returns true and clears callHelp, and OnGetImage sets img
// to null, all on the client.
TEST_F(EventListTest, LocalEventsSendNothing) {
    bool callHelp = true;
    EXPECT_TRUE(Fn<THelpEvent>("OnHelp")(1, 2, callHelp));
    EXPECT_FALSE(callHelp);
    // A nonzero sentinel that is never dereferenced; it only shows that the forwarder overwrote
    // img.
    vcl::TBitmap* img = reinterpret_cast<vcl::TBitmap*>(1);
    Fn<TGetImageEvent>("OnGetImage")(nullptr, "nothing", img);
    EXPECT_EQ(img, nullptr);
}

// The application's OnActivate is sent as the main form's OnActivate, with Sender FormMain.
TEST_F(EventListTest, ApplicationActivationIsTheMainFormsOnActivate) {
    WriteForm("FormMain", {"{", "[", "ClassName", "Te3_ClientForm", "Parent", "snil", "Name",
                           "FormMain", "]", "}", ";", "{", "FormMain.OnActivate",
                           "FormMain_OnActivate", "TNotifyEvent", "}", ";", "{", "}"});
    Te3_ClientForm* f = Client->OpenForm("FormMain", "");
    ASSERT_NE(f, nullptr);
    vcl::Application().SetMainForm(f);
    std::vector<std::string> senders;
    Session->RegisterProcedure("FormMain_OnActivate", [&](g3::TServerUser& s) {
        senders.push_back(s.GetInputString("Sender"));
    });
    vcl::Application().SetEvent("OnActivate", "TNotifyEvent", Events->Forwarder("OnActivate"));
    vcl::Application().Activate();
    EXPECT_EQ(senders, std::vector<std::string>{"FormMain"});
    // Without a main form nothing is sent.
    vcl::Application().SetMainForm(nullptr);
    vcl::Application().Activate();
    EXPECT_EQ(senders.size(), 1u);
    // Clears the application's event so later tests do not reach the forwarder.
    vcl::Application().SetEvent("OnActivate", "TNotifyEvent", vcl::TMethod());
}
