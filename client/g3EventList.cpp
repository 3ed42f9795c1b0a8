/*
 * Forwards the events of the program's controls to the engine. TEventList is a component whose
 * published event properties are bound, in its constructor, to forwarders: when a control fires
 * one, the forwarder makes a TClientSender named after the sender and the event, appends the
 * event's arguments as named pairs, sends it, and copies any results back into the event's
 * by-reference variables. Forward, ForwardDataList and SendToCurrentForm differ only in how the
 * sender is made; all three go through RoundTrip, so every message is built, filled, sent and read
 * in the same order. The Send methods answer dialog callbacks and send engine messages the same
 * way. Key characters are converted between the controls' Latin-1 and the UTF-8 of the messages.
 */
#include "g3EventList.h"

#include <initializer_list>

#include "e3ClientForm.h"
#include "e3Events.h"
#include "e3FormGauge.h"
#include "g3ClientConsts.h"
#include "g3KeyNames.h"
#include "vclForms.h"

namespace e3 {

using vcl::MakeMethod;
using vcl::TObject;

namespace {
// The instance EventList() returns. It is null until SetEventList is called, and SetEventList only
// stores the pointer: it neither owns nor deletes the object.
TEventList* gEventList = nullptr;

// Events that carry nothing but their sender. The constructor binds each of them to Notify, which
// sends "<name>.<event>" with no pairs. Events with arguments or with their own handling (OnShow,
// OnChange, OnExit, OnActivate) are bound separately.
const char* const kNotifyEvents[] = {
    "OnCreate",     "OnClick",         "OnClickCheck", "OnDblClick",   "OnStartDrag",
    "OnEnter",      "OnDropDown",      "OnResize",     "OnPosChanged", "OnPageChanged",
    "OnDeactivate", "OnDestroy",       "OnHide",       "OnPaint",      "OnPopup",
    "OnTimer",      "OnChangeColSize", "OnMinValue",   "OnSelect",
};

// A sender that is not a component gets an empty name, so its message is named ".OnClick" and so
// on.
std::string NameOf(TObject* sender) {
    if (auto c = vcl::As<vcl::TComponent>(sender)) return c->Name();
    return {};
}

// The component (or null) that TClientSender::Create receives, whatever the sender is.
vcl::TComponent* AsComponent(TObject* sender) {
    return vcl::As<vcl::TComponent>(sender);
}

// Result read-back of the Boolean kind: true exactly for "1" (trimmed).
bool ResultBoolean(const std::string& v) {
    // " 1 " and "1" give true; "true", "2" and "" give false.
    return vcl::Trim(v) == "1";
}

// Results read back into an event's variables, when the reply holds them (Boolean: true
// exactly for "1"; integer: strict). False when the reply does not hold the name.
bool ReadBack(const TClientSender& c, const std::string& name, bool& value) {
    // When the reply does not hold the name, the variable keeps the value it went out with, so the
    // control sees it unchanged.
    if (!c.HasResult(name)) return false;
    value = ResultBoolean(c.Result(name));
    return true;
}
// ResultInteger throws EConvertError on a malformed value, so a bad reply propagates out of the
// event handler and the variable is left unchanged.
bool ReadBack(const TClientSender& c, const std::string& name, int& value) {
    if (!c.HasResult(name)) return false;
    value = ResultInteger(c.Result(name));
    return true;
}

// Integer variables of an event that go out as pairs and come back under the same names.
using TIntVars = std::initializer_list<std::pair<const char*, int*>>;
// Each variable's current value goes out under its name. ReadIntegers then reads the results back
// under the same names, so each event lists its variables only once.
void AddIntegers(TClientSender& c, TIntVars vars) {
    for (const auto& [name, value] : vars) c.AddInteger(name, *value);
}
// Names the reply lacks leave their variables untouched; the others are overwritten in the order
// of the list.
void ReadIntegers(const TClientSender& c, TIntVars vars) {
    for (const auto& [name, value] : vars) ReadBack(c, name, *value);
}

// No pairs of the event's own, or nothing to read back.
constexpr auto kNoPairs = [](TClientSender&) {};

// One round trip: the message, the pairs `add` appends, the engine call, then `back` reads the
// results into the event's variables.
template <class Add, class Back>
void RoundTrip(TClientSender& c, Add add, Back back) {
    // BuildMessage starts the message that add appends to, and results exist only after SendEvent,
    // so back must run last.
    c.BuildMessage();
    add(c);
    c.SendEvent();
    back(c);
}

// The message name is the sender's component name plus the event: a button named "OkBtn" that is
// clicked sends "OkBtn.OnClick".
std::unique_ptr<TClientSender> SenderOf(TObject* sender, const std::string& event) {
    return TClientSender::Create(AsComponent(sender), NameOf(sender) + "." + event);
}

// A control's event "<Sender name>.<Event>".
template <class Add, class Back = decltype(kNoPairs)>
void Forward(TObject* sender, const std::string& event, Add add, Back back = kNoPairs) {
    vcl::TDispatchScope scope;
    auto c = SenderOf(sender, event);
    RoundTrip(*c, add, back);
}

// A data list's event, named after the name the list was created under; nothing is sent for
// a sender that is no data list.
template <class Add, class Back = decltype(kNoPairs)>
void ForwardDataList(TObject* sender, const std::string& event, Add add, Back back = kNoPairs) {
    vcl::TDispatchScope scope;
    // The sender must be both: the event-map owner supplies the map the sender is created from,
    // and the data-list interface supplies the name. A sender that lacks either is ignored without
    // a message, e.g. a list created under "Orders" sends "Orders.OnGetData".
    auto* owner = dynamic_cast<IEventMapOwner*>(sender);
    auto* dl = dynamic_cast<IDataListEvents*>(sender);
    if (!owner || !dl) return;
    auto c = TClientSender::CreateForDataList(*owner, dl->DataListName() + "." + event);
    RoundTrip(*c, add, back);
}

// Answers a dialog callback of the current form: header, the pairs addPairs appends, send.
template <class AddPairs>
void SendToCurrentForm(const std::string& callback, AddPairs addPairs) {
    vcl::TDispatchScope scope;
    // The sender goes to the current form, the one last set through SetCurrentForm (OnActivate,
    // ActivateClientForm). Nothing is read back.
    auto s = TClientSender::CreateForCurrentForm(callback);
    RoundTrip(*s, addPairs, kNoPairs);
}
}  // namespace

std::string KeyCharText(char key) {
    // Cast to unsigned so that Latin-1 bytes 0x80..0xFF compare as 128..255 and not as negatives.
    // Example: 'é' is 0xE9; 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9, so it goes out as
    // C3 A9.
    auto code = static_cast<unsigned char>(key);
    // ASCII passes through as its single byte.
    if (code < 0x80) return std::string(1, key);
    // The control library's characters are Latin-1; the wire carries UTF-8.
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

void KeyCharFromText(const std::string& text, char& key) {
    // Empty text clears the key to '\0'; the control then receives no character.
    if (text.empty()) {
        key = '\0';
        return;
    }
    // Example: C3 A9 gives ((0xC3&0x1F)<<6)|(0xA9&0x3F) = 0xC0|0x29 = 0xE9, that is 'é'. Only lead
    // bytes 0xC2 and 0xC3 yield 0x80..0xFF, so a three-byte character, or a lead byte with no
    // valid second byte, leaves the key as it was sent.
    auto b0 = static_cast<unsigned char>(text[0]);
    // An ASCII first byte is taken as is; any bytes after it are ignored.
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
    // Text must parse as a 64-bit integer, contain no space or tab, and fit in 32 bits. "42" gives
    // 42; "5 " and " 5" throw because of the space even if the parse accepts them; "3000000000"
    // throws because it is above INT32_MAX. The error quotes the text as received.
    if (!vcl::TryStrToInt64(t, v) || t.find_first_of(" \t") != std::string::npos || v < INT32_MIN ||
        v > INT32_MAX)
        throw vcl::EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

TEventList* EventList() {
    return gEventList;
}
// A later call replaces the earlier pointer; the earlier object is not deleted.
void SetEventList(TEventList* e) {
    gEventList = e;
}

TClassInfo& TEventList::StaticClass() {
    // Built once, on the first call: TEventList's class info, with TComponent as parent and each
    // event property registered by name with its event type.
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
        // Properties are registered in the order of the array; the type names must match the kinds
        // the constructor passes to bind.
        for (const auto& [name, type] : kPublished) b.Ev(name, type);
        return c;
    }();
    return info;
}

TEventList::TEventList(TComponent* owner) : vcl::TComponent(owner) {
    using namespace g3::client;
    // Sets the named event property to a method of the given kind that wraps fn and is bound to
    // this object; each property is bound once, in this constructor.
    auto bind = [this](const char* name, const char* kind, auto fn) {
        SetEvent(name, kind, MakeMethod(kind, fn, this));
    };
    for (const char* n : kNotifyEvents) {
        // The name is copied into a std::string so that each closure owns its event name.
        std::string ev = n;
        bind(n, "TNotifyEvent", vcl::TNotifyEvent([this, ev](TObject* s) { Notify(s, ev); }));
    }
    // OnShow sends the screen size as "<width>x<height>", e.g. "1920x1080", under "Resolution".
    bind("OnShow", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             Forward(s, "OnShow", [](TClientSender& c) {
                 c.AddString("Resolution", std::to_string(vcl::ScreenWidth()) + "x" +
                                               std::to_string(vcl::ScreenHeight()));
             });
         }));
    // OnChange and OnExit go through Gated, which drops either of them when it fires while one of
    // them is already being sent.
    bind("OnChange", "TNotifyEvent",
         vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnChange"); }));
    bind("OnExit", "TNotifyEvent", vcl::TNotifyEvent([this](TObject* s) { Gated(s, "OnExit"); }));
    // A client form becomes the current form before its OnActivate goes out, so callbacks sent
    // while the engine handles it reach that form.
    bind("OnActivate", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             vcl::TDispatchScope scope;
             if (auto f = vcl::As<Te3_ClientForm>(s))
                 if (Client()) Client()->SetCurrentForm(f);
             // The application's activation is its main form's.
             if (vcl::As<vcl::TApplication>(s)) {
                 // The application's activation is sent under its main form's name; when there is
                 // no main form nothing is sent.
                 s = vcl::Application().MainForm();
                 if (!s) return;
             }
             Forward(s, "OnActivate", kNoPairs);
         }));
    bind("OnKeyDown", "TKeyEvent",
         vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) {
             KeyUpDown(s, k, sh, "OnKeyDown");
         }));
    bind("OnKeyUp", "TKeyEvent",
         vcl::TKeyEvent([this](TObject* s, uint16_t& k, vcl::TShiftState sh) {
             KeyUpDown(s, k, sh, "OnKeyUp");
         }));
    bind("OnKeyPress", "TKeyPressEvent", vcl::TKeyPressEvent([](TObject* s, char& key) {
             // Enter (13) is replaced by 1 before it is sent. When the reply has no OutKey the
             // control therefore receives 1 instead of 13.
             if (key == 13) key = 1;
             // A reply's OutKey replaces the character, decoded by KeyCharFromText; a character it
             // cannot decode leaves the key as it was sent.
             Forward(
                 s, "OnKeyPress", [&](TClientSender& c) { c.AddString(InKey, KeyCharText(key)); },
                 [&](TClientSender& c) {
                     if (c.HasResult(OutKey)) KeyCharFromText(c.Result(OutKey), key);
                 });
         }));
    // One factory serves mouse down and mouse up: it sends the button, the shift state and the
    // point. Nothing is read back.
    auto mouse = [](const char* ev) {
        return vcl::TMouseEvent(
            [ev](TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
                Forward(s, ev, [&](TClientSender& c) {
                    c.AddInteger(InButton, b);
                    c.AddInteger(InShift, sh);
                    c.AddInteger("X", x);
                    c.AddInteger("Y", y);
                });
            });
    };
    bind("OnMouseDown", "TMouseEvent", mouse("OnMouseDown"));
    bind("OnMouseUp", "TMouseEvent", mouse("OnMouseUp"));
    // Mouse move sends the same pairs as the other mouse events, but without a button.
    bind("OnMouseMove", "TMouseMoveEvent",
         vcl::TMouseMoveEvent([](TObject* s, vcl::TShiftState sh, int x, int y) {
             Forward(s, "OnMouseMove", [&](TClientSender& c) {
                 c.AddInteger(InShift, sh);
                 c.AddInteger("X", x);
                 c.AddInteger("Y", y);
             });
         }));
    bind("OnClose", "TCloseEvent", vcl::TCloseEvent([](TObject* s, vcl::TCloseAction& action) {
             // The close action goes out as an integer. The reply's "Action", when present, is
             // cast back to TCloseAction, and a non-integer throws.
             int a = action;
             Forward(
                 s, "OnClose", [&](TClientSender& c) { c.AddInteger("Action", a); },
                 [&](TClientSender& c) {
                     if (ReadBack(c, "Action", a)) action = static_cast<vcl::TCloseAction>(a);
                 });
         }));
    bind("OnCloseQuery", "TCloseQueryEvent", vcl::TCloseQueryEvent([](TObject* s, bool& canClose) {
             vcl::TDispatchScope scope;
             // Pending messages are processed before the close query is sent.
             vcl::Application().ProcessMessages();
             Forward(
                 s, "OnCloseQuery", [&](TClientSender& c) { c.AddBoolean("CanClose", canClose); },
                 [&](TClientSender& c) { ReadBack(c, "CanClose", canClose); });
         }));
    bind("OnContextPopup", "TContextPopupEvent",
         vcl::TContextPopupEvent([](TObject* s, int x, int y, bool& handled) {
             // The popup point and "Handled" go out, and the reply's "Handled", when present,
             // replaces the flag.
             Forward(
                 s, "OnContextPopup",
                 [&](TClientSender& c) {
                     c.AddInteger("MousePos.X", x);
                     c.AddInteger("MousePos.Y", y);
                     c.AddBoolean("Handled", handled);
                 },
                 [&](TClientSender& c) { ReadBack(c, "Handled", handled); });
         }));
    bind("OnCanResize", "TCanResizeEvent",
         vcl::TCanResizeEvent([](TObject* s, int& w, int& h, bool& resize) {
             // The proposed width and height go out, and the engine's values come back under the
             // same names, as does the "Resize" flag.
             const TIntVars size = {{"NewWidth", &w}, {"NewHeight", &h}};
             Forward(
                 s, "OnCanResize",
                 [&](TClientSender& c) {
                     AddIntegers(c, size);
                     c.AddBoolean("Resize", resize);
                 },
                 [&](TClientSender& c) {
                     ReadIntegers(c, size);
                     ReadBack(c, "Resize", resize);
                 });
         }));

    // ---- further event kinds ----
    // Another object (the source or the target, by name) and a point.
    auto atPoint = [](const char* ev, const char* pair) {
        // The other object is sent by its component name (empty when it is no component). Drop
        // events name it "Source"; end-drag and end-dock events name it "Target".
        return [ev, pair](TObject* s, TObject* other, int x, int y) {
            Forward(s, ev, [&](TClientSender& c) {
                c.AddString(pair, NameOf(other));
                c.AddInteger("X", x);
                c.AddInteger("Y", y);
            });
        };
    };
    bind("OnDragDrop", "TDragDropEvent", TDragDropEvent(atPoint("OnDragDrop", "Source")));
    bind("OnDockDrop", "TDragDropEvent", TDragDropEvent(atPoint("OnDockDrop", "Source")));
    // Drag-over and dock-over send the source, the point and the state as an integer; the reply's
    // "Accept" replaces the flag.
    auto over = [](const char* ev) {
        return TDragOverEvent(
            [ev](TObject* s, TObject* src, int x, int y, int state, bool& accept) {
                Forward(
                    s, ev,
                    [&](TClientSender& c) {
                        c.AddString("Source", NameOf(src));
                        c.AddInteger("X", x);
                        c.AddInteger("Y", y);
                        c.AddInteger("State", state);
                        c.AddBoolean("Accept", accept);
                    },
                    [&](TClientSender& c) { ReadBack(c, "Accept", accept); });
            });
    };
    bind("OnDragOver", "TDragOverEvent", over("OnDragOver"));
    bind("OnDockOver", "TDragOverEvent", over("OnDockOver"));
    bind("OnEndDrag", "TEndDragEvent", TEndDragEvent(atPoint("OnEndDrag", "Target")));
    bind("OnEndDock", "TEndDragEvent", TEndDragEvent(atPoint("OnEndDock", "Target")));
    // The undocked client and the new target are sent by name; the reply's "Allow" decides whether
    // the undock goes ahead.
    bind("OnUnDock", "TUnDockEvent",
         TUnDockEvent([](TObject* s, TObject* client, TObject* target, bool& allow) {
             Forward(
                 s, "OnUnDock",
                 [&](TClientSender& c) {
                     c.AddString("Client", NameOf(client));
                     c.AddString("NewTarget", NameOf(target));
                     c.AddBoolean("Allow", allow);
                 },
                 [&](TClientSender& c) { ReadBack(c, "Allow", allow); });
         }));
    // Progress sends its rectangle, stage, percent and message; nothing is read back.
    bind("OnProgress", "TProgressEvent", TProgressEvent([](TObject* s, const TProgressInfo& i) {
             Forward(s, "OnProgress", [&](TClientSender& c) {
                 c.AddInteger("R.Left", i.Left);
                 c.AddInteger("R.Top", i.Top);
                 c.AddInteger("R.Right", i.Right);
                 c.AddInteger("R.Bottom", i.Bottom);
                 c.AddInteger("Stage", i.Stage);
                 c.AddInteger("PercentDone", i.PercentDone);
                 c.AddBoolean("RedrawNow", i.RedrawNow);
                 c.AddString("Msg", i.Msg);
             });
         }));
    bind("OnClickLookBar", "TClickLookBarEvent", TClickLookBarEvent([](TObject* s, int b, int e) {
             Forward(s, "OnClickLookBar", [&](TClientSender& c) {
                 c.AddInteger(InButton, b);
                 c.AddInteger(InExpButton, e);
             });
         }));
    bind("OnConstrainedResize", "TConstrainedResizeEvent",
         TConstrainedResizeEvent([](TObject* s, int& minW, int& minH, int& maxW, int& maxH) {
             // All four limits go out, and each one the reply holds replaces the control's limit.
             const TIntVars limits = {{"MinWidth", &minW},
                                      {"MinHeight", &minH},
                                      {"MaxWidth", &maxW},
                                      {"MaxHeight", &maxH}};
             Forward(
                 s, "OnConstrainedResize", [&](TClientSender& c) { AddIntegers(c, limits); },
                 [&](TClientSender& c) { ReadIntegers(c, limits); });
         }));
    // Column and row moves share a factory that sends the from and to indexes.
    auto moved = [](const char* ev) {
        return TMovedEvent([ev](TObject* s, int from, int to) {
            Forward(s, ev, [&](TClientSender& c) {
                c.AddInteger("FromIndex", from);
                c.AddInteger("ToIndex", to);
            });
        });
    };
    bind("OnColumnMoved", "TMovedEvent", moved("OnColumnMoved"));
    bind("OnRowMoved", "TMovedEvent", moved("OnRowMoved"));
    // The reply's "AllowChange" can veto the tab change.
    bind("OnChanging", "TTabChangingEvent", TTabChangingEvent([](TObject* s, bool& allow) {
             Forward(
                 s, "OnChanging", [&](TClientSender& c) { c.AddBoolean("AllowChange", allow); },
                 [&](TClientSender& c) { ReadBack(c, "AllowChange", allow); });
         }));

    // Data lists: named after the name they were created under.
    bind("OnInitGrid", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             ForwardDataList(s, "OnInitGrid", [&](TClientSender& c) {
                 // The cast cannot be null here: ForwardDataList returns before add runs when the
                 // sender is no data list.
                 c.AddString(InTable, dynamic_cast<IDataListEvents*>(s)->BoundGridName());
             });
         }));
    bind("OnSaveParams", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             vcl::TDispatchScope scope;
             // Checked here as well, because the widths are read before ForwardDataList makes its
             // own check.
             auto* dl = dynamic_cast<IDataListEvents*>(s);
             if (!dl) return;
             std::string widths = dl->ColumnsWidthText();
             // Empty widths send nothing at all, not an event with an empty value.
             if (widths.empty()) return;  // sent only for a bound grid with columns
             ForwardDataList(s, "OnSaveParams",
                             [&](TClientSender& c) { c.AddString(InColumnsWidth, widths); });
         }));
    bind("OnCloseGrid", "TNotifyEvent",
         vcl::TNotifyEvent([](TObject* s) { ForwardDataList(s, "OnCloseGrid", kNoPairs); }));
    // The sort type goes out as a one-character string; the reply's OutSort, read as a Boolean,
    // tells the list whether it sorted.
    bind("OnSort", "TDLSortEvent", TDLSortEvent([](TObject* s, int col, char type, bool& sorted) {
             ForwardDataList(
                 s, "OnSort",
                 [&](TClientSender& c) {
                     c.AddInteger(InCol, col);
                     c.AddString(InSortType, std::string(1, type));
                 },
                 [&](TClientSender& c) { ReadBack(c, OutSort, sorted); });
         }));
    bind("OnGetData", "TDLGetDataEvent",
         TDLGetDataEvent([](TObject* s, int begin, int count, int col) {
             ForwardDataList(s, "OnGetData", [&](TClientSender& c) {
                 // No rows asked: the list's timer asks whether its row count or rows changed,
                 // from the event loop and unseen by the user.
                 if (count == 0) c.WindowWorkFirst = c.WaitCursor = false;
                 c.AddInteger(InBeginRow, begin);
                 c.AddInteger(InCount, count);
                 c.AddInteger(InCol, col);
             });
         }));
    // With a title row shown the row is sent one less: grid row 3 goes out as 2. Without titles it
    // goes out unchanged.
    bind("OnDLDblClick", "TDLCellEvent", TDLCellEvent([](TObject* s, int col, int row) {
             ForwardDataList(s, "OnDLDblClick", [&](TClientSender& c) {
                 c.AddInteger(InCol, col);
                 c.AddInteger(InRow,
                              dynamic_cast<IDataListEvents*>(s)->TitleVisible() ? row - 1 : row);
             });
         }));
    // Unlike OnDLDblClick, this goes out under the sender's own component name; the column is sent
    // under PropMouseCol and the row is not shifted.
    bind("OnDLClick", "TDLCellEvent", TDLCellEvent([](TObject* s, int col, int row) {
             Forward(s, "OnDLClick", [&](TClientSender& c) {
                 c.AddInteger(PropMouseCol, col);
                 c.AddInteger(InRow, row);
             });
         }));
    bind("OnSelectCell", "TSelectCellEvent",
         TSelectCellEvent([](TObject* s, int col, int row, bool& can) {
             Forward(
                 s, "OnSelectCell",
                 [&](TClientSender& c) {
                     bool titles = false;
                     // Only Te3DLDrawGrid descendants with a readable TitleVisible property shift
                     // the row; any other sender sends the row unchanged.
                     if (s && s->ClassType().InheritsFrom("Te3DLDrawGrid")) {
                         const vcl::TPropInfo* p = vcl::GetPropInfo(*s, "TitleVisible");
                         if (p && p->HasGetter()) titles = vcl::PropAsBool(p->Get(*s));
                     }
                     c.AddBoolean("CanSelect", can);
                     c.AddInteger(InCol, col);
                     c.AddInteger(InRow, titles ? row - 1 : row);
                 },
                 [&](TClientSender& c) { ReadBack(c, "CanSelect", can); });
         }));
    // Local events: nothing is sent.
    bind("OnGetImage", "TGetImageEvent",
         TGetImageEvent([](TObject*, const std::string& name, vcl::TBitmap*& image) {
             // Answered locally from the client's images; the image is null when there is no
             // client.
             image = Client() ? Client()->GetImage(name) : nullptr;
         }));
    // Help is handled locally: the help call is suppressed and the event reports true. Nothing is
    // sent.
    bind("OnHelp", "THelpEvent", THelpEvent([](int, int, bool& callHelp) {
             callHelp = false;
             return true;
         }));
    bind("OnInvalidRegNo", "TInvalidRegNoEvent",
         TInvalidRegNoEvent([](TObject* s, bool& prev, int error) {
             // The previous-value flag and the error code go out, and the reply's flag, when
             // present, replaces the flag.
             Forward(
                 s, "OnInvalidRegNo",
                 [&](TClientSender& c) {
                     c.AddBoolean("PreviosValue", prev);
                     c.AddInteger("Error", error);
                 },
                 [&](TClientSender& c) { ReadBack(c, "PreviosValue", prev); });
         }));
    // Begin and end of an editor click share a factory that sends column, row and text; nothing is
    // read back.
    auto editorClick = [](const char* ev) {
        return TEditorClickEvent([ev](TObject* s, int col, int row, const std::string& text) {
            Forward(s, ev, [&](TClientSender& c) {
                c.AddInteger(InCol, col);
                c.AddInteger(InRow, row);
                c.AddString(InText, text);
            });
        });
    };
    bind("OnBeginEditorClick", "TEditorClickEvent", editorClick("OnBeginEditorClick"));
    bind("OnEndEditorClick", "TEditorClickEvent", editorClick("OnEndEditorClick"));
    auto node = [](const char* ev) {
        return TNodeEvent([ev](TObject* s, int id) {
            Forward(s, ev, [&](TClientSender& c) { c.AddInteger(InID, id); });
        });
    };
    // These five node events send only the node's ID.
    for (const char* ev :
         {"OnCollapsed", "OnExpanded", "OnEditingNode", "OnCancelEdit", "OnChangeNode"})
        bind(ev, "TNodeEvent", node(ev));
    // Allow events send their flag under an event-specific name (AllowCollapse, AllowExpansion,
    // AllowChange) and read it back under the same name.
    auto nodeAllow = [](const char* ev, const char* pair) {
        return TNodeAllowEvent([ev, pair](TObject* s, int id, bool& allow) {
            Forward(
                s, ev,
                [&](TClientSender& c) {
                    c.AddBoolean(pair, allow);
                    c.AddInteger(InID, id);
                },
                [&](TClientSender& c) { ReadBack(c, pair, allow); });
        });
    };
    bind("OnCollapsing", "TNodeAllowEvent", nodeAllow("OnCollapsing", "AllowCollapse"));
    bind("OnExpanding", "TNodeAllowEvent", nodeAllow("OnExpanding", "AllowExpansion"));
    bind("OnChangingNode", "TNodeAllowEvent", nodeAllow("OnChangingNode", "AllowChange"));
    bind("OnEditedNode", "TNodeEditedEvent",
         TNodeEditedEvent([](TObject* s, int id, std::string& text) {
             Forward(
                 s, "OnEditedNode",
                 [&](TClientSender& c) {
                     c.AddString(InText, text);
                     c.AddInteger(InID, id);
                 },
                 [&](TClientSender& c) {
                     // The edited text goes out and comes back under the same InText name; a reply
                     // without it keeps the user's text.
                     if (c.HasResult(InText)) text = c.Result(InText);
                 });
         }));
    bind("OnSectionClick", "TSectionClickEvent", TSectionClickEvent([](TObject* s, int index) {
             Forward(s, "OnSectionClick",
                     [&](TClientSender& c) { c.AddInteger("SectionIndex", index); });
         }));
    bind("OnCollButtonClick", "TCollButtonClickEvent",
         TCollButtonClickEvent([](TObject* s, const std::string& fn, int button, int item) {
             Forward(s, "OnCollButtonClick", [&](TClientSender& c) {
                 c.AddString("FunctionName", fn);
                 c.AddInteger("ButtonIndex", button);
                 c.AddInteger("MenuItemIndex", item);
             });
         }));
    // Sent as "<name>.OnProgress" rather than OnFormProgress, with no pairs and without the wait
    // cursor, so it reaches the same engine event as OnProgress.
    bind("OnFormProgress", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             vcl::TDispatchScope scope;
             auto c = SenderOf(s, "OnProgress");
             c->WaitCursor = false;
             RoundTrip(*c, kNoPairs, kNoPairs);
         }));
    bind("OnMaxValue", "TNotifyEvent", vcl::TNotifyEvent([](TObject* s) {
             Forward(s, "OnMaxValue", [&](TClientSender& c) {
                 auto* dialog = vcl::As<TFormGauge>(s);
                 // InCancel is true only when the sender is a TFormGauge whose Cancel is set; any
                 // other sender sends false.
                 c.AddBoolean(InCancel, dialog && dialog->Cancel());
             });
         }));
}

