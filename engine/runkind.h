#pragma once

#include <QString>

struct RunKind
{
    enum Value : int {
        Practice = 0,
        Qualify = 1,
        Final = 2,
    };

    // Empty for an unknown index.
    static QString name(int index);
};
