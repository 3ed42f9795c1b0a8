// The designated-states page: the designated states of the forms database as a check list,
// kept as the [Countries] section of the suite configuration with "BR" always present.
#pragma once

#include <mutex>
#include <string>

#include "LibExchange.h"
#include "g3Serv.h"
#include "u3Classes.h"

namespace tool {

// The lock under which [Countries] is rewritten.
std::mutex& CountryListLock();

class TFormLiveUpdate : public g3::TServerForm {
public:
    explicit TFormLiveUpdate(TExchangeOf of);
    void Init(g3::TServerUser& s);
    void ClickCheck(g3::TServerUser& s);
    void SaveCountryList(g3::TServerUser& s);
    void ResetCountryList(g3::TServerUser& s);
    static void LoadStates(TExchangeSession& x);

private:
    TLUStates& States(TExchangeSession& x);
    TExchangeOf FOf;
};

}  // namespace tool
