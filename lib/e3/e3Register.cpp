// Registration of the control library's classes by name, and of their translatable
// properties in the engine's table, when the library starts.
#include <mutex>

#include "e3Common.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "g3TranslatableRegistry.h"
#include "vclForms.h"

namespace e3 {

void RegisterControlClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The class library's own ancestors, so that ancestry tests by name work.
        g3::RegisterPlainClass("TComponent", "TPersistent");
        g3::RegisterPlainClass("TControl", "TComponent");
        g3::RegisterPlainClass("TWinControl", "TControl");
        g3::RegisterPlainClass("TCustomControl", "TWinControl");
        g3::RegisterPlainClass("TCustomForm", "TWinControl", true);
        g3::RegisterPlainClass("TForm", "TCustomForm", true);
        vcl::RegisterClass(vcl::TForm::StaticClass());

        const struct {
            const TClassInfo& Cls;
            const char* List;
        } classes[] = {
            {Te3CustomPanel::StaticClass(), "CAPTION HINT"},
            {Te3Panel::StaticClass(), "CAPTION HINT"},
            {Te3_Panel::StaticClass(), "CAPTION HINT"},
            {Te3CustomLabel::StaticClass(), "CAPTION HINT"},
            {Te3Label::StaticClass(), "CAPTION HINT"},
            {Te3_Label::StaticClass(), "CAPTION HINT"},
            {Te3CustomEdit::StaticClass(), "HINT"},
            {Te3Edit::StaticClass(), "HINT"},
            {Te3_Edit::StaticClass(), "HINT"},
            {Te3CustomSpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3SpeedButton::StaticClass(), "CAPTION HINT"},
            {Te3_SpeedButton::StaticClass(), "CAPTION HINT"},
        };
        for (const auto& c : classes) RegisterControlClass(c.Cls, c.List);
    });
}

namespace {
// The library registers its classes when the program starts.
const bool kRegistered = [] {
    RegisterControlClasses();
    return true;
}();
}  // namespace

}  // namespace e3
