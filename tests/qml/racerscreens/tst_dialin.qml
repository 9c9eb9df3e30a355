import QtQuick 2.15
import QtTest 1.15

// A racer selector's DIAL-IN field: what the run model is given for what is typed, the
// Russian decimal key, Escape, Enter, and dial-ins set from the run.
TestCase {
    id: testCase
    name: "DialIn"
    when: windowShown

    function initTestCase() {
        mivaroHarness.arm();
    }
    function openHost() {
        var host = createTemporaryObject(Qt.createComponent("DialInHost.qml"), null);
        verify(host !== null);
        tryCompare(host, "active", true);
        return host;
    }
    function type(text) {
        for (var i = 0; i < text.length; ++i) {
            var c = text[i];
            if (c === ".")
                keyClick(Qt.Key_Period);
            else if (c === ",")
                keyClick(Qt.Key_Comma);
            else
                keyClick(c);
        }
    }

    function test_typed_data() {
        return [
            {tag: "point", typed: "8.5", stored: "8.5"},
            {tag: "comma", typed: "8,2", stored: "8.2"},
            {tag: "comma after two digits", typed: "12,345", stored: "12.345"},
            {tag: "digits only", typed: "06450", stored: "06.450"}
        ];
    }
    function test_typed(data) {
        var host = openHost();
        var field = host.selector.dialInText;
        verify(field.visible);
        field.forceActiveFocus();
        tryVerify(function () { return field.activeFocus; });
        compare(field.selectedText, "00.000");
        keyClick(Qt.Key_Delete);
        field.cursorPosition = 0;
        type(data.typed);
        keyClick(Qt.Key_Return);
        compare(field.text, data.stored);
        compare(host.dialIns[0], "right " + data.stored);
        // Enter on a right selector hands the focus on to the start button.
        verify(host.startButton.activeFocus);
    }

    function test_escape() {
        var host = openHost();
        var field = host.selector.dialInText;
        field.forceActiveFocus();
        tryVerify(function () { return field.activeFocus; });
        type("9");
        keyClick(Qt.Key_Escape);
        compare(field.text, "00.000");
        compare(host.dialIns, ["right 00.000"]);
        compare(field.selectedText, "00.000");
    }

    function test_setDialInTime_data() {
        return [
            {tag: "under 10 s", ms: 7123, text: "07.123"},
            {tag: "two digits", ms: 12345, text: "12.345"},
            {tag: "none", ms: 0, text: "00.000"},
            {tag: "negative", ms: -5, text: "00.000"},
            {tag: "missing", ms: null, text: "00.000"},
            {tag: "100 s and more, whole", ms: 123456, text: "123.456"}
        ];
    }
    function test_setDialInTime(data) {
        var host = openHost();
        host.selector.setDialInTime(data.ms);
        compare(host.selector.dialInText.text, data.text);
        // What the field would write back is what it shows.
        host.selector.dialInText.store();
        compare(host.dialIns, ["right " + data.text]);
        host.selector.reset();
        compare(host.selector.dialInText.text, "00.000");
    }
}
