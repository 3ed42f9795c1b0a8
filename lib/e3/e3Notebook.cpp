/*
 * A notebook of captioned pages, each a child control, of which at most one is shown; FPages and
 * FPageIndex together name that page. Pages are inserted, deleted, moved, or rebuilt from a
 * line-separated text. Showing a page goes through ShowOnly, which raises and aligns the chosen
 * page and hides the rest; SetPageIndex also moves the focus off a hidden page and raises
 * ONPAGECHANGED. While loading, PageIndex is only stored, and Loaded later shows that page or
 * clears the index when it names none.
 */
#include "e3Notebook.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include "e3Containers.h"

#include "vclForms.h"
#include "vclPeer.h"

namespace e3 {

// ---- TPage --------------------------------------------------------------------------------------

TClassInfo& TPage::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("TPage", &vcl::TCustomControl::StaticClass(),
                     [](TComponent* o) { return new TPage(o); });
        vcl::TPropBuilder<TPage>(c).Str("Caption", &TPage::Caption, &TPage::SetCaption);
        return c;
    }();
    return info;
}

TPage::TPage(TComponent* owner) : vcl::TCustomControl(owner) {
    // Pages start hidden; only ShowOnly makes one visible.
    FVisible = false;
}

QWidget* TPage::CreatePeer(QWidget* parentWidget) {
    auto* w = new QWidget(parentWidget);
    w->setAutoFillBackground(true);
    return w;
}

// ---- notebook -----------------------------------------------------------------------------------

TClassInfo& Te3CustomNotebook::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3CustomNotebook", &vcl::TCustomControl::StaticClass(),
                     [](TComponent* o) { return new Te3CustomNotebook(o); });
        return c;
    }();
    return info;
}

TClassInfo& Te3Notebook::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Notebook", &Te3CustomNotebook::StaticClass(),
                     [](TComponent* o) { return new Te3Notebook(o); });
        using N = Te3Notebook;
        vcl::TPropBuilder<N>(c)
            .Str("ActivePage", &N::ActivePage, &N::SetActivePage)
            .Int("PageIndex", &N::PageIndex, &N::SetPageIndex)
            .Str("Pages", &N::PagesText, &N::SetPagesText);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Notebook::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Notebook", &Te3Notebook::StaticClass(),
                     [](TComponent* o) { return new Te3_Notebook(o); });
        using N = Te3_Notebook;
        vcl::TPropBuilder<N> b(c);
        b.Bool("_SetFocus", &N::SetFocusValue, [](N& x, bool) { x.SetFocus(); });
        PublishEvents(
            b, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp",
                "OnPageChanged", "OnStartDock", "OnStartDrag"});
        PublishStandard(c,
                        "Ctl3D DragCursor DragKind DragMode Constraints ImeMode Parent ParentCtl3D "
                        "ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomNotebook::Te3CustomNotebook(TComponent* owner) : vcl::TCustomControl(owner) {
    FWidth = 150;
    FHeight = 150;
    // Starting at -1 keeps InsertPage's SetPageIndex(0) from being skipped as an unchanged index,
    // so the first page is shown.
    FPageIndex = -1;
    InsertPage(0, "Default");
}

Te3CustomNotebook::~Te3CustomNotebook() {
    BeginDestroy();
    FPages.clear();  // the pages are owned components and go with the notebook
}

const TClassInfo& Te3CustomNotebook::PublishedClass() const {
    return Te3CustomNotebook::StaticClass();
}

QWidget* Te3CustomNotebook::CreatePeer(QWidget* parentWidget) {
    return new QWidget(parentWidget);
}

std::string Te3CustomNotebook::PageCaption(int i) const {
    TPage* p = Page(i);
    if (!p) throw vcl::EVclError("List index out of bounds (" + std::to_string(i) + ")");
    return p->Caption();
}

void Te3CustomNotebook::SetPageCaption(int i, const std::string& s) {
    TPage* p = Page(i);
    if (!p) throw vcl::EVclError("List index out of bounds (" + std::to_string(i) + ")");
    p->SetCaption(s);
}

void Te3CustomNotebook::InsertPage(int i, const std::string& caption) {
    if (i < 0 || i > PageCount())
        throw vcl::EVclError("List index out of bounds (" + std::to_string(i) + ")");
    auto* p = new TPage(this);
    p->SetCaption(caption);
    p->SetParent(this);
    FPages.insert(FPages.begin() + i, p);
    // The page that was shown keeps being the shown one until the new page takes over.
    if (FPageIndex >= i && FPageIndex >= 0 && PageCount() > 1) ++FPageIndex;
    SetPageIndex(i);
}

