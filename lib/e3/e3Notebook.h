// Notebook: a stack of pages without tabs; exactly one page is shown, chosen by PageIndex or
// by the page's caption.
#pragma once

#include "e3Containers.h"

namespace e3 {

// One page of a notebook.
class TPage : public vcl::TCustomControl {
    VCL_CLASS(TPage)
public:
    explicit TPage(TComponent* owner);
    void SetCaption(const std::string& c) override { FCaption = c; }

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;
};

class Te3CustomNotebook : public vcl::TCustomControl, public Ie3Translatable, public IPagedControl {
    VCL_CLASS(Te3CustomNotebook)
public:
    explicit Te3CustomNotebook(TComponent* owner);
    ~Te3CustomNotebook() override;

    // The page list seen as strings (captions) with the pages as objects.
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TPage* Page(int i) const {
        return i >= 0 && i < PageCount() ? FPages[static_cast<size_t>(i)] : nullptr;
    }
    std::string PageCaption(int i) const;
    void SetPageCaption(int i, const std::string& s);
    void InsertPage(int i, const std::string& caption);
    void AppendPage(const std::string& caption) { InsertPage(PageCount(), caption); }
    void DeletePage(int i);
    void ClearPages();
    void MovePage(int i, int j);
    // All pages replaced by one page per line of the text.
    std::string PagesText() const;
    void SetPagesText(const std::string& text);

    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int v);
    std::string ActivePage() const;
    void SetActivePage(const std::string& caption);
    // The page shown now, or nullptr.
    TPage* ShownPage() const;
    bool SetFocusValue() const { return FSetFocus; }

    void AddPage(const std::string& pageName) override;
    void Loaded() override;
    const TClassInfo& PublishedClass() const override;

protected:
    // Places (or scrolls) its children itself.
    bool ArrangesChildren() const override { return true; }
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void ShowOnly(int index);
    std::vector<TPage*> FPages;
    int FPageIndex = 0;
    bool FSetFocus = false;
};

class Te3Notebook : public Te3CustomNotebook {
    VCL_CLASS(Te3Notebook)
public:
    explicit Te3Notebook(TComponent* owner) : Te3CustomNotebook(owner) {}
};

class Te3_Notebook : public Te3Notebook {
    VCL_CLASS(Te3_Notebook)
public:
    explicit Te3_Notebook(TComponent* owner) : Te3Notebook(owner) {}
};

}  // namespace e3
