// The program's dock tree on the class library's dock sites: each site with DockSite and
// UseDockManager gets a Tg3DockTree that lays out its docked controls, caption bars above
// them that float or close a docked form, and splitters between them.
#pragma once

#include <QFont>
#include <string>

#include "g3DockTree.h"
#include "vclDocking.h"

class QPainter;

namespace e3 {

// Installs the program's dock tree as the default dock-tree class (the start-up block does).
void InstallDockTree();
// The dock tree of a site, or nullptr when it has none.
Tg3CustomDockTree* DockTreeOf(vcl::TWinControl& site);
// The dock-tree view of a control docked into a site with a dock tree, or nullptr.
IDockClient* DockClientOf(vcl::TWinControl& site, vcl::TControl& control);

// Paints the dock frame (caption bar) of a docked control into `frame`: a docked form gets a
// gradient bar with its caption and restore and close buttons, any other control two grip
// lines and a close button.
void PaintDockFrame(QPainter& p, const TDockRect& frame, bool grabbersOnTop, bool form,
                    const std::string& caption, const QFont& font);
// One raised grip line over the rectangle's outer pixels.
void PaintGripLine(QPainter& p, const TDockRect& r);

}  // namespace e3
