import QtQuick 2.15
import QtQuick.Window 2.15

// A window whose bindings hold the start-up objects, as the screens' do.
Window {
    id: bindingsWindow
    objectName: "bindingsWindow"
    property var runResults: currentRunModel.runResults
    property var nextResults: nextRunModel.runResults
    property string mainController: JSON.stringify(tarselSystem.mainController)
    property string apiKey: apiKeyStore.apiKey
    property string folder: dataLocation
    visible: false
}
