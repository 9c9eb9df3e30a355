#pragma once

// The program's screens: "qrc:/main.qml" and the units beside it.
namespace MivaroQml {

// The screens live in a static library, whose resource initialiser the linker
// would drop: start-up calls this before the engine loads "qrc:/main.qml".
void init();

// The style singleton "AppStyle" 1.0 from "qrc:/Style.qml".
void registerStyle();

} // namespace MivaroQml
