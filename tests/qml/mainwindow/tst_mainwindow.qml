import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import AppStyle 1.0

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    property var window: null

    function openMainWindow() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        var created = createTemporaryObject(component, null);
        verify(created !== null);
        return created;
    }

    function part(name) {
        var found = findChild(window, name);
        verify(found !== null, name);
        return found;
    }

    function resizeWindowed(width, height) {
        window.visibility = Window.Windowed;
        window.width = width;
        window.height = height;
        tryCompare(window, "width", width);
        tryCompare(window, "height", height);
        waitForRendering(window.contentItem);
    }

    function initTestCase() {
        mivaroHarness.arm();
    }

    function init() {
        window = openMainWindow();
        tryCompare(window, "active", true);
    }

    function cleanup() {
        AppStyle.screenKind = AppStyle.Desktop;
        window = null;
    }

    function test_window() {
        compare(window.title, "Mivaro");
        compare(window.visibility, Window.Maximized);
        compare(window.isHandicapUsed, false);
        var tabs = part("tabBar");
        compare(tabs.count, 3);
        compare(tabs.itemAt(0).text, "Хронометраж");
        compare(tabs.itemAt(1).text, "Заезды");
        compare(tabs.itemAt(2).text, "Настройки");
        compare(tabs.font.pointSize, 11);
        compare(part("swipeView").interactive, false);
        compare(part("swipeView").count, 3);
        verify(window.ticketPrint === part("printSettingsPage"));
        verify(window.applicationSettings === part("applicationSettings"));
    }

    function test_contextProperties() {
        verify(dataLocation.length > 0);
        verify(dataLocation.endsWith("/Documents/Mivaro"));
        verify(tarselSystem.mainController.isOnline !== undefined);
        compare(currentRunModel.isArchive, false);
        compare(nextRunModel.isArchive, true);
        compare(apiKeyStore.apiKey, "");
        compare(apiKeyStore.secretServiceAvailable, false);
        var views = [leftRacersListModel, rightRacersListModel, leftArchiveRacersListModel,
                     rightArchiveRacersListModel, leftNextRacersListModel, rightNextRacersListModel];
        for (var i = 0; i < views.length; ++i) {
            verify(views[i] !== null && views[i] !== undefined, "view " + i);
            compare(views[i].rowCount(), 0);
            for (var j = 0; j < i; ++j)
                verify(views[i] !== views[j]);
        }
    }

    function test_layout_data() {
        return [
            {tag: "800 narrow", width: 800, height: 600, narrowLayout: true, isNarrow: true, isVertical: false, boxWidth: 340},
            {tag: "801 wide", width: 801, height: 600, narrowLayout: false, isNarrow: true, isVertical: false, boxWidth: 340},
            {tag: "1280 wide, narrow box", width: 1280, height: 800, narrowLayout: false, isNarrow: true, isVertical: false, boxWidth: 340},
            {tag: "1281 wide box", width: 1281, height: 800, narrowLayout: false, isNarrow: false, isVertical: false, boxWidth: 600},
            {tag: "square", width: 900, height: 900, narrowLayout: false, isNarrow: true, isVertical: false, boxWidth: 340},
            {tag: "upright", width: 600, height: 900, narrowLayout: true, isNarrow: true, isVertical: true, boxWidth: 340},
        ];
    }

    function test_layout(data) {
        resizeWindowed(data.width, data.height);
        var tarselForm = part("tarselForm");
        var runsLog = tarselForm.runsLog;
        var runsLogTab = part("runsLogTab");
        var mainContainer = part("swipeView").itemAt(1);
        compare(window.isNarrow, data.isNarrow);
        compare(window.isVertical, data.isVertical);
        compare(tarselForm.runsLogBox.width, data.boxWidth);
        compare(part("mainWindowStates").state, data.narrowLayout ? "narrow" : "wide");
        if (data.narrowLayout) {
            verify(runsLog.parent === mainContainer);
            compare(mainContainer.visible, true);
            compare(runsLogTab.visible, true);
            verify(runsLogTab.width > 50);
            compare(tarselForm.runsLogBox.visible, false);
        } else {
            verify(runsLog.parent === tarselForm.runsLogContainer);
            compare(mainContainer.visible, false);
            compare(runsLogTab.visible, false);
            compare(runsLogTab.width, 0);
            compare(tarselForm.runsLogBox.visible, true);
        }
        // The settings tab keeps index 2 in both layouts.
        mouseClick(part("settingsTab"));
        compare(part("swipeView").currentIndex, 2);
        compare(part("tarselForm").visible, false);
    }

    function test_narrowToWideOnTheRunsTab() {
        resizeWindowed(800, 600);
        var tabs = part("tabBar");
        var swipeView = part("swipeView");
        var runsLogTab = part("runsLogTab");
        mouseClick(runsLogTab);
        compare(tabs.currentIndex, 1);
        compare(swipeView.currentIndex, 1);
        var tarselForm = part("tarselForm");
        compare(tarselForm.visible, false);

        resizeWindowed(1000, 600);
        compare(swipeView.currentIndex, 0);
        compare(tabs.currentIndex, 0);
        compare(tarselForm.visible, true);
        verify(tarselForm.runsLog.parent === tarselForm.runsLogContainer);

        // Back to narrow: the runs tab gets its third of the bar again.
        resizeWindowed(800, 600);
        tryVerify(function() { return Math.abs(runsLogTab.width - tabs.width / 3) < 2; }, 1000,
                  "runs tab width " + runsLogTab.width + " of " + tabs.width);
        verify(tarselForm.runsLog.parent === swipeView.itemAt(1));
    }

    function test_tabsAndPagesFollowEachOther() {
        var tabs = part("tabBar");
        var swipeView = part("swipeView");
        swipeView.currentIndex = 2;
        compare(tabs.currentIndex, 2);
        tabs.currentIndex = 0;
        compare(swipeView.currentIndex, 0);
    }

    function test_tarselButton_data() {
        return [
            {tag: "landscape", width: 800, height: 600, buttonWidth: 140, buttonHeight: 40},
            {tag: "square", width: 600, height: 600, buttonWidth: 140, buttonHeight: 40},
            {tag: "upright", width: 600, height: 601, buttonWidth: 80, buttonHeight: 50},
        ];
    }

    function test_tarselButton(data) {
        var host = createTemporaryObject(Qt.createComponent("ButtonHost.qml"), null, {width: data.width, height: data.height});
        verify(host !== null);
        tryCompare(host, "width", data.width);
        var button = host.button;
        compare(button.width, data.buttonWidth);
        compare(button.height, data.buttonHeight);
        compare(button.flat, false);
        compare(button.font.pointSize, 9);
        compare(button.background.x, 0);
        compare(button.background.y, 0);
        compare(button.background.width, button.width);
        compare(button.background.height, button.height);
    }

    function test_tarselButtonWithoutMainWindow() {
        var button = createTemporaryObject(Qt.createComponent("qrc:/TarselButton.qml"), testCase);
        verify(button !== null);
        compare(button.isVertical, false);
        compare(button.isNarrow, false);
        compare(button.width, 140);
        compare(button.height, 40);
    }

    function test_style_data() {
        return [
            {tag: "Desktop", kind: AppStyle.Desktop, values: [11, 9, 9, 6, 90, 20, 140, 30, 94, 140, 140, 210]},
            {tag: "Phone", kind: AppStyle.Phone, values: [11, 9, 9, 5, 90, 20, 140, 30, 94, 140, 140, 210]},
            {tag: "TabletPortrait", kind: AppStyle.TabletPortrait, values: [18, 14, 14, 18, 140, 30, 140, 30, 140, 210, 140, 210]},
            {tag: "TabletLandscape", kind: AppStyle.TabletLandscape, values: [9, 9, 9, 9, 90, 16, 70, 15, 75, 112, 70, 105]},
        ];
    }

    function test_style(data) {
        var names = ["fontSize", "btnFontSize", "timingLineFontSize", "timingLineFontSizeSmall",
                     "smallTimingLineWidth", "smallTimingLineHeight", "bigTimingLineWidth", "bigTimingLineHeight",
                     "smallXmasTreeWidth", "smallXmasTreeHeight", "bigXmasTreeWidth", "bigXmasTreeHeight"];
        if (data.kind !== AppStyle.Desktop)
            AppStyle.screenKind = data.kind;
        compare(AppStyle.screenKind, data.kind);
        for (var i = 0; i < names.length; ++i)
            compare(AppStyle[names[i]], data.values[i], names[i]);
        compare(AppStyle.iconButtonFontSize, 14);
        compare(AppStyle.mobileEditFontSize, 33);
    }

    function test_desktopWhateverTheScreen() {
        // The platform rule alone decides; this desktop is neither phone nor tablet.
        compare(Qt.platform.os, "linux");
        compare(AppStyle.screenKind, AppStyle.Desktop);
        resizeWindowed(400, 700);
        compare(AppStyle.screenKind, AppStyle.Desktop);
    }

    Component {
        id: plainText
        Text { text: "Заезд 12" }
    }

    Component {
        id: iconText
        Text { font.family: "MivaroIcons"; text: "0123456" }
    }

    function test_fonts() {
        compare(Qt.application.font.family, "Roboto Condensed");
        var text = createTemporaryObject(plainText, window.contentItem);
        compare(text.font.family, "Roboto Condensed");
        verify(Qt.fontFamilies().indexOf("MivaroIcons") >= 0);
        var icons = createTemporaryObject(iconText, window.contentItem);
        verify(icons.contentWidth > 6 * icons.font.pixelSize * 0.5 || icons.contentWidth > 40);
    }

    function test_shots_data() {
        return [
            {tag: "800x600", width: 800, height: 600},
            {tag: "1400x800", width: 1400, height: 800},
        ];
    }

    function test_shots(data) {
        resizeWindowed(data.width, data.height);
        var path = artifactsFolder + "/mainwindow-" + data.tag + ".png";
        verify(shots.saveShot(window, part("tarselForm"), path), path);
    }
}