void Te3CustomNotebook::DeletePage(int i) {
    TPage* p = Page(i);
    if (!p) throw vcl::EVclError("List index out of bounds (" + std::to_string(i) + ")");
    // Kept so the event below fires only when a different page ends up shown.
    TPage* shown = ShownPage();
    FPages.erase(FPages.begin() + i);
    delete p;
    if (FPages.empty()) {
        FPageIndex = -1;
        return;
    }
    // Page 0 becomes the shown page; it is shown even when PageIndex already read 0.
    FPageIndex = -1;
    ShowOnly(0);
    FPageIndex = 0;
    // Deleting page 1 of A,B,C while B is shown fires the event for A; deleting C while A is shown
    // does not.
    if (FPages[0] != shown && !Loading()) FireNotify("ONPAGECHANGED");
}

void Te3CustomNotebook::ClearPages() {
    std::vector<TPage*> pages;
    // FPages is emptied before the pages are deleted; FPageIndex is left as it was, so callers
    // reset it.
    pages.swap(FPages);
    for (TPage* p : pages) delete p;
}

void Te3CustomNotebook::MovePage(int i, int j) {
    // Page returns null outside the list, which becomes the list index error here.
    if (!Page(i) || !Page(j)) throw vcl::EVclError("List index out of bounds");
    if (i == j) return;
    TPage* shown = ShownPage();
    std::swap(FPages[static_cast<size_t>(i)], FPages[static_cast<size_t>(j)]);
    // PageIndex keeps naming the page that is shown.
    auto it = std::find(FPages.begin(), FPages.end(), shown);
    // Example: A,B,C with A shown, MovePage(0,2) gives C,B,A and PageIndex 2; no event is raised.
    if (it != FPages.end()) FPageIndex = static_cast<int>(it - FPages.begin());
}

std::string Te3CustomNotebook::PagesText() const {
    std::string s;
    // Each caption ends with CRLF, so no pages give an empty text.
    for (TPage* p : FPages) s += p->Caption() + "\r\n";
    return s;
}

void Te3CustomNotebook::SetPagesText(const std::string& text) {
    ClearPages();
    FPageIndex = -1;
    std::string line;
    auto flush = [&] {
        AppendPage(line);
        line.clear();
    };
    // CR, LF, CRLF and "||" each end a line, and empty lines become pages with empty captions:
    // "A||B\r\n\r\nC" gives A, B, "" and C.
    for (size_t k = 0; k < text.size(); ++k) {
        char ch = text[k];
        if (ch == '\r' || ch == '\n') {
            flush();
            // CRLF counts as one separator, not two.
            if (ch == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else if (ch == '|' && k + 1 < text.size() && text[k + 1] == '|') {
            flush();
            ++k;
        } else {
            line += ch;
        }
    }
    // Trailing text without a separator still becomes a page; an empty remainder adds none.
    if (!line.empty()) flush();
}

TPage* Te3CustomNotebook::ShownPage() const {
    return Page(FPageIndex);
}

void Te3CustomNotebook::ShowOnly(int index) {
    TPage* np = Page(index);
    if (!np) return;
    // Raising first keeps the new page on top of its siblings while they overlap.
    if (QWidget* w = np->PeerIfAny()) w->raise();
    np->SetAlign(vcl::alClient);
    np->SetVisible(true);
    AlignControls();
    for (TPage* p : FPages)
        if (p != np) p->SetVisible(false);
}

void Te3CustomNotebook::SetPageIndex(int v) {
    // No range check while loading; Loaded validates the stored index.
    if (Loading()) {
        FPageIndex = v;
        return;
    }
    // An unchanged or out-of-range index is ignored silently, with no event.
    if (v == FPageIndex || v < 0 || v >= PageCount()) return;
    // The focus leaves a page that is hidden: it goes to the notebook, and from there to the
    // first control of the page shown.
    vcl::TCustomForm* form = ParentForm();
    if (form && FormFocusInside(*this)) form->SetActiveControl(this);
    ShowOnly(v);
    FPageIndex = v;
    if (form && form->ActiveControl() == this) SelectFirstControl(*this);
    FireNotify("ONPAGECHANGED");
}

std::string Te3CustomNotebook::ActivePage() const {
    TPage* p = ShownPage();
    return p ? p->Caption() : std::string();
}

void Te3CustomNotebook::SetActivePage(const std::string& caption) {
    // The first page with a matching caption wins; no match leaves the shown page as it is.
    for (int i = 0; i < PageCount(); ++i)
        if (FPages[static_cast<size_t>(i)]->Caption() == caption) {
            SetPageIndex(i);
            return;
        }
}

void Te3CustomNotebook::AddPage(const std::string& pageName) {
    AppendPage(pageName);
    TPage* p = FPages.back();
    // Page 0 is selected, not the added page; if 0 was already shown nothing changes.
    SetPageIndex(0);
    try {
        p->SetName(pageName);
    } catch (...) {
        // A name taken already leaves the page unnamed; its caption still finds it.
    }
}

void Te3CustomNotebook::Loaded() {
    TCustomControl::Loaded();
    int v = FPageIndex;
    // A stored index naming no page is reset to -1 and nothing is shown.
    if (Page(v))
        ShowOnly(v);
    else
        FPageIndex = -1;
}

}  // namespace e3
