#pragma once

#include <QString>

// Fixed-width texts of times, differences and speeds for the scoreboards' columns.
// A missing value is a few blanks around one gap byte (02 or 03, a gap of that many
// pixels on the board), so that an empty column keeps about the width of a filled one.
// Times and differences are in ms, speeds in tenths of km/h; INT_MIN is a missing time.
// Every sum and negation is done in 64 bits, so no value overflows.

// Form argument of the two-form functions: 1 is the left form, anything else the right.
enum ScoreboardTextForm { LeftForm = 1, RightForm = 2 };

QString formatTimeMs(int ms, bool negativesShown);
QString formatEtMs(int ms, int form, bool negativesShown);
QString formatLapTime(int ms);
QString formatMinSecHundredths(int ms);
QString formatSecHundredths(int ms);
QString formatDiffTime(int ms);
QString formatSpeedTenths(int tenths, int form);
QString formatSpeedTenthsAlt(int tenths, int form);
