import QtQml 2.14
import QtQml.Models 2.14

// The six racer selectors' lists as the screens read them: each row's roles by
// name, and the views' lookups called with JS values.
QtObject {
    id: root

    readonly property var views: [leftRacersListModel, rightRacersListModel, leftNextRacersListModel,
        rightNextRacersListModel, leftArchiveRacersListModel, rightArchiveRacersListModel]
    property int changedRows: 0

    property list<QtObject> lists: [
        Instantiator { model: leftRacersListModel; delegate: row },
        Instantiator { model: rightRacersListModel; delegate: row },
        Instantiator { model: leftNextRacersListModel; delegate: row },
        Instantiator { model: rightNextRacersListModel; delegate: row },
        Instantiator { model: leftArchiveRacersListModel; delegate: row },
        Instantiator { model: rightArchiveRacersListModel; delegate: row }
    ]

    property Component row: Component {
        QtObject {
            readonly property var item: model.item
            readonly property string displayText: model.displayText
            readonly property string num: model.num
            readonly property string name: model.name
        }
    }

    property Connections leftChanges: Connections {
        target: leftRacersListModel
        function onDataChanged(topLeft, bottomRight) {
            root.changedRows += bottomRight.row - topLeft.row + 1
        }
    }

    function rowsOf(listIndex) {
        var list = lists[listIndex]
        var rows = []
        for (var i = 0; i < list.count; ++i) {
            var delegate = list.objectAt(i)
            rows.push({
                "regUuid": delegate.item.regUuid,
                "registrations": delegate.item.additionalRegistrations.length,
                "displayText": delegate.displayText,
                "num": delegate.num,
                "name": delegate.name
            })
        }
        return rows
    }

    function search(listIndex, text) {
        views[listIndex].setSearchText(text)
        return views[listIndex].rowCount()
    }

    function filterRace(listIndex, raceUuid) {
        views[listIndex].setRaceFilter(raceUuid)
        return lists[listIndex].count
    }

    function lookups(listIndex, item, regUuid, num) {
        var view = views[listIndex]
        var none = view.get(-1)
        return {
            "noneIsEmpty": typeof none === "object" && none !== null && Object.keys(none).length === 0,
            "pastLastIsEmpty": Object.keys(view.get(view.rowCount())).length === 0,
            "firstNum": view.get(0).num,
            "indexOf": view.getIndexOf(item),
            "indexByUuid": view.getIndexByUuid(regUuid),
            "indexByNum": view.getIndexByNum(num),
            "containsNum": view.containsNum(num),
            "itemByUuid": view.getItemByUuid(regUuid),
            "itemByNum": view.getItemByNum(num),
            "sourceOfFirst": view.sourceIndex(0),
            "viewOfSourceZero": view.filteredIndex(0),
            "unknownName": view.getItemByUuid("no-such-registration").name
        }
    }
}
