#include "g3EventList.h"

#include "e3ClientForm.h"
#include "e3Events.h"
#include "e3FormGauge.h"
#include "g3KeyNames.h"
#include "vclForms.h"

namespace e3 {

using vcl::MakeMethod;
using vcl::TObject;

namespace {
TEventList* gEventList = nullptr;

const char* const kNotifyEvents[] = {
    "OnCreate",     "OnClick",         "OnClickCheck", "OnDblClick",   "OnStartDrag",
    "OnEnter",      "OnDropDown",      "OnResize",     "OnPosChanged", "OnPageChanged",
    "OnDeactivate", "OnDestroy",       "OnHide",       "OnPaint",      "OnPopup",
    "OnTimer",      "OnChangeColSize", "OnMinValue",   "OnSelect",
};

std::string NameOf(TObject* sender) {
    if (auto c = vcl::As<vcl::TComponent>(sender)) return c->Name();
    return {};
}

vcl::TComponent* AsComponent(TObject* sender) {
    return vcl::As<vcl::TComponent>(sender);
}

// Result read-back of the Boolean kind: true exactly for "1" (trimmed).
bool ResultBoolean(const std::string& v) {
    return vcl::Trim(v) == "1";
}

// Answers a dialog callback of the current form: header, the pairs addPairs appends, send.
template <class AddPairs>
void SendToCurrentForm(const std::string& callback, AddPairs addPairs) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCurrentForm(callback);
    s->BuildMessage();
    addPairs(*s);
    s->SendEvent();
}
}  // namespace

std::string KeyCharText(char key) {
    auto code = static_cast<unsigned char>(key);
    if (code < 0x80) return std::string(1, key);
    // The control library's characters are Latin-1; the wire carries UTF-8.
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

void KeyCharFromText(const std::string& text, char& key) {
    if (text.empty()) {
        key = '\0';
        return;
    }
    auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        key = text[0];
        return;
    }
    // A two-byte UTF-8 character up to U+00FF fits; anything else leaves the key as sent.
    if ((b0 == 0xC2 || b0 == 0xC3) && text.size() > 1 &&
        (static_cast<unsigned char>(text[1]) & 0xC0) == 0x80)
        key = static_cast<char>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F));
}

