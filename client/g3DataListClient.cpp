// The data list of the client and its registration.
#include "g3DataListClient.h"

namespace e3 {

TClassInfo& TDGDataListClient::StaticClass() {
    static TClassInfo info("TDGDataListClient", &TCustomDGDataList::StaticClass(),
                           [](TComponent* o) { return new TDGDataListClient(o); });
    return info;
}

void RegisterDataListClient() {
    RegisterControlClass(TCustomDGDataList::StaticClass(), "");
    RegisterControlClass(TDGDataListClient::StaticClass(), "");
    // Known by name like the grid's other classes; nothing creates them by name.
    vcl::RegisterClass(TDLColumn::StaticClass());
    vcl::RegisterClass(TDLColumnTitle::StaticClass());
    SetDataListNameStore([](vcl::TComponent& list, const std::string& name) {
        if (auto* dl = vcl::As<TCustomDGDataList>(&list)) dl->SetEngineName(name);
    });
}

}  // namespace e3
