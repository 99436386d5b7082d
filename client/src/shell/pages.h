#pragma once
// Every page of the client, registered once with the navigator: its id, the
// view that draws it, the permission keys that show it, its title, its icon
// and its place in the side menu. The side menu is built from this list; a
// new screen becomes reachable by adding its line here.
#include <QStringList>

namespace rv {

class Navigator;

// The Reports entry shows for staff allowed any one of these.
const QStringList& reportPermissions();

// Registers the pages (again: each id replaces its earlier entry).
void registerPages(Navigator& navigator);

}  // namespace rv