int ResultInteger(const std::string& text) {
    int64_t v = 0;
    std::string t = text;
    if (!vcl::TryStrToInt64(t, v) || t.find_first_of(" \t") != std::string::npos || v < INT32_MIN ||
        v > INT32_MAX)
        throw vcl::EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

TEventList* EventList() {
    return gEventList;
}
void SetEventList(TEventList* e) {
    gEventList = e;
}

TClassInfo& TEventList::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TEventList", &vcl::TComponent::StaticClass());
        vcl::TPropBuilder<TEventList> b(c);
        // The 72 event kinds in their fixed order; the constructor sets each to its forwarder.
        static const std::pair<const char*, const char*> kPublished[] = {
            {"OnCreate", "TNotifyEvent"},
            {"OnShow", "TNotifyEvent"},
            {"OnClick", "TNotifyEvent"},
            {"OnClickCheck", "TNotifyEvent"},
            {"OnDblClick", "TNotifyEvent"},
            {"OnClickLookBar", "TClickLookBarEvent"},
            {"OnChange", "TNotifyEvent"},
            {"OnProgress", "TProgressEvent"},
            {"OnContextPopup", "TContextPopupEvent"},
            {"OnDragDrop", "TDragDropEvent"},
            {"OnDragOver", "TDragOverEvent"},
            {"OnEndDrag", "TEndDragEvent"},
            {"OnEndDock", "TEndDragEvent"},
            {"OnDockDrop", "TDragDropEvent"},
            {"OnDockOver", "TDragOverEvent"},
            {"OnUnDock", "TUnDockEvent"},
            {"OnMouseDown", "TMouseEvent"},
            {"OnMouseMove", "TMouseMoveEvent"},
            {"OnMouseUp", "TMouseEvent"},
            {"OnStartDrag", "TNotifyEvent"},
            {"OnEnter", "TNotifyEvent"},
            {"OnExit", "TNotifyEvent"},
            {"OnKeyDown", "TKeyEvent"},
            {"OnKeyPress", "TKeyPressEvent"},
            {"OnKeyUp", "TKeyEvent"},
            {"OnDropDown", "TNotifyEvent"},
            {"OnCanResize", "TCanResizeEvent"},
            {"OnConstrainedResize", "TConstrainedResizeEvent"},
            {"OnResize", "TNotifyEvent"},
            {"OnPosChanged", "TNotifyEvent"},
            {"OnColumnMoved", "TMovedEvent"},
            {"OnRowMoved", "TMovedEvent"},
            {"OnPageChanged", "TNotifyEvent"},
            {"OnActivate", "TNotifyEvent"},
            {"OnClose", "TCloseEvent"},
            {"OnCloseQuery", "TCloseQueryEvent"},
            {"OnDeactivate", "TNotifyEvent"},
            {"OnDestroy", "TNotifyEvent"},
            {"OnHide", "TNotifyEvent"},
            {"OnPaint", "TNotifyEvent"},
            {"OnChanging", "TTabChangingEvent"},
            {"OnInitGrid", "TNotifyEvent"},
            {"OnSaveParams", "TNotifyEvent"},
            {"OnCloseGrid", "TNotifyEvent"},
            {"OnSort", "TDLSortEvent"},
            {"OnGetData", "TDLGetDataEvent"},
            {"OnGetImage", "TGetImageEvent"},
            {"OnPopup", "TNotifyEvent"},
            {"OnInvalidRegNo", "TInvalidRegNoEvent"},
            {"OnSelectCell", "TSelectCellEvent"},
            {"OnDLDblClick", "TDLCellEvent"},
            {"OnDLClick", "TDLCellEvent"},
            {"OnHelp", "THelpEvent"},
            {"OnBeginEditorClick", "TEditorClickEvent"},
            {"OnEndEditorClick", "TEditorClickEvent"},
            {"OnTimer", "TNotifyEvent"},
            {"OnChangeColSize", "TNotifyEvent"},
            {"OnCollapsed", "TNodeEvent"},
            {"OnExpanded", "TNodeEvent"},
            {"OnCollapsing", "TNodeAllowEvent"},
            {"OnExpanding", "TNodeAllowEvent"},
            {"OnEditedNode", "TNodeEditedEvent"},
            {"OnEditingNode", "TNodeEvent"},
            {"OnCancelEdit", "TNodeEvent"},
            {"OnChangeNode", "TNodeEvent"},
            {"OnChangingNode", "TNodeAllowEvent"},
            {"OnSectionClick", "TSectionClickEvent"},
            {"OnCollButtonClick", "TCollButtonClickEvent"},
            {"OnMinValue", "TNotifyEvent"},
            {"OnFormProgress", "TNotifyEvent"},
            {"OnMaxValue", "TNotifyEvent"},
            {"OnSelect", "TNotifyEvent"},
        };
        for (const auto& [name, type] : kPublished) b.Ev(name, type);
        return c;
    }();
    return info;
}

