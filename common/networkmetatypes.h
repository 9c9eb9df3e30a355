#pragma once

#include <QHostAddress>
#include <QMetaType>

// Network types that cross threads in queued signals. Declared once here so that
// every subsystem includes the same declaration.
Q_DECLARE_METATYPE(QHostAddress)
