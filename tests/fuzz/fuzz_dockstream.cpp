// Fuzz target of the dock tree's layout stream: any bytes loaded into a site with three
// controls, then laid out, hit-tested, saved and emptied.
#include <cstdint>
#include <string_view>

#include "../attach/DockFakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    attachtest::TFakeSite site;
    for (const char* name : {"A", "B", "C"}) site.Make(name);
    e3::Tg3DockTree tree(site);
    tree.LoadFromStream(std::string_view(reinterpret_cast<const char*>(data), size));
    tree.ResetBounds(true);
    int code;
    for (int x = 0; x < 500; x += 97)
        for (int y = 0; y < 300; y += 61) tree.HitTest(x, y, code);
    tree.FrameRects();
    try {
        tree.SaveToStream();
    } catch (const e3::EDockError&) {
    }
    if (!site.Clients.empty()) {
        site.Clients.front()->Visible = !site.Clients.front()->Visible;
        tree.VisibilityChanged(*site.Clients.front(), site.Clients.front()->Visible);
    }
    for (auto* c : site.Clients) tree.RemoveControl(*c);
    return 0;
}
