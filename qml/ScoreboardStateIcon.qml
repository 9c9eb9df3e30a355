import QtQuick 2.15
import AppStyle 1.0

// The small label of one LED scoreboard (or of the ticket printer): green while online.
Rectangle {
    id: scoreboardStateIcon
    objectName: "scoreboardStateIcon"

    property var scoreboardState: null
    property bool isOnline: !!scoreboardState && !!scoreboardState.connected
    property string caption: qsTr("Табло ") + (scoreboardState && scoreboardState.scoreboardType !== undefined
                                               ? scoreboardState.scoreboardType : "")

    width: 80
    height: 25
    color: isOnline ? "green" : "grey"

    Text {
        id: captionText
        objectName: "captionText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: scoreboardStateIcon.caption
        color: "white"
        font.pointSize: AppStyle.fontSize
    }
}