TEventList::TEventList(TComponent* owner) : vcl::TComponent(owner) {
    for (const char* n : kNotifyEvents) {
        std::string ev = n;
        SetEvent(ev, "TNotifyEvent",
                 MakeMethod("TNotifyEvent",
                            vcl::TNotifyEvent([this, ev](TObject* s) { Notify(s, ev); }), this));
    }
    SetEvent(
        "OnShow", "TNotifyEvent",
        MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](TObject* s) {
                       vcl::TDispatchScope scope;
                       auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + ".OnShow");
                       sender->BuildMessage();
                       sender->AddString("Resolution", std::to_string(vcl::ScreenWidth()) + "x" +
                                                           std::to_string(vcl::ScreenHeight()));
                       sender->SendEvent();
                   }),
                   this));
    SetEvent("OnChange", "TNotifyEvent",
             MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnChange"); }), this));
    SetEvent("OnExit", "TNotifyEvent",
             MakeMethod("TNotifyEvent",
                        vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnExit"); }), this));
    SetEvent("OnActivate", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
                            vcl::TDispatchScope scope;
                            if (auto f = vcl::As<Te3_ClientForm>(s))
                                if (Client()) Client()->SetCurrentForm(f);
                            // The application's activation is its main form's.
                            if (vcl::As<vcl::TApplication>(s)) {
                                s = vcl::Application().MainForm();
                                if (!s) return;
                            }
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnActivate");
                            sender->BuildMessage();
                            sender->SendEvent();
                        }),
                        this));
    SetEvent("OnKeyDown", "TKeyEvent",
             MakeMethod("TKeyEvent",
                        vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) {
                            KeyUpDown(s, k, sh, "OnKeyDown");
                        }),
                        this));
    SetEvent("OnKeyUp", "TKeyEvent",
             MakeMethod("TKeyEvent",
                        vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) {
                            KeyUpDown(s, k, sh, "OnKeyUp");
                        }),
                        this));
    SetEvent("OnKeyPress", "TKeyPressEvent",
             MakeMethod("TKeyPressEvent", vcl::TKeyPressEvent([](TObject* s, char& key) {
                            vcl::TDispatchScope scope;
                            if (key == 13) key = 1;
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnKeyPress");
                            sender->BuildMessage();
                            sender->AddString("Key", KeyCharText(key));
                            sender->SendEvent();
                            if (sender->HasResult("Key"))
                                KeyCharFromText(sender->Result("Key"), key);
                        }),
                        this));
    auto mouse = [](const char* ev) {
        return vcl::TMouseEvent(
            [ev](TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
                vcl::TDispatchScope scope;
                auto sender = TClientSender::Create(AsComponent(s), NameOf(s) + "." + ev);
                sender->BuildMessage();
                sender->AddInteger("Button", b);
                sender->AddInteger("Shift", sh);
                sender->AddInteger("X", x);
                sender->AddInteger("Y", y);
                sender->SendEvent();
            });
    };
    SetEvent("OnMouseDown", "TMouseEvent", MakeMethod("TMouseEvent", mouse("OnMouseDown"), this));
    SetEvent("OnMouseUp", "TMouseEvent", MakeMethod("TMouseEvent", mouse("OnMouseUp"), this));
    SetEvent("OnMouseMove", "TMouseMoveEvent",
             MakeMethod("TMouseMoveEvent",
                        vcl::TMouseMoveEvent([](TObject* s, vcl::TShiftState sh, int x, int y) {
                            vcl::TDispatchScope scope;
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnMouseMove");
                            sender->BuildMessage();
                            sender->AddInteger("Shift", sh);
                            sender->AddInteger("X", x);
                            sender->AddInteger("Y", y);
                            sender->SendEvent();
                        }),
                        this));
    SetEvent("OnClose", "TCloseEvent",
             MakeMethod("TCloseEvent", vcl::TCloseEvent([](TObject* s, vcl::TCloseAction& action) {
                            vcl::TDispatchScope scope;
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnClose");
                            sender->BuildMessage();
                            sender->AddInteger("Action", action);
                            sender->SendEvent();
                            if (sender->HasResult("Action"))
                                action = static_cast<vcl::TCloseAction>(
                                    ResultInteger(sender->Result("Action")));
                        }),
                        this));
    SetEvent("OnCloseQuery", "TCloseQueryEvent",
             MakeMethod("TCloseQueryEvent", vcl::TCloseQueryEvent([](TObject* s, bool& canClose) {
                            vcl::TDispatchScope scope;
                            vcl::Application().ProcessMessages();
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnCloseQuery");
                            sender->BuildMessage();
                            sender->AddBoolean("CanClose", canClose);
                            sender->SendEvent();
                            if (sender->HasResult("CanClose"))
                                canClose = ResultBoolean(sender->Result("CanClose"));
                        }),
                        this));
    SetEvent("OnContextPopup", "TContextPopupEvent",
             MakeMethod("TContextPopupEvent",
                        vcl::TContextPopupEvent([](TObject* s, int x, int y, bool& handled) {
                            vcl::TDispatchScope scope;
                            auto sender = TClientSender::Create(AsComponent(s),
                                                                NameOf(s) + ".OnContextPopup");
                            sender->BuildMessage();
                            sender->AddInteger("MousePos.X", x);
                            sender->AddInteger("MousePos.Y", y);
                            sender->AddBoolean("Handled", handled);
                            sender->SendEvent();
                            if (sender->HasResult("Handled"))
                                handled = ResultBoolean(sender->Result("Handled"));
                        }),
                        this));
    SetEvent("OnCanResize", "TCanResizeEvent",
             MakeMethod("TCanResizeEvent",
                        vcl::TCanResizeEvent([](TObject* s, int& w, int& h, bool& resize) {
                            vcl::TDispatchScope scope;
                            auto sender =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnCanResize");
                            sender->BuildMessage();
                            sender->AddInteger("NewWidth", w);
                            sender->AddInteger("NewHeight", h);
                            sender->AddBoolean("Resize", resize);
                            sender->SendEvent();
                            if (sender->HasResult("NewWidth"))
                                w = ResultInteger(sender->Result("NewWidth"));
                            if (sender->HasResult("NewHeight"))
                                h = ResultInteger(sender->Result("NewHeight"));
                            if (sender->HasResult("Resize"))
                                resize = ResultBoolean(sender->Result("Resize"));
                        }),
                        this));

    // ---- further event kinds ----
    auto senderFor = [](TObject* s, const std::string& ev) {
        return TClientSender::Create(AsComponent(s), NameOf(s) + "." + ev);
    };
    auto dropped = [senderFor](const char* ev) {
        return TDragDropEvent([senderFor, ev](TObject* s, TObject* src, int x, int y) {
            vcl::TDispatchScope scope;
            auto c = senderFor(s, ev);
            c->BuildMessage();
            c->AddString("Source", NameOf(src));
            c->AddInteger("X", x);
            c->AddInteger("Y", y);
            c->SendEvent();
        });
    };
    SetEvent("OnDragDrop", "TDragDropEvent",
             MakeMethod("TDragDropEvent", dropped("OnDragDrop"), this));
    SetEvent("OnDockDrop", "TDragDropEvent",
             MakeMethod("TDragDropEvent", dropped("OnDockDrop"), this));
    auto over = [senderFor](const char* ev) {
        return TDragOverEvent(
            [senderFor, ev](TObject* s, TObject* src, int x, int y, int state, bool& accept) {
                vcl::TDispatchScope scope;
                auto c = senderFor(s, ev);
                c->BuildMessage();
                c->AddString("Source", NameOf(src));
                c->AddInteger("X", x);
                c->AddInteger("Y", y);
                c->AddInteger("State", state);
                c->AddBoolean("Accept", accept);
                c->SendEvent();
                if (c->HasResult("Accept")) accept = ResultBoolean(c->Result("Accept"));
            });
    };
    SetEvent("OnDragOver", "TDragOverEvent",
             MakeMethod("TDragOverEvent", over("OnDragOver"), this));
    SetEvent("OnDockOver", "TDragOverEvent",
             MakeMethod("TDragOverEvent", over("OnDockOver"), this));
    auto endDrag = [senderFor](const char* ev) {
        return TEndDragEvent([senderFor, ev](TObject* s, TObject* target, int x, int y) {
            vcl::TDispatchScope scope;
            auto c = senderFor(s, ev);
            c->BuildMessage();
            c->AddString("Target", NameOf(target));
            c->AddInteger("X", x);
            c->AddInteger("Y", y);
            c->SendEvent();
        });
    };
    SetEvent("OnEndDrag", "TEndDragEvent", MakeMethod("TEndDragEvent", endDrag("OnEndDrag"), this));
    SetEvent("OnEndDock", "TEndDragEvent", MakeMethod("TEndDragEvent", endDrag("OnEndDock"), this));
    SetEvent("OnUnDock", "TUnDockEvent",
             MakeMethod("TUnDockEvent",
                        TUnDockEvent(
                            [senderFor](TObject* s, TObject* client, TObject* target, bool& allow) {
                                vcl::TDispatchScope scope;
                                auto c = senderFor(s, "OnUnDock");
                                c->BuildMessage();
                                c->AddString("Client", NameOf(client));
                                c->AddString("NewTarget", NameOf(target));
                                c->AddBoolean("Allow", allow);
                                c->SendEvent();
                                if (c->HasResult("Allow"))
                                    allow = ResultBoolean(c->Result("Allow"));
                            }),
                        this));
    SetEvent("OnProgress", "TProgressEvent",
             MakeMethod("TProgressEvent",
                        TProgressEvent([senderFor](TObject* s, const TProgressInfo& i) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnProgress");
                            c->BuildMessage();
                            c->AddInteger("R.Left", i.Left);
                            c->AddInteger("R.Top", i.Top);
                            c->AddInteger("R.Right", i.Right);
                            c->AddInteger("R.Bottom", i.Bottom);
                            c->AddInteger("Stage", i.Stage);
                            c->AddInteger("PercentDone", i.PercentDone);
                            c->AddBoolean("RedrawNow", i.RedrawNow);
                            c->AddString("Msg", i.Msg);
                            c->SendEvent();
                        }),
                        this));
    SetEvent(
        "OnClickLookBar", "TClickLookBarEvent",
        MakeMethod("TClickLookBarEvent", TClickLookBarEvent([senderFor](TObject* s, int b, int e) {
                       vcl::TDispatchScope scope;
                       auto c = senderFor(s, "OnClickLookBar");
                       c->BuildMessage();
                       c->AddInteger("Button", b);
                       c->AddInteger("ExpButton", e);
                       c->SendEvent();
                   }),
                   this));
    SetEvent("OnConstrainedResize", "TConstrainedResizeEvent",
             MakeMethod("TConstrainedResizeEvent",
                        TConstrainedResizeEvent(
                            [senderFor](TObject* s, int& minW, int& minH, int& maxW, int& maxH) {
                                vcl::TDispatchScope scope;
                                auto c = senderFor(s, "OnConstrainedResize");
                                c->BuildMessage();
                                c->AddInteger("MinWidth", minW);
                                c->AddInteger("MinHeight", minH);
                                c->AddInteger("MaxWidth", maxW);
                                c->AddInteger("MaxHeight", maxH);
                                c->SendEvent();
                                if (c->HasResult("MinWidth"))
                                    minW = ResultInteger(c->Result("MinWidth"));
                                if (c->HasResult("MinHeight"))
                                    minH = ResultInteger(c->Result("MinHeight"));
                                if (c->HasResult("MaxWidth"))
                                    maxW = ResultInteger(c->Result("MaxWidth"));
                                if (c->HasResult("MaxHeight"))
                                    maxH = ResultInteger(c->Result("MaxHeight"));
                            }),
                        this));
    auto moved = [senderFor](const char* ev) {
        return TMovedEvent([senderFor, ev](TObject* s, int from, int to) {
            vcl::TDispatchScope scope;
            auto c = senderFor(s, ev);
            c->BuildMessage();
            c->AddInteger("FromIndex", from);
            c->AddInteger("ToIndex", to);
            c->SendEvent();
        });
    };
    SetEvent("OnColumnMoved", "TMovedEvent",
             MakeMethod("TMovedEvent", moved("OnColumnMoved"), this));
    SetEvent("OnRowMoved", "TMovedEvent", MakeMethod("TMovedEvent", moved("OnRowMoved"), this));
    SetEvent(
        "OnChanging", "TTabChangingEvent",
        MakeMethod("TTabChangingEvent", TTabChangingEvent([senderFor](TObject* s, bool& allow) {
                       vcl::TDispatchScope scope;
                       auto c = senderFor(s, "OnChanging");
                       c->BuildMessage();
                       c->AddBoolean("AllowChange", allow);
                       c->SendEvent();
                       if (c->HasResult("AllowChange"))
                           allow = ResultBoolean(c->Result("AllowChange"));
                   }),
                   this));

    // Data lists: named after the name they were created under.
    auto dlSender = [](TObject* s, const std::string& ev) -> std::unique_ptr<TClientSender> {
        auto* owner = dynamic_cast<IEventMapOwner*>(s);
        auto* dl = dynamic_cast<IDataListEvents*>(s);
        if (!owner || !dl) return nullptr;
        return TClientSender::CreateForDataList(*owner, dl->DataListName() + "." + ev);
    };
    SetEvent("OnInitGrid", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([dlSender](TObject* s) {
                            vcl::TDispatchScope scope;
                            auto c = dlSender(s, "OnInitGrid");
                            if (!c) return;
                            c->BuildMessage();
                            c->AddString("Table",
                                         dynamic_cast<IDataListEvents*>(s)->BoundGridName());
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnSaveParams", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([dlSender](TObject* s) {
                            vcl::TDispatchScope scope;
                            auto* dl = dynamic_cast<IDataListEvents*>(s);
                            if (!dl) return;
                            std::string widths = dl->ColumnsWidthText();
                            if (widths.empty()) return;  // sent only for a bound grid with columns
                            auto c = dlSender(s, "OnSaveParams");
                            if (!c) return;
                            c->BuildMessage();
                            c->AddString("ColumnsWidth", widths);
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnCloseGrid", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([dlSender](TObject* s) {
                            vcl::TDispatchScope scope;
                            if (auto c = dlSender(s, "OnCloseGrid")) {
                                c->BuildMessage();
                                c->SendEvent();
                            }
                        }),
                        this));
    SetEvent("OnSort", "TDLSortEvent",
             MakeMethod("TDLSortEvent",
                        TDLSortEvent([dlSender](TObject* s, int col, char type, bool& sorted) {
                            vcl::TDispatchScope scope;
                            auto c = dlSender(s, "OnSort");
                            if (!c) return;
                            c->BuildMessage();
                            c->AddInteger("Col", col);
                            c->AddString("SortType", std::string(1, type));
                            c->SendEvent();
                            if (c->HasResult("Sort")) sorted = ResultBoolean(c->Result("Sort"));
                        }),
                        this));
    SetEvent("OnGetData", "TDLGetDataEvent",
             MakeMethod("TDLGetDataEvent",
                        TDLGetDataEvent([dlSender](TObject* s, int begin, int count, int col) {
                            vcl::TDispatchScope scope;
                            auto c = dlSender(s, "OnGetData");
                            if (!c) return;
                            c->BuildMessage();
                            c->AddInteger("BeginRow", begin);
                            c->AddInteger("Count", count);
                            c->AddInteger("Col", col);
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnDLDblClick", "TDLCellEvent",
             MakeMethod("TDLCellEvent", TDLCellEvent([dlSender](TObject* s, int col, int row) {
                            vcl::TDispatchScope scope;
                            auto c = dlSender(s, "OnDLDblClick");
                            if (!c) return;
                            c->BuildMessage();
                            c->AddInteger("Col", col);
                            c->AddInteger("Row", dynamic_cast<IDataListEvents*>(s)->TitleVisible()
                                                     ? row - 1
                                                     : row);
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnDLClick", "TDLCellEvent",
             MakeMethod("TDLCellEvent", TDLCellEvent([senderFor](TObject* s, int col, int row) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnDLClick");
                            c->BuildMessage();
                            c->AddInteger("MouseCol", col);
                            c->AddInteger("Row", row);
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnSelectCell", "TSelectCellEvent",
             MakeMethod("TSelectCellEvent",
                        TSelectCellEvent([senderFor](TObject* s, int col, int row, bool& can) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnSelectCell");
                            c->BuildMessage();
                            bool titles = false;
                            if (s && s->ClassType().InheritsFrom("Te3DLDrawGrid")) {
                                const vcl::TPropInfo* p = vcl::GetPropInfo(*s, "TitleVisible");
                                if (p && p->HasGetter()) titles = vcl::PropAsBool(p->Get(*s));
                            }
                            c->AddBoolean("CanSelect", can);
                            c->AddInteger("Col", col);
                            c->AddInteger("Row", titles ? row - 1 : row);
                            c->SendEvent();
                            if (c->HasResult("CanSelect"))
                                can = ResultBoolean(c->Result("CanSelect"));
                        }),
                        this));
    // Local events: nothing is sent.
    SetEvent("OnGetImage", "TGetImageEvent",
             MakeMethod("TGetImageEvent",
                        TGetImageEvent([](TObject*, const std::string& name, vcl::TBitmap*& image) {
                            image = Client() ? Client()->GetImage(name) : nullptr;
                        }),
                        this));
    SetEvent("OnHelp", "THelpEvent",
             MakeMethod("THelpEvent", THelpEvent([](int, int, bool& callHelp) {
                            callHelp = false;
                            return true;
                        }),
                        this));
    SetEvent("OnInvalidRegNo", "TInvalidRegNoEvent",
             MakeMethod("TInvalidRegNoEvent",
                        TInvalidRegNoEvent([senderFor](TObject* s, bool& prev, int error) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnInvalidRegNo");
                            c->BuildMessage();
                            c->AddBoolean("PreviosValue", prev);
                            c->AddInteger("Error", error);
                            c->SendEvent();
                            if (c->HasResult("PreviosValue"))
                                prev = ResultBoolean(c->Result("PreviosValue"));
                        }),
                        this));
    auto editorClick = [senderFor](const char* ev) {
        return TEditorClickEvent(
            [senderFor, ev](TObject* s, int col, int row, const std::string& text) {
                vcl::TDispatchScope scope;
                auto c = senderFor(s, ev);
                c->BuildMessage();
                c->AddInteger("Col", col);
                c->AddInteger("Row", row);
                c->AddString("Text", text);
                c->SendEvent();
            });
    };
    SetEvent("OnBeginEditorClick", "TEditorClickEvent",
             MakeMethod("TEditorClickEvent", editorClick("OnBeginEditorClick"), this));
    SetEvent("OnEndEditorClick", "TEditorClickEvent",
             MakeMethod("TEditorClickEvent", editorClick("OnEndEditorClick"), this));
    auto node = [senderFor](const char* ev) {
        return TNodeEvent([senderFor, ev](TObject* s, int id) {
            vcl::TDispatchScope scope;
            auto c = senderFor(s, ev);
            c->BuildMessage();
            c->AddInteger("ID", id);
            c->SendEvent();
        });
    };
    for (const char* ev :
         {"OnCollapsed", "OnExpanded", "OnEditingNode", "OnCancelEdit", "OnChangeNode"})
        SetEvent(ev, "TNodeEvent", MakeMethod("TNodeEvent", node(ev), this));
    auto nodeAllow = [senderFor](const char* ev, const char* pair) {
        return TNodeAllowEvent([senderFor, ev, pair](TObject* s, int id, bool& allow) {
            vcl::TDispatchScope scope;
            auto c = senderFor(s, ev);
            c->BuildMessage();
            c->AddBoolean(pair, allow);
            c->AddInteger("ID", id);
            c->SendEvent();
            if (c->HasResult(pair)) allow = ResultBoolean(c->Result(pair));
        });
    };
    SetEvent("OnCollapsing", "TNodeAllowEvent",
             MakeMethod("TNodeAllowEvent", nodeAllow("OnCollapsing", "AllowCollapse"), this));
    SetEvent("OnExpanding", "TNodeAllowEvent",
             MakeMethod("TNodeAllowEvent", nodeAllow("OnExpanding", "AllowExpansion"), this));
    SetEvent("OnChangingNode", "TNodeAllowEvent",
             MakeMethod("TNodeAllowEvent", nodeAllow("OnChangingNode", "AllowChange"), this));
    SetEvent("OnEditedNode", "TNodeEditedEvent",
             MakeMethod("TNodeEditedEvent",
                        TNodeEditedEvent([senderFor](TObject* s, int id, std::string& text) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnEditedNode");
                            c->BuildMessage();
                            c->AddString("Text", text);
                            c->AddInteger("ID", id);
                            c->SendEvent();
                            if (c->HasResult("Text")) text = c->Result("Text");
                        }),
                        this));
    SetEvent(
        "OnSectionClick", "TSectionClickEvent",
        MakeMethod("TSectionClickEvent", TSectionClickEvent([senderFor](TObject* s, int index) {
                       vcl::TDispatchScope scope;
                       auto c = senderFor(s, "OnSectionClick");
                       c->BuildMessage();
                       c->AddInteger("SectionIndex", index);
                       c->SendEvent();
                   }),
                   this));
    SetEvent("OnCollButtonClick", "TCollButtonClickEvent",
             MakeMethod("TCollButtonClickEvent",
                        TCollButtonClickEvent(
                            [senderFor](TObject* s, const std::string& fn, int button, int item) {
                                vcl::TDispatchScope scope;
                                auto c = senderFor(s, "OnCollButtonClick");
                                c->BuildMessage();
                                c->AddString("FunctionName", fn);
                                c->AddInteger("ButtonIndex", button);
                                c->AddInteger("MenuItemIndex", item);
                                c->SendEvent();
                            }),
                        this));
    SetEvent("OnFormProgress", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
                            vcl::TDispatchScope scope;
                            auto c =
                                TClientSender::Create(AsComponent(s), NameOf(s) + ".OnProgress");
                            c->WaitCursor = false;
                            c->BuildMessage();
                            c->SendEvent();
                        }),
                        this));
    SetEvent("OnMaxValue", "TNotifyEvent",
             MakeMethod("TNotifyEvent", vcl::TNotifyEvent([senderFor](TObject* s) {
                            vcl::TDispatchScope scope;
                            auto c = senderFor(s, "OnMaxValue");
                            c->BuildMessage();
                            auto* dialog = vcl::As<TFormGauge>(s);
                            c->AddBoolean("Cancel", dialog && dialog->Cancel());
                            c->SendEvent();
                        }),
                        this));
}

void TEventList::Notify(TObject* sender, const std::string& event) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    s->BuildMessage();
    s->SendEvent();
}

