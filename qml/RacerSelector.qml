import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// The picker of one lane's racer: a number field with a live-filtered list of the
// registered racers, a clear button and, for handicap races, a DIAL-IN field. The choice
// goes to the holder's run model (`runDataModel`); for the live run the start
// preparation goes to the timing link as well.
ColumnLayout {
    id: selectorLayout
    objectName: "selectorLayout"

    property string mId: ""
    property alias model: racersSelector.model
    property Item nextTabItem: null
    property Item nextDialInItem: null
    property var extOnActivated: null
    property var otherRacerSelector: null
    property var lastNum: null
    property var raceFilter: ""
    property alias btnClear: btnClear
    property alias combobox: racersSelector
    property alias searchText: searchText
    property alias dialInText: dialInText
    property alias currentItem: racersSelector.currentItem
    property alias layoutDirection: racerNameRowLayout.layoutDirection

    readonly property var runModel: typeof runDataModel !== "undefined" ? runDataModel : null
    readonly property bool isVertical: typeof mainWindow !== "undefined" && !!mainWindow && !!mainWindow.isVertical
    readonly property bool mirrored: layoutDirection === Qt.RightToLeft
    // Set while the selector itself changes its list's filter or row: the row that
    // follows the racer is then set by the step that made the change.
    property bool ownListChange: false
    // Set while the row only follows the racer to where the list now shows it.
    property bool followingRow: false
    // Set while the selector sets the row itself (not the operator, not the list).
    property bool ownIndexChange: false

    onRaceFilterChanged: {
        if (model && typeof model.setRaceFilter === "function")
            model.setRaceFilter(raceFilter);
    }

    function text(value) {
        return value === undefined || value === null ? "" : String(value);
    }
    function hasRegistration(item) {
        return !!item && item.regUuid !== undefined && item.regUuid !== null && item.regUuid !== "";
    }
    function setListSearch(value) {
        if (!model)
            return;
        ownListChange = true;
        model.setSearchText(value);
        ownListChange = false;
    }
    function selectIndex(index) {
        ownIndexChange = true;
        racersSelector.currentIndex = index;
        ownIndexChange = false;
    }
    function followToIndex(index) {
        followingRow = true;
        racersSelector.currentIndex = index;
        followingRow = false;
    }
    function itemAt(index) {
        return model ? model.get(index) : ({});
    }

    // When the run has no name yet, practice and qualification runs are numbered after
    // the run log's runs.
    function autoRunName() {
        var document = runModel.runResults || ({});
        if (text(document.runName) !== "" || runModel.runKind === 2)
            return;
        var listed = typeof runLogModel !== "undefined" && runLogModel ? runLogModel.uniqRunsCount : 0;
        runModel.setRunName("Заезд № " + (listed + 1));
    }
    function laneCopy(document) {
        var copy = JSON.parse(JSON.stringify(document || ({})));
        if (!copy[mId] || typeof copy[mId] !== "object")
            copy[mId] = {};
        return copy;
    }
    function prepareStartWithNum(num) {
        var copy = laneCopy(runModel.runResults);
        copy[mId].racerData = {num: num};
        tarselSystem.prepareStart(copy);
    }
    function prepareStartWithItem(item) {
        var copy = laneCopy(runModel.runResults);
        var racerData = copy[mId].racerData && typeof copy[mId].racerData === "object" ? copy[mId].racerData : {};
        for (var key in item)
            racerData[key] = item[key];
        copy[mId].racerData = racerData;
        tarselSystem.prepareStart(copy);
    }

    function indexChanged() {
        if (followingRow)
            return;
        // The list emptied under the selection (a reload, a filter): the face keeps the
        // run's racer and the run model is not told.
        if (!ownIndexChange && racersSelector.currentIndex === -1 && racersSelector.count === 0)
            return;
        currentItem = itemAt(racersSelector.currentIndex);
        if (runModel) {
            if (!racersSelector.skipIndexChange) {
                runModel.updateRegisteredRacer(mId, currentItem);
                autoRunName();
            }
            if (!runModel.isArchive)
                prepareStartWithItem(currentItem);
        }
        racersSelector.skipIndexChange = false;
    }

    // The list's rows changed (a reload, update lines, a filter): the row follows the
    // chosen racer without the run model being told.
    function followRacer() {
        if (ownListChange || !model || !hasRegistration(currentItem))
            return;
        var uuid = currentItem.regUuid;
        var count = model.rowCount();
        for (var row = 0; row < count; ++row) {
            var item = model.get(row);
            if (item.regUuid === uuid) {
                if (row !== racersSelector.currentIndex)
                    followToIndex(row);
                currentItem = item;
                return;
            }
        }
        if (racersSelector.currentIndex !== -1)
            followToIndex(-1);
    }

    // The selection is kept across the number field's filter when the list closes.
    function keepAcrossFilter() {
        if (!model)
            return;
        var source = model.sourceIndex(racersSelector.currentIndex);
        setListSearch(searchText.text);
        var index = model.filteredIndex(source);
        if (index !== racersSelector.currentIndex)
            followToIndex(index);
        if (index !== -1 || source !== -1)
            currentItem = model.get(index);
    }

    function reset() {
        lastNum = null;
        searchText.text = "";
        selectIndex(-1);
        currentItem = {};
        setListSearch("");
        dialInText.wide = false;
        dialInText.text = "00.000";
    }
    function setCurrentUuid(val, skipPairRequest) {
        var racerData = val && val.racerData && typeof val.racerData === "object" ? val.racerData : {};
        if (!hasRegistration(racerData)) {
            selectIndex(-1);
            currentItem = {};
            searchText.text = text(racerData.num);
            return;
        }
        ownListChange = true;
        var index = model ? model.getIndexByUuid(racerData.regUuid) : -1;
        ownListChange = false;
        if (index !== -1) {
            // Only an index change clears the flag again: set for none, it would make the
            // operator's next pick skip the run model.
            if (index !== racersSelector.currentIndex) {
                racersSelector.skipIndexChange = !!skipPairRequest;
                selectIndex(index);
            } else if (!hasRegistration(currentItem)) {
                currentItem = itemAt(index);
            }
        } else {
            // A racer not in this list is shown from the run's own data.
            followToIndex(-1);
            currentItem = racerData;
        }
    }
    // `v` in milliseconds. A dial-in of 100 s or more does not fit the mask: it is shown
    // whole without one, so that it is never written back cut.
    function setDialInTime(v) {
        var ms = Number(v);
        if (!(ms > 0)) {
            dialInText.wide = false;
            dialInText.text = "00.000";
            return;
        }
        var seconds = (ms / 1000).toFixed(3);
        dialInText.wide = ms >= 100000;
        dialInText.text = ms < 10000 ? "0" + seconds : seconds;
    }

    function clearLane() {
        reset();
        if (!runModel)
            return;
        runModel.updateRacerNum(mId, "", true, false);
        runModel.setDialIn(mId, dialInText.text);
        if (!runModel.isArchive)
            prepareStartWithNum("");
    }

    spacing: 2

    GridLayout {
        id: racerNameRowLayout
        objectName: "racerNameRowLayout"
        Layout.fillWidth: true
        flow: selectorLayout.isVertical ? GridLayout.TopToBottom : GridLayout.LeftToRight
        columns: selectorLayout.isVertical ? 1 : 2
        rows: selectorLayout.isVertical ? 2 : 1

        ComboBox {
            id: racersSelector
            objectName: "racersSelector"

            property var currentItem: null
            property bool skipIndexChange: false

            Layout.fillWidth: true
            flat: true
            editable: false
            indicator: null
            currentIndex: -1
            textRole: "num"
            font.pointSize: AppStyle.fontSize

            contentItem: RacerRow {
                id: faceRow
                objectName: "faceRow"
                item: racersSelector.currentItem
                layoutDirection: racerNameRowLayout.layoutDirection
            }
            delegate: ItemDelegate {
                id: listRow
                objectName: "listRow"
                width: racersSelector.popup.width
                highlighted: racersSelector.highlightedIndex === index
                contentItem: RacerRow {
                    id: listRowContent
                    objectName: "listRowContent"
                    item: model.item
                    layoutDirection: racerNameRowLayout.layoutDirection
                }
            }
            // A narrow box gets a list 350 wide; a mirrored one grows it to the left.
            popup.width: Math.max(racersSelector.width, 350)
            popup.x: selectorLayout.mirrored ? racersSelector.width - popup.width : 0
            // Escape belongs to the number field, which closes the list itself.
            popup.closePolicy: Popup.CloseOnPressOutsideParent
            // The rows are made only while the list is shown: typing refilters the view at
            // every key, and rows still being made for an older filter are not wanted.
            popup.contentItem: ListView {
                id: listRows
                objectName: "listRows"
                clip: true
                implicitHeight: contentHeight
                model: racersSelector.popup.visible ? racersSelector.delegateModel : null
                currentIndex: racersSelector.highlightedIndex
                highlightMoveDuration: 0
                ScrollIndicator.vertical: ScrollIndicator {
                    id: listScroll
                    objectName: "listScroll"
                }
            }

            onCurrentIndexChanged: selectorLayout.indexChanged()
            // Set from a pick until the list has closed: closing gives the focus back, so
            // the holder's step (which moves it on) follows the close.
            property bool pickPending: false

            onActivated: {
                searchText.text = "";
                if (popup.visible)
                    pickPending = true;
                else if (selectorLayout.extOnActivated)
                    selectorLayout.extOnActivated();
            }
            Connections {
                id: listClosed
                objectName: "listClosed"
                target: racersSelector.popup
                // The selection is kept across the field's filter.
                function onClosed() {
                    selectorLayout.keepAcrossFilter();
                    if (racersSelector.pickPending) {
                        racersSelector.pickPending = false;
                        if (selectorLayout.extOnActivated)
                            selectorLayout.extOnActivated();
                    }
                }
            }
        }

        RowLayout {
            id: numberRow
            objectName: "numberRow"
            Layout.fillWidth: selectorLayout.isVertical
            layoutDirection: racerNameRowLayout.layoutDirection

            TextField {
                id: searchText
                objectName: "searchText"
                placeholderText: qsTr("№")
                horizontalAlignment: TextInput.AlignHCenter
                selectByMouse: true
                inputMethodHints: Qt.ImhDialableCharactersOnly
                font.pointSize: selectorLayout.isVertical ? AppStyle.mobileEditFontSize : AppStyle.fontSize
                Layout.preferredWidth: selectorLayout.isVertical ? 100 : 80
                Layout.fillWidth: selectorLayout.isVertical
                validator: RegExpValidator {
                    regExp: /[0-9a-zA-Z]+/
                }
                KeyNavigation.tab: selectorLayout.nextTabItem

                // The text last confirmed: Enter followed by a focus move finishes the
                // editing twice, and the second time must not confirm it again (nor
                // confirm the field emptied by the first).
                property string confirmedText: ""

                // The operator's number, once: from Enter, a focus move or a holder.
                function confirmNumber() {
                    if (text !== "" && text !== confirmedText)
                        updateRacerCommon(true);
                }
                function updateRacerCommon(forced) {
                    var model = selectorLayout.model;
                    var runModel = selectorLayout.runModel;
                    var typed = text;
                    if (model && model.containsNum(typed)) {
                        text = "";
                        selectorLayout.setListSearch("");
                        selectorLayout.selectIndex(model.getIndexByNum(typed));
                    } else if (runModel) {
                        runModel.updateRacerNum(selectorLayout.mId, typed, forced);
                        if (!runModel.isArchive) {
                            selectorLayout.prepareStartWithNum(typed);
                            selectorLayout.autoRunName();
                        }
                    }
                    confirmedText = text;
                    racersSelector.popup.close();
                }

                onActiveFocusChanged: {
                    if (activeFocus)
                        selectAll();
                }
                onTextEdited: {
                    var model = selectorLayout.model;
                    if (!model)
                        return;
                    selectorLayout.setListSearch(text);
                    var count = model.rowCount();
                    selectorLayout.selectIndex(-1);
                    racersSelector.currentItem = {};
                    if (count === 0)
                        racersSelector.popup.close();
                    else if (count < 20)
                        racersSelector.popup.open();
                }
                onTextChanged: confirmedText = ""
                onEditingFinished: confirmNumber()
                Keys.onEscapePressed: {
                    text = "";
                    selectorLayout.selectIndex(-1);
                    racersSelector.popup.close();
                    selectorLayout.setListSearch("");
                }
            }
            IconButton {
                id: btnClear
                objectName: "btnClear"
                text: "3"
                onClicked: selectorLayout.clearLane()
            }
        }
    }

    Connections {
        id: modelRows
        objectName: "modelRows"
        target: selectorLayout.model ? selectorLayout.model : null
        ignoreUnknownSignals: true
        function onRowsInserted() {
            selectorLayout.followRacer();
        }
        function onRowsRemoved() {
            selectorLayout.followRacer();
        }
        function onRowsMoved() {
            selectorLayout.followRacer();
        }
        function onModelReset() {
            selectorLayout.followRacer();
        }
        function onLayoutChanged() {
            selectorLayout.followRacer();
        }
        function onDataChanged(topLeft, bottomRight) {
            var row = racersSelector.currentIndex;
            if (row >= 0 && row >= topLeft.row && row <= bottomRight.row)
                selectorLayout.currentItem = selectorLayout.itemAt(row);
        }
    }

    RowLayout {
        id: dialInRow
        objectName: "dialInRow"
        visible: typeof mainWindow !== "undefined" && !!mainWindow && !!mainWindow.isHandicapUsed
        layoutDirection: racerNameRowLayout.layoutDirection

        Label {
            id: dialInLabel
            objectName: "dialInLabel"
            text: "DIAL-IN"
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
        }
        DialInField {
            id: dialInText
            objectName: "dialInText"
            mId: selectorLayout.mId
            runModel: selectorLayout.runModel
            nextDialInItem: selectorLayout.nextDialInItem
        }
    }
}
