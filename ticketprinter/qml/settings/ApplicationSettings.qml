import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import AppStyle 1.0

Item {
    id: apSettings
    objectName: "apSettings"

    property alias serverAddressField: processingServerAddress
    property alias apiKeyField: processingServerApiKey
    // The address last handed to the server link; null while it holds its own default.
    property var sentServerAddress: null

    // The field's default is the link's own: showing it at start sends nothing.
    function sendServerAddress(address) {
        var held = sentServerAddress !== null ? sentServerAddress : hostDataExchanger.defaultServerAddress
        if (address === held)
            return
        sentServerAddress = address
        hostDataExchanger.setServerAddress(address)
    }

    GridLayout {
        id: appSettingsGrid
        objectName: "appSettingsGrid"
        property bool isVertical: mainWindow.isVertical
        anchors.fill: parent
        anchors.margins: 10
        flow: isVertical ? GridLayout.TopToBottom : GridLayout.LeftToRight

        GroupBox {
            title: qsTr("Сервер")
            font.pointSize: AppStyle.fontSize
            Layout.fillWidth: appSettingsGrid.isVertical
            Layout.preferredWidth: 400
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                anchors.fill: parent

                Settings {
                    fileName: dataLocation + "/settings.ini"
                    category: "ProcessingSettings"
                    property alias processingServerAddress: processingServerAddress.text
                }

                Label {
                    text: qsTr("Адрес сервера управления гонкой")
                    font.pointSize: AppStyle.fontSize
                }
                TextField {
                    id: processingServerAddress
                    objectName: "processingServerAddress"
                    selectByMouse: true
                    Layout.fillWidth: true
                    font.pointSize: AppStyle.fontSize
                    text: hostDataExchanger.defaultServerAddress
                    onTextChanged: apSettings.sendServerAddress(text)
                }

                Label {
                    text: qsTr("API ключ")
                    font.pointSize: AppStyle.fontSize
                }
                // Not kept in settings.ini: the key store holds it.
                TextField {
                    id: processingServerApiKey
                    objectName: "processingServerApiKey"
                    selectByMouse: true
                    Layout.fillWidth: true
                    font.pointSize: AppStyle.fontSize
                    echoMode: TextInput.Password
                    property string applied: ""

                    // A half-typed key would drop the connection and announce itself.
                    function apply() {
                        keyPause.stop()
                        if (text === applied)
                            return
                        applied = text
                        hostDataExchanger.setApiKey(text)
                        apiKeyStore.setApiKey(text)
                    }
                    onTextEdited: keyPause.restart()
                    onEditingFinished: apply()

                    Timer {
                        id: keyPause
                        objectName: "keyPause"
                        interval: 1000
                        onTriggered: processingServerApiKey.apply()
                    }
                }
            }
        }
    }

    Connections {
        target: apiKeyStore
        function onApiKeyLoaded(key) {
            if (key === "" || key === processingServerApiKey.applied)
                return
            processingServerApiKey.applied = key
            processingServerApiKey.text = key
            hostDataExchanger.setApiKey(key)
        }
    }

    Component.onCompleted: apiKeyStore.load()
}