void TEventList::Notify(TObject* sender, const std::string& event) {
    Forward(sender, event, kNoPairs);
}

// FGate is false while the round trip runs, so an OnChange or OnExit raised during it (for example
// by a value the engine sets) returns at once without sending. The gate is reopened on both the
// normal and the exception path; without the catch, one failed send would silence these events for
// good.
void TEventList::Gated(TObject* sender, const std::string& event) {
    if (!FGate) return;
    vcl::TDispatchScope scope;
    auto s = SenderOf(sender, event);
    FGate = false;
    try {
        RoundTrip(*s, kNoPairs, kNoPairs);
    } catch (...) {
        FGate = true;
        throw;
    }
    FGate = true;
}

void TEventList::KeyUpDown(TObject* sender, uint16_t& key, vcl::TShiftState shift,
                           const char* event) {
    vcl::TDispatchScope scope;
    auto s = SenderOf(sender, event);
    std::string shortCut;
    // Key filtering applies only to senders made for a client form. A form with a non-empty
    // KeyFilter sends only keys that ShortCutName finds in it, with the shortcut's name; other
    // keys return before any message is built, and the key is left unchanged.
    if (s->ClientFormSender) {
        auto form = vcl::As<Te3_ClientForm>(sender);
        if (form && !form->KeyFilter.empty() &&
            !ShortCutName(form->KeyFilter, key, shift, shortCut))
            return;
    }
    RoundTrip(
        *s,
        [&](TClientSender& c) {
            c.AddString(g3::client::InShortCut, shortCut);
            c.AddInteger(g3::client::InKey, key);
            c.AddInteger(g3::client::InShift, shift);
        },
        [&](TClientSender& c) {
            // The reply's OutKey is read as an int and cast to 16 bits, so a value outside
            // 0..65535 wraps.
            int k = key;
            if (ReadBack(c, g3::client::OutKey, k)) key = static_cast<uint16_t>(k);
        });
}

