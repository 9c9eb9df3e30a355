#pragma once

#include <QByteArray>

// The ESC/POS commands the receipt printers are sent besides raster images,
// as pure byte builders.
namespace EscPos {

// ESC @: initialise the printer.
QByteArray init();
// GS P 0 10 (motion units), ESC J n (feed n vertical units), LF.
QByteArray feed(int n);
// ESC a n: 0 left, 1 centre, 2 right.
QByteArray align(int n);
// ESC ! m with font B 0x01, bold 0x08, double height 0x10, double width 0x20, underline 0x80.
QByteArray printMode(int fontB, int bold, int doubleHeight, int doubleWidth, int underline);

} // namespace EscPos
