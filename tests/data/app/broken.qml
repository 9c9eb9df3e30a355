import QtQuick 2.15

// A main window whose root object cannot be created.
NoSuchWindowType {
}