// ---- callbacks and engine events -----------------------------------------------------------

void TEventList::SendCallbackResult(const std::string& callback, const std::string& result) {
    // The sender is created for the callback itself rather than the current form, and the result
    // goes out as a string.
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateForCallback(callback);
    RoundTrip(
        *s, [&](TClientSender& c) { c.AddString(g3::client::InModalResult, result); }, kNoPairs);
}

void TEventList::SendModalResult(const std::string& callback, int result) {
    SendToCurrentForm(callback,
                      [&](TClientSender& s) { s.AddInteger(g3::client::InModalResult, result); });
}

void TEventList::SendFileResult(const std::string& callback, const std::string& error) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        // Success is sent as 1; a failure is sent as -1 together with its error text.
        s.AddInteger(g3::client::InModalResult, error.empty() ? 1 : -1);
        if (!error.empty()) s.AddString(kInErrorText, error);
    });
}

void TEventList::SendCheckResult(const std::string& callback, int result, bool checked) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        s.AddInteger(g3::client::InModalResult, result);
        s.AddBoolean("Checked", checked);
    });
}

void TEventList::SendFilesResult(const std::string& callback, bool confirmed,
                                 const std::string& files, int filterIndex, int64_t totalSize) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        // Here the modal result goes out as a Boolean, unlike the integer sent by SendModalResult.
        s.AddBoolean(g3::client::InModalResult, confirmed);
        s.AddString("Files", files);
        s.AddInteger("FilterIndex", filterIndex);
        s.AddInteger("FileSize", totalSize);
    });
}

