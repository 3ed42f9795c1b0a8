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
    SetDataListNameStore([](vcl::TComponent& list, const std::string& name) {
        if (auto* dl = vcl::As<TCustomDGDataList>(&list)) dl->SetEngineName(name);
    });
}

}  // namespace e3
