/*
 * Implements the shared control conventions: accelerator stripping, property-name lists, the
 * enabled rule, passing a Boolean down to children, the class table, pseudo-property arguments and
 * the painting of the mandatory mark. The class table is a process-wide, mutex-guarded pair: a row
 * vector in registration order and an index from upper-cased name to row. RegisterControlClass and
 * RegisterPlainClass fill it through PutRow, TranslatableClasses copies it, and
 * ClassPropertyIsTranslatable reads it. IsTranslatableProperty defers to
 * Ie3Translatable::PropertyIsTranslatable, which in turn asks the table about the object's class.
 */
#include "e3Common.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "u3StrLib.h"

namespace e3 {

// A lone '&' is dropped and the next character is kept; a doubled one yields a single '&'.
// Example: "Sa&ve && Close" becomes "Save & Close", and a trailing '&' vanishes.
std::string WithoutAccel(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// This is a substring test, so a partial name matches: "CAP" is found in "CAPTION HINT". An empty
// name is refused because it would match any list.
bool NameInList(const std::string& propertyName, const char* list) {
    if (propertyName.empty()) return false;
    return std::string(list).find(vcl::UpperCase(propertyName)) != std::string::npos;
}

bool NameInFramedList(const std::string& propertyName, const char* framedList) {
    if (propertyName.empty()) return false;
    return std::string(framedList).find(" " + vcl::UpperCase(propertyName) + " ") !=
           std::string::npos;
}

bool IsTranslatableProperty(TComponent* c, const std::string& propertyName) {
    if (!c) return false;
    if (auto t = dynamic_cast<Ie3Translatable*>(c)) return t->PropertyIsTranslatable(propertyName);
    // Menu items do not implement Ie3Translatable, so their fixed list is checked here by class
    // ancestry.
    if (c->ClassType().InheritsFrom("TMenuItem")) return NameInList(propertyName, "CAPTION HINT");
    return false;
}

bool ParentPublishesEnabling(const TControl& c) {
    TWinControl* p = c.Parent();
    if (!p) return false;
    const vcl::TPropInfo* info = vcl::GetPropInfo(*p, "Enabling");
    return info && info->Kind == vcl::TPropKind::Boolean && info->HasGetter();
}

bool ParentIsPassing(const TControl& c) {
    if (!ParentPublishesEnabling(c)) return false;
    return vcl::PropAsBool(vcl::GetPropValue(*c.Parent(), "Enabling"));
}

// Without a parent the value is applied as is. While the parent passes its Enabling down, the call
// comes from the container, so the control's own wish is kept; otherwise v becomes the wish.
// Disabling always applies. Enabling applies only when the parent, if it publishes Enabling, is
// enabled and the wish is true, and, for lockBlocks kinds, the control is not locked. Otherwise
// nothing is applied and the current state stays.
void ApplyEnabledRule(TControl& c, bool v, bool& wish, bool lockBlocks, bool locked,
                      const std::function<void(bool)>& apply) {
    if (!c.Parent()) {
        apply(v);
        return;
    }
    bool passing = ParentIsPassing(c);
    if (!passing) wish = v;
    if (!v) {
        apply(false);
        return;
    }
    bool allowed = !(ParentPublishesEnabling(c) && (!c.Parent()->Enabled() || !wish));
    if (lockBlocks && locked) allowed = false;
    if (allowed) apply(true);
}

void PassToChildren(TWinControl& parent, const char* propName, bool value,
                    const std::function<bool(TControl*)>& skip) {
    // Children without a setter for the property are skipped silently, so mixed child kinds need
    // no filtering by the caller.
    auto children = parent.ControlList();
    for (TControl* ch : children) {
        if (skip && skip(ch)) continue;
        const vcl::TPropInfo* info = vcl::GetPropInfo(*ch, propName);
        if (!info || !info->HasSetter()) continue;
        info->Set(*ch, vcl::TPropValue(value));
    }
}

namespace {

struct TClassTable {
    std::mutex Lock;
    std::vector<TTranslatableClass> Rows;                // registration order
    std::unordered_map<std::string, std::size_t> Index;  // upper-cased name -> row
};

TClassTable& ClassTable() {
    static TClassTable table;
    return table;
}

// Registering a name again (compared upper-cased) overwrites its row in place, so the row keeps
// its first position in registration order.
void PutRow(TTranslatableClass row) {
    TClassTable& t = ClassTable();
    std::lock_guard<std::mutex> g(t.Lock);
    const std::string key = vcl::UpperCase(row.Name);
    auto it = t.Index.find(key);
    if (it != t.Index.end()) {
        t.Rows[it->second] = std::move(row);
        return;
    }
    t.Index.emplace(key, t.Rows.size());
    t.Rows.push_back(std::move(row));
}

}  // namespace

void RegisterControlClass(const TClassInfo& cls, const std::string& translatableList,
                          bool formOrFrame) {
    vcl::RegisterClass(cls);
    TTranslatableClass row;
    row.Name = cls.Name();
    row.Parent = cls.Parent() ? cls.Parent()->Name() : std::string();
    row.Answers = true;
    // The list is upper-cased once here, so lookups only need to upper-case the property name.
    row.Properties = vcl::UpperCase(translatableList);
    row.FormOrFrame = formOrFrame;
    PutRow(std::move(row));
}

void RegisterPlainClass(const std::string& className, const std::string& parentClassName,
                        bool formOrFrame) {
    TTranslatableClass row;
    row.Name = className;
    row.Parent = parentClassName;
    row.FormOrFrame = formOrFrame;
    PutRow(std::move(row));
}

std::vector<TTranslatableClass> TranslatableClasses() {
    TClassTable& t = ClassTable();
    std::lock_guard<std::mutex> g(t.Lock);
    return t.Rows;
}

bool ClassPropertyIsTranslatable(const TClassInfo& cls, const std::string& propertyName) {
    TClassTable& t = ClassTable();
    std::lock_guard<std::mutex> g(t.Lock);
    // The loop walks from cls up through its ancestors, passing over unregistered names and rows
    // whose Answers is false. The first answering row decides, even when its list is empty (then
    // the answer is false). A list starting with a blank is treated as framed and matched by whole
    // name only.
    for (const TClassInfo* c = &cls; c; c = c->Parent()) {
        auto it = t.Index.find(vcl::UpperCase(c->Name()));
        if (it == t.Index.end() || !t.Rows[it->second].Answers) continue;
        const std::string& list = t.Rows[it->second].Properties;
        if (!list.empty() && list.front() == ' ')
            return NameInFramedList(propertyName, list.c_str());
        return NameInList(propertyName, list.c_str());
    }
    return false;
}

bool Ie3Translatable::PropertyIsTranslatable(const std::string& propertyName) const {
    // An implementer that is not a TPersistent has no class to look up, so it answers false.
    auto* self = dynamic_cast<const vcl::TPersistent*>(this);
    return self && ClassPropertyIsTranslatable(self->ClassType(), propertyName);
}

std::string PseudoArg(const std::string& value, int index) {
    // A negative index is clamped to 0, so it reads the first argument.
    return u3::GetField(value, std::max(index, 0), "<|>");
}

int PseudoIntArg(const std::string& value, int index) {
    return static_cast<int>(vcl::StrToInt64(PseudoArg(value, index)));
}

void PaintMandatoryMark(QWidget& surface, const TMandatoryMark& mark, const vcl::TControl& owner,
                        const std::array<int, 6>& points) {
    if (!mark.Show || !owner.Parent()) return;
    // Brush and pen share the colour, so the triangle is filled solid with a matching outline.
    QPainter p(&surface);
    const QColor c = vcl::ColorToQColor(owner.Enabled() ? mark.Color : vcl::clGray);
    p.setBrush(c);
    p.setPen(c);
    QPolygon tri;
    tri << QPoint(points[0], points[1]) << QPoint(points[2], points[3])
        << QPoint(points[4], points[5]);
    p.drawPolygon(tri);
}

}  // namespace e3