void TEventList::Gated(TObject* sender, const std::string& event) {
    if (!FGate) return;
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    FGate = false;
    try {
        s->BuildMessage();
        s->SendEvent();
    } catch (...) {
        FGate = true;
        throw;
    }
    FGate = true;
}

void TEventList::KeyUpDown(TObject* sender, uint16_t& key, vcl::TShiftState shift,
                           const char* event) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
    std::string shortCut;
    if (s->ClientFormSender) {
        auto form = vcl::As<Te3_ClientForm>(sender);
        if (form && !form->KeyFilter.empty() &&
            !ShortCutName(form->KeyFilter, key, shift, shortCut))
            return;
    }
    s->BuildMessage();
    s->AddString("ShortCut", shortCut);
    s->AddInteger("Key", key);
    s->AddInteger("Shift", shift);
    s->SendEvent();
    if (s->HasResult("Key")) key = static_cast<uint16_t>(ResultInteger(s->Result("Key")));
}

// ---- callbacks and engine events -----------------------------------------------------------

void TEventList::SendCallbackResult(const std::string& callback, const std::string& result) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCallback(callback);
    s->BuildMessage();
    s->AddString("ModalResult", result);
    s->SendEvent();
}

void TEventList::SendModalResult(const std::string& callback, int result) {
    SendToCurrentForm(callback, [&](TClientSender& s) { s.AddInteger("ModalResult", result); });
}

