/*
 * Animates a label's caption with trailing dots driven by a Qt timer. The timer is created in the
 * constructor and owned by the label. ShowProgress starts the timer and stops it, and each timeout
 * runs Tick, which adds a dot or returns to the plain caption. SetCaption records the plain
 * caption, while Tick writes through the base label so the dots never become part of it.
 */
#include "e3ProgressLabel.h"

#include <QTimer>
#include <QWidget>

namespace e3 {

TClassInfo& Te3ProgressLabel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3ProgressLabel", &Te3_Label::StaticClass(),
                     [](TComponent* o) { return new Te3ProgressLabel(o); });
        using L = Te3ProgressLabel;
        vcl::TPropBuilder<L>(c)
            .Str("Caption", &L::Caption, &L::SetCaption)
            .Int("MaxDotCount", &L::MaxDotCount, &L::SetMaxDotCount)
            .Int("Interval", &L::Interval, &L::SetInterval)
            .Bool("ShowProgress", &L::ShowProgress, &L::SetShowProgress);
        return c;
    }();
    return info;
}

TClassInfo& Te3_ProgressLabel::StaticClass() {
    static TClassInfo info("Te3_ProgressLabel", &Te3ProgressLabel::StaticClass(),
                           [](TComponent* o) { return new Te3_ProgressLabel(o); });
    return info;
}

// The ticks run on the windowing thread (a Qt timer): the caption is only ever changed there,
// and the nested loops of engine round trips and progress steps keep the timer going.
Te3ProgressLabel::Te3ProgressLabel(TComponent* owner) : Te3_Label(owner), FTimer(new QTimer()) {
    FTimer->setInterval(FInterval);
    FTimer->setSingleShot(false);
    // In design mode the timeout is never connected, so a designed label never changes its caption
    // even while its timer runs.
    if (!(ComponentState() & vcl::csDesigning))
        QObject::connect(FTimer, &QTimer::timeout, [this] { Tick(); });
}

Te3ProgressLabel::~Te3ProgressLabel() {
    FTimer->stop();
    delete FTimer;
}

void Te3ProgressLabel::SetCaption(const std::string& c) {
    Te3_Label::SetCaption(c);
    FBaseCaption = c;
}

void Te3ProgressLabel::SetInterval(int v) {
    if (v == FInterval) return;
    FInterval = v;
    // A negative interval is stored as given, but the timer gets 0.
    FTimer->setInterval(std::max(0, v));
}

void Te3ProgressLabel::SetShowProgress(bool v) {
    if (v == FShowProgress) return;
    FShowProgress = v;
    if (v) {
        FTimer->start();
    } else {
        FTimer->stop();
        // Stopping removes the dots. DotCount keeps its value, so a restart goes on from it.
        Te3_Label::SetCaption(FBaseCaption);
    }
}

bool Te3ProgressLabel::TimerActive() const {
    return FTimer->isActive();
}
int Te3ProgressLabel::TimerInterval() const {
    return FTimer->interval();
}

void Te3ProgressLabel::Tick() {
    if (FDotCount < FMaxDotCount) {
        // Appends to the shown caption. With MaxDotCount 3 and "Wait", the ticks give "Wait.",
        // "Wait..", "Wait...", and then "Wait" again with the count at 0.
        Te3_Label::SetCaption(Caption() + ".");
        ++FDotCount;
    } else {
        Te3_Label::SetCaption(FBaseCaption);
        FDotCount = 0;
    }
    // repaint paints at once instead of waiting for the event loop, so the dots show even during
    // long work.
    if (QWidget* w = PeerIfAny()) w->repaint();
}

}  // namespace e3
