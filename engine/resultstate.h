#pragma once

#include <QString>

// Result state of a lane; the index is stored as "resultCode", the name as "resultString".
struct ResultState
{
    enum Value : int {
        NotStarted = 0,
        NotFinished = 1,
        Finished = 2,
        Win = 3,
        Loose = 4,
        FoulStart = 5,
        BreakOut = 6,
        WrongStart = 7,
        Disqual = 8,
        TechFail = 9,
    };

    // Empty for an index outside 0 to 9.
    static QString name(int index);
};
