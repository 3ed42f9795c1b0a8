// Docking into a page control: a docked client gets a sheet of its own, which goes when the
// client leaves.
#include "e3PageControl.h"
#include "vclForms.h"

namespace e3 {

bool Te3CustomPageControl::CustomDockDrop(TControl& client, vcl::TAlign) {
    // A client that has its sheet here already is refused.
    if (auto* own = vcl::As<Te3TabSheet>(client.Parent()); own && own->PageControl() == this)
        return false;
    auto* sheet = new Te3TabSheet(this);
    try {
        if (vcl::As<vcl::TCustomForm>(&client)) {
            std::string caption = client.Caption();
            sheet->SetCaption(caption.substr(0, caption.find_first_of("\r\n")));
        }
        sheet->SetPageControl(this);
        client.SetParent(sheet);
        client.SetAlign(vcl::alClient);
        sheet->SetTabVisible(client.Visible());
        if (client.Visible()) SetActivePage(sheet);
    } catch (...) {
        if (client.Parent() == sheet) client.SetParent(nullptr);
        delete sheet;
        throw;
    }
    return true;
}

void Te3CustomPageControl::CustomUnDock(TControl& client) {
    client.SetAlign(vcl::alNone);
    auto* sheet = vcl::As<Te3TabSheet>(client.Parent());
    if (!sheet || sheet->PageControl() != this) return;
    client.SetParent(nullptr);
    Te3TabSheet* next = FindNextPage(sheet, true);
    if (next && next != sheet) SetActivePage(next);
    if (!FDestroyingPages && !Destroying()) delete sheet;
}

}  // namespace e3
