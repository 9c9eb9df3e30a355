#pragma once

// Registers MPrintDeviceManager, MPrintDevice and MListModel under
// "com.pelnar.bluetooth" 1.0 and makes the built-in print logo
// "qrc:///defaultPrintLogo" available. Start-up calls it once, before the QML
// engine loads the screens.
void registerPrintingQmlTypes();

// Makes printing's own resources (the built-in logo) available; safe to call often.
void initPrintingResources();
