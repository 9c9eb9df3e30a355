import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import AppStyle 1.0
import com.pelnar.bluetooth 1.0
import "settingsrules.js" as SettingsRules

// The application settings page: every value is kept in the program's INI file and handed
// to its facade when it changes, also when a stored value is restored at start. The API
// key lives in the secret store, never in the file.
Item {
    id: appSettings
    objectName: "appSettings"

    property alias printTicketOnClose: cbPrintTicketOnClose.checked
    property alias printCount: sbPrintCount.value
    property alias closeOnFinish: cbCloseOnFinish.checked
    property alias closeOnFinishTimeout: sbCloseOnFinishTimeout.text
    property alias bt: bt

    readonly property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null
    readonly property var scoreboards: typeof scoreboardController !== "undefined" ? scoreboardController : null
    readonly property var timingLink: typeof tarselSystem !== "undefined" ? tarselSystem : null
    readonly property var keyStore: typeof apiKeyStore !== "undefined" ? apiKeyStore : null
    // The key last handed to the server link and the timing link.
    property string appliedApiKey: ""
    // The address last handed to the server link; null while it holds its own default.
    property var sentServerAddress: null

    // The field's default is the link's own: showing it at start sends nothing.
    function sendServerAddress(address) {
        if (!serverLink)
            return;
        var held = sentServerAddress !== null ? sentServerAddress : serverLink.defaultServerAddress;
        if (address === held)
            return;
        sentServerAddress = address;
        serverLink.setServerAddress(address);
    }

    function applyApiKey(key) {
        apiKeyIdleTimer.stop();
        if (key === appliedApiKey)
            return;
        appliedApiKey = key;
        if (serverLink)
            serverLink.setApiKey(key);
        if (timingLink)
            timingLink.setApiKey(key);
        if (keyStore && keyStore.apiKey !== key)
            keyStore.setApiKey(key);
    }

    MPrintDeviceManager {
        id: bt
        objectName: "bt"
    }

    Settings {
        id: scoreboardSettings
        objectName: "scoreboardSettings"
        category: "ScoreboardSettings"
        fileName: dataLocation + "/settings.ini"
        property alias reverseScoreboard: cbReverseScoreboard.checkState
        property alias scoreboardBrightness: scoreboardBrightness.value
        property alias printTicketOnClose: cbPrintTicketOnClose.checked
        property alias printTicketCount: sbPrintCount.value
    }
    Settings {
        id: xmasTreeSettings
        objectName: "xmasTreeSettings"
        category: "XmasTreeSettings"
        fileName: dataLocation + "/settings.ini"
        property alias xmasTreeBrightness: xmasTreeBrightness.value
    }
    Settings {
        id: timingSettings
        objectName: "timingSettings"
        category: "TimingSettings"
        fileName: dataLocation + "/settings.ini"
        property alias closeOnFinish: cbCloseOnFinish.checked
        property alias closeOnFinishTimeout: sbCloseOnFinishTimeout.text
    }
    Settings {
        id: processingSettings
        objectName: "processingSettings"
        category: "ProcessingSettings"
        fileName: dataLocation + "/settings.ini"
        property alias processingServerAddress: processingServerAddress.text
    }
    Settings {
        id: autoStartSettings
        objectName: "autoStartSettings"
        category: "AutoStartSettings"
        fileName: dataLocation + "/settings.ini"
        property alias minimumTime: minimumTime.text
        property alias stageToStartTime: stageToStartTime.text
        property alias totalTimeoutTime: totalTimeoutTime.text
    }

    // A stored key reaches the links at once, so the first request carries it.
    Connections {
        id: keyStoreConnections
        objectName: "keyStoreConnections"
        target: appSettings.keyStore
        function onApiKeyLoaded(apiKey) {
            apiKeyField.text = apiKey;
            appSettings.applyApiKey(apiKey);
        }
    }
    Component.onCompleted: {
        if (keyStore && keyStore.loaded) {
            apiKeyField.text = keyStore.apiKey;
            applyApiKey(keyStore.apiKey);
        }
    }

    // Each key change would drop the server connection and greet the server with half a
    // key: the key goes out after a pause in typing or when the field is left.
    Timer {
        id: apiKeyIdleTimer
        objectName: "apiKeyIdleTimer"
        interval: SettingsRules.apiKeyIdleMs
        onTriggered: appSettings.applyApiKey(apiKeyField.text)
    }

    ScrollView {
        id: appSettingsScroll
        objectName: "appSettingsScroll"
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth

        GridLayout {
            id: appSettingsGrid
            objectName: "appSettingsGrid"

            property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false

            width: appSettingsScroll.availableWidth
            columns: isVertical ? 1 : 3
            flow: isVertical ? GridLayout.TopToBottom : GridLayout.LeftToRight

            GroupBox {
                id: scoreboardBox
                objectName: "scoreboardBox"
                title: qsTr("Табло")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    id: scoreboardColumn
                    objectName: "scoreboardColumn"
                    CheckBox {
                        id: cbReverseScoreboard
                        objectName: "cbReverseScoreboard"
                        text: qsTr("Развернуть табло")
                        onCheckStateChanged: {
                            if (appSettings.scoreboards)
                                appSettings.scoreboards.setReversion(checkState === Qt.Checked);
                        }
                    }
                    Label {
                        id: scoreboardBrightnessLabel
                        objectName: "scoreboardBrightnessLabel"
                        text: qsTr("Яркость табло")
                    }
                    Slider {
                        id: scoreboardBrightness
                        objectName: "scoreboardBrightness"
                        from: 1
                        to: 16
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: 16
                        onValueChanged: {
                            if (appSettings.scoreboards)
                                appSettings.scoreboards.setBrightness(value);
                        }
                    }
                }
            }

            GroupBox {
                id: xmasTreeBox
                objectName: "xmasTreeBox"
                title: qsTr("Светофор")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    id: xmasTreeColumn
                    objectName: "xmasTreeColumn"
                    Label {
                        id: xmasTreeBrightnessLabel
                        objectName: "xmasTreeBrightnessLabel"
                        text: qsTr("Яркость светофора")
                    }
                    Slider {
                        id: xmasTreeBrightness
                        objectName: "xmasTreeBrightness"
                        from: 1
                        to: 20
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: 20
                        onValueChanged: {
                            if (appSettings.timingLink)
                                appSettings.timingLink.setXmasTreeBrightness(value);
                        }
                    }
                }
            }

            GroupBox {
                id: printTicketBox
                objectName: "printTicketBox"
                title: qsTr("Печать чека")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    id: printTicketColumn
                    objectName: "printTicketColumn"
                    CheckBox {
                        id: cbPrintTicketOnClose
                        objectName: "cbPrintTicketOnClose"
                        text: qsTr("Печатать чек\nпри закрытии")
                    }
                    SpinBox {
                        id: sbPrintCount
                        objectName: "sbPrintCount"
                        from: 1
                        to: 10
                        value: 1
                        Layout.preferredWidth: 120
                        enabled: cbPrintTicketOnClose.checked
                    }
                }
            }

            GroupBox {
                id: autoFinishBox
                objectName: "autoFinishBox"
                title: qsTr("Автофиниш")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    id: autoFinishColumn
                    objectName: "autoFinishColumn"
                    CheckBox {
                        id: cbCloseOnFinish
                        objectName: "cbCloseOnFinish"
                        text: qsTr("Закрывать заезд\nпосле финиша")
                    }
                    RowLayout {
                        id: closeDelayRow
                        objectName: "closeDelayRow"
                        Label {
                            id: closeDelayLabel
                            objectName: "closeDelayLabel"
                            text: qsTr("Задержка")
                        }
                        TextField {
                            id: sbCloseOnFinishTimeout
                            objectName: "sbCloseOnFinishTimeout"
                            text: "5000"
                            inputMethodHints: Qt.ImhDigitsOnly
                            // The same range the close timer accepts.
                            validator: IntValidator {
                                bottom: SettingsRules.closeDelayBottom
                                top: SettingsRules.closeDelayTop
                            }
                        }
                    }
                }
            }

            GroupBox {
                id: serverBox
                objectName: "serverBox"
                title: qsTr("Сервер")
                font.pointSize: AppStyle.fontSize
                Layout.preferredWidth: 400
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    id: serverColumn
                    objectName: "serverColumn"
                    width: parent.width
                    Label {
                        id: serverAddressLabel
                        objectName: "serverAddressLabel"
                        text: qsTr("Адрес сервера управления гонкой")
                    }
                    TextField {
                        id: processingServerAddress
                        objectName: "processingServerAddress"
                        Layout.fillWidth: true
                        // The server link's own default, so that field and link agree.
                        text: appSettings.serverLink ? appSettings.serverLink.defaultServerAddress : ""
                        onTextChanged: appSettings.sendServerAddress(text)
                    }
                    Label {
                        id: apiKeyLabel
                        objectName: "apiKeyLabel"
                        text: qsTr("API ключ")
                    }
                    TextField {
                        id: apiKeyField
                        objectName: "apiKeyField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        onTextEdited: apiKeyIdleTimer.restart()
                        onEditingFinished: appSettings.applyApiKey(text)
                    }
                }
            }

            GroupBox {
                id: autoStartBox
                objectName: "autoStartBox"
                title: qsTr("Параметры автостарта, мс")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                GridLayout {
                    id: autoStartGrid
                    objectName: "autoStartGrid"
                    columns: 2
                    Label {
                        id: minimumTimeLabel
                        objectName: "minimumTimeLabel"
                        text: "Minimum"
                    }
                    TextField {
                        id: minimumTime
                        objectName: "minimumTime"
                        text: "600"
                        horizontalAlignment: TextInput.AlignRight
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: IntValidator {
                            bottom: SettingsRules.autoStartBottom
                            top: SettingsRules.autoStartTop
                        }
                        onTextChanged: {
                            if (appSettings.timingLink)
                                appSettings.timingLink.setAutoStartParams(text, "", "");
                        }
                    }
                    Label {
                        id: stageToStartTimeLabel
                        objectName: "stageToStartTimeLabel"
                        text: "Stage To Start"
                    }
                    TextField {
                        id: stageToStartTime
                        objectName: "stageToStartTime"
                        text: "1100"
                        horizontalAlignment: TextInput.AlignRight
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: IntValidator {
                            bottom: SettingsRules.autoStartBottom
                            top: SettingsRules.autoStartTop
                        }
                        onTextChanged: {
                            if (appSettings.timingLink)
                                appSettings.timingLink.setAutoStartParams("", text, "");
                        }
                    }
                    Label {
                        id: totalTimeoutTimeLabel
                        objectName: "totalTimeoutTimeLabel"
                        text: "Total timeout"
                    }
                    TextField {
                        id: totalTimeoutTime
                        objectName: "totalTimeoutTime"
                        text: "11000"
                        horizontalAlignment: TextInput.AlignRight
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: IntValidator {
                            bottom: SettingsRules.autoStartBottom
                            top: SettingsRules.autoStartTop
                        }
                        onTextChanged: {
                            if (appSettings.timingLink)
                                appSettings.timingLink.setAutoStartParams("", "", text);
                        }
                    }
                }
            }

            GroupBox {
                id: bluetoothBox
                objectName: "bluetoothBox"
                title: qsTr("Bluetooth Принтер")
                font.pointSize: AppStyle.fontSize
                Layout.fillWidth: appSettingsGrid.isVertical
                Layout.alignment: Qt.AlignTop
                RowLayout {
                    id: bluetoothRow
                    objectName: "bluetoothRow"
                    Button {
                        id: chooseBluetoothPrinter
                        objectName: "chooseBluetoothPrinter"
                        text: qsTr("Выбрать")
                        onClicked: {
                            var component = Qt.createComponent("MBluetoothList.qml");
                            if (component.status !== Component.Ready) {
                                console.warn("Bluetooth printer list: " + component.errorString());
                                return;
                            }
                            var list = component.createObject(mainWindow, {bt: bt});
                            if (list)
                                list.forceActiveFocus();
                        }
                    }
                    Label {
                        id: savedBluetoothName
                        objectName: "savedBluetoothName"
                        color: "green"
                        textFormat: Text.PlainText
                        text: bt.savedBluetoothName
                    }
                }
            }
        }
    }
}
