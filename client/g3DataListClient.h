// The data list of the client: the control library's data list with the event map and handler
// parameter lists that the engine's replies fill, created by "_Create" under its list name.
#pragma once

#include "e3DataList.h"
#include "g3ClientSender.h"

namespace e3 {

class TDGDataListClient : public TCustomDGDataList, public IEventMapOwner {
    VCL_CLASS(TDGDataListClient)
public:
    explicit TDGDataListClient(TComponent* owner) : TCustomDGDataList(owner) {}
    TNameValueList& EventMap() override { return FEventMap; }
    TNameValueList& ParamLists() override { return FParamLists; }

private:
    TNameValueList FEventMap;
    TNameValueList FParamLists;
};

// Registers the class by name and keeps the list name of every list "_Create" makes (again
// when called again).
void RegisterDataListClient();

}  // namespace e3