void TEventList::SendCheckResult(const std::string& callback, int result, bool checked) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        s.AddInteger("ModalResult", result);
        s.AddBoolean("Checked", checked);
    });
}

void TEventList::SendFilesResult(const std::string& callback, bool confirmed,
                                 const std::string& files, int filterIndex, int64_t totalSize) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        s.AddBoolean("ModalResult", confirmed);
        s.AddString("Files", files);
        s.AddInteger("FilterIndex", filterIndex);
        s.AddInteger("FileSize", totalSize);
    });
}

void TEventList::SendDirectoryResult(const std::string& callback, bool confirmed,
                                     const std::string& directory) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        s.AddBoolean("ModalResult", confirmed);
        s.AddString("Directory", directory);
    });
}

void TEventList::SendFilesSize(const std::string& callback, int64_t totalSize) {
    SendToCurrentForm(callback, [&](TClientSender& s) { s.AddInteger("FilesSize", totalSize); });
}

std::string TEventList::GetDictionaryWord(const std::string& key, const std::string& defaultText) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed("Client.OnDictionaryWord");
    s->BuildMessage();
    s->AddString("Unilang", key);
    s->AddString("Unitext", defaultText);
    s->SendEvent();
    if (s->HasResult("LangText")) return vcl::Trim(s->Result("LangText"));
    return defaultText;
}

void TEventList::SendClientMessage(const std::string& nameEngine, const std::string& uid,
                                   int localId, const std::string& mid, const std::string& mstring,
                                   const std::string& mtype) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed("Client.OnMessage");
    s->BuildMessage();
    s->AddString("NameEngine", nameEngine);
    s->AddString("UID", uid);
    s->AddInteger("LocalID", localId);
    s->AddString("MID", mid);
    s->AddString("MString", mstring);
    s->AddString("MType", mtype);
    s->SendEvent();
}

void TEventList::ActivateClientForm(TObject* sender) {
    if (auto f = vcl::As<Te3_ClientForm>(sender))
        if (Client()) Client()->SetCurrentForm(f);
}

}  // namespace e3
