// The about window's logic: name, version and the help desk's contact details.
#pragma once

#include "g3Serv.h"

namespace tool {

class TUser;

class TFormAbout : public g3::TServerForm {
public:
    TFormAbout();
    void FormAbout_OnShow(TUser& session);
};

}  // namespace tool
