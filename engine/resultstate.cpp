#include "resultstate.h"

QString ResultState::name(int index)
{
    // "loose" is the spelling every stored run and peer relies on.
    static const char *const names[] = {"notStarted", "notFinished", "finished",   "win",     "loose",
                                        "foulStart",  "breakOut",    "wrongStart", "disqual", "techFail"};
    if (index < 0 || index >= int(sizeof(names) / sizeof(names[0])))
        return QString();
    return QLatin1String(names[index]);
}