void TEventList::SendDirectoryResult(const std::string& callback, bool confirmed,
                                     const std::string& directory) {
    SendToCurrentForm(callback, [&](TClientSender& s) {
        s.AddBoolean(g3::client::InModalResult, confirmed);
        s.AddString(g3::client::InDirectory, directory);
    });
}

void TEventList::SendFilesSize(const std::string& callback, int64_t totalSize) {
    SendToCurrentForm(callback, [&](TClientSender& s) { s.AddInteger("FilesSize", totalSize); });
}

std::string TEventList::GetDictionaryWord(const std::string& key, const std::string& defaultText) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed(g3::client::OnDictionaryWord);
    // The key and the default text both go out.
    RoundTrip(
        *s,
        [&](TClientSender& c) {
            c.AddString(g3::client::InUnilang, key);
            c.AddString(g3::client::InUnitext, defaultText);
        },
        kNoPairs);
    // The reply's text is trimmed; a reply that lacks it returns defaultText unchanged.
    if (s->HasResult(g3::client::OutLangText)) return vcl::Trim(s->Result(g3::client::OutLangText));
    return defaultText;
}

void TEventList::SendClientMessage(const std::string& nameEngine, const std::string& uid,
                                   int localId, const std::string& mid, const std::string& mstring,
                                   const std::string& mtype) {
    vcl::TDispatchScope scope;
    auto s = TClientSender::CreateNamed(g3::client::OnMessage);
    // All six message fields go out as pairs, and nothing is read back.
    RoundTrip(
        *s,
        [&](TClientSender& c) {
            c.AddString("NameEngine", nameEngine);
            c.AddString("UID", uid);
            c.AddInteger("LocalID", localId);
            c.AddString("MID", mid);
            c.AddString("MString", mstring);
            c.AddString("MType", mtype);
        },
        kNoPairs);
}

void TEventList::ActivateClientForm(TObject* sender) {
    // Makes the form current, as OnActivate does, but sends nothing; senders that are no client
    // form, or calls made when there is no client, are ignored.
    if (auto f = vcl::As<Te3_ClientForm>(sender))
        if (Client()) Client()->SetCurrentForm(f);
}

}  // namespace e3
