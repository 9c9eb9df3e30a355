#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/data/fuzz/<target>/.

The frames are laid out here by hand from the controllers' byte formats, not
made by the console's own encoders."""
import json
import os
import shutil
import struct

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
out = os.path.join(root, "tests", "data", "fuzz")


def payload(source, destination, command, p1, p2, p3):
    return bytes([0xAA, 0x55, source, destination, command]) + struct.pack("<HIH", p1, p2, p3) + b"\xDE\xAD"


def xbee_receive(source, command, p1=0, p2=0, p3=0):
    data = bytes([0x90]) + bytes(range(0x14, 0x1C)) + b"\x12\x34\x01" + payload(source, 0, command, p1, p2, p3)
    return b"\x7E\x00" + bytes([len(data)]) + data + bytes([0xFF - (sum(data) & 0xFF)])


def qvtx(frame_type, body):
    frame = bytearray(26)
    frame[0:2] = b"\x54\xAB"
    frame[6] = frame_type
    for index, value in body.items():
        frame[index] = value
    frame[25] = (0x100 - (sum(frame[:25]) & 0xFF)) & 0xFF
    return bytes(frame)


def qvtx_event(lane, kind, beam_ok=True, micros=1781342102123456):
    body = {15: lane, 16: kind, 17: 0, 18: 1 if beam_ok else 0, 19: 1, 20: 2, 21: 3, 22: 4}
    for k, byte in enumerate(struct.pack("<Q", micros)):
        body[7 + k] = byte
    return qvtx(2, body)


def datagram(selector, data):
    return bytes([selector]) + struct.pack("<H", len(data)) + data


def write(target, name, data):
    folder = os.path.join(out, target)
    # Seeds are written over in place: seeds kept by hand beside them (the start
    # watcher's texts, the copied run files) stay.
    os.makedirs(folder, exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(os.path.join(folder, name), mode) as f:
        f.write(data)


def datagram_seeds():
    status = xbee_receive(1, 3, 1 << 6 | 0x15, 0, 0)
    hit = xbee_receive(2, 4, 0, 1781342102, 123)
    write("datagram", "xbee-status-then-hit", datagram(0, status) + datagram(0, hit))
    write("datagram", "xbee-status-controllers-address", datagram(1, xbee_receive(1, 3, 0)) + datagram(1, hit))
    write("datagram", "xbee-nodes", b"".join(datagram(0, xbee_receive(n, 3, 0x4F, 0, 0xFFC4)) for n in (2, 3, 4, 5, 6, 7, 12)))
    write("datagram", "xbee-two-frames-and-noise", datagram(0, b"\x00\x7E" + hit + b"\xAA\x55junk" + xbee_receive(5, 4, 2, 1781342103, 999)))
    write("datagram", "xbee-lights-rssi-scoreboard",
          datagram(0, status) + datagram(0, xbee_receive(1, 23, 0x7F3F)) + datagram(0, xbee_receive(1, 30, 0xC4, 0xC0D0E0F0))
          + datagram(0, xbee_receive(10, 3, 0)) + datagram(0, xbee_receive(11, 9, 1)))
    write("datagram", "xbee-truncated", datagram(0, hit[:20]) + datagram(0, hit[:30]))
    write("datagram", "qvtx-status-event",
          datagram(0, qvtx(0, {15: 0x3A, 16: 0x30, 17: 0x3A, 18: 0x30, 19: 0x7F, 20: 0x01, 23: 0x05}))
          + datagram(0, qvtx_event(0, 13)) + datagram(0, qvtx_event(1, 17)) + datagram(0, qvtx_event(1, 5, False)))
    write("datagram", "qvtx-kinds", datagram(0, b"".join(qvtx_event(k % 2, k) for k in (5, 12, 13, 16, 17, 20, 21, 22, 23, 99))))
    write("datagram", "scoreboard-text", datagram(0, b"SCOREBOARD:1:12.345"))
    write("datagram", "start-watcher", datagram(0x80, b"ready\x00trailing") + datagram(0x80, "стоп".encode()))
    write("datagram", "outside-sender", datagram(3, hit) + datagram(4, status))


def runjson_seeds():
    shutil.copy(os.path.join(root, "tests", "data", "store", "run-closed.json"), os.path.join(out, "runjson", "run-closed.json"))
    for name in ("drag_run_full.json", "lastrun_final.json"):
        shutil.copy(os.path.join(root, "tests", "data", "engine", name), os.path.join(out, "runjson", name))
    write("runjson", "empty-object.json", "{}")
    write("runjson", "odd-types.json", json.dumps({
        "left": {"hitsList": [{"nodeId": "1", "signalId": 1e300, "hitTimestamp": -9.3e18, "isUsed": "yes"}, 7, None],
                 "racerData": [], "resultCode": 99, "forceResultState": True, "dialInTime": -5},
        "right": [], "winner": 3, "runUuid": {}, "runKindIndex": 1e12, "startedDt": "9999-99-99",
        "runUuidsByRaceUuids": {"a": 1, "": None}, "finalBracketData": {"breakOutET": "x"}}))
    write("runjson", "not-an-object.json", "[1, 2, 3]")


def column(kind, extra=b""):
    return bytes([kind]) + extra


def storerows_seeds():
    keys = lambda n: b"".join(column(6, b"\x10") for _ in range(n))
    write("storerows", "one-run-keys", bytes([1]) + keys(15) + bytes([2]) + keys(19) * 2 + bytes([3]) + keys(7) * 3)
    odd = b"".join([column(0), column(1, struct.pack("<q", -2**63)), column(2, struct.pack("<d", float("nan"))),
                    column(3, b"\x04\xff\xfe\xc0\x80"), column(4, b"\x03abc"), column(5, b"\x06"), column(1, struct.pack("<q", 2**63 - 1))])
    write("storerows", "odd-values", bytes([2]) + (keys(2) + odd + keys(6)) * 2 + bytes([2]) + (column(0) + keys(2) + odd * 2 + keys(3)) * 2
          + bytes([4]) + (column(0) + keys(2) + column(5, b"\x04") + odd[:20]) * 4)
    write("storerows", "dates", bytes([1]) + keys(5) + column(5, b"\x02") + keys(9) + bytes([0]) + bytes([4])
          + b"".join(column(0) + keys(2) + column(5, bytes([k])) + column(1, struct.pack("<q", k)) + keys(2) for k in range(4)))


def serverlink_seeds():
    reply, frame, cookies, run, address = (bytes([k]) for k in range(5))
    write("serverlink", "reply-races-list", reply + b'{"status":"ok","code":"racesList","racesList":[]}')
    write("serverlink", "reply-not-json", reply + b"<html>502 Bad Gateway</html>")
    write("serverlink", "frame-ticket-printed", frame + b'{"apiKey":"k","action":"ticketPrinted","appKind":"tarselTicketPrinter"}')
    write("serverlink", "frame-reg-items", frame + '{"action":"update_reg_items","races":{"r":{"regItems":[]}}}'.encode())
    write("serverlink", "cookies-two-lines", cookies + b"PHPSESSID=s-1; HttpOnly; domain=127.0.0.1; path=/\n"
          b"old=1; expires=Thu, 01-Jan-2015 00:00:00 GMT; domain=127.0.0.1; path=/\n")
    write("serverlink", "cookies-garbage", cookies + b"\x00=;;\n=\n; domain=\xff")
    write("serverlink", "run-two-races", run + json.dumps({
        "racesUuidList": ["a", "b"], "runUuidsByRaceUuids": {"a": "r1", "b": "r2"}, "startedDt": "2026-06-13T12:00:00.000",
        "left": {"racerData": {"num": "12", "name": "Иван"}, "additionalRegistrations": [{"raceUuid": "b", "regUuid": "x"}],
                 "rtValue": -2147483648, "etValue": 9800}, "right": {}}, ensure_ascii=False).encode())
    write("serverlink", "run-odd-types", run + b'{"racesUuidList":[1,null,{}],"left":[],"right":{"racerData":7,"rtValue":"x"},"startedDt":5}')
    write("serverlink", "address-ipv6", address + b"https://[::1]:8000/base")
    write("serverlink", "address-odd", address + b"http://user@:99999//")


def journal_seeds():
    lines, position, reply, race, name, frame = (bytes([k]) for k in range(6))
    action = b'{"action":"addNewRun","data":{"runUuid":"r1","left":{"rt":412,"et":null}}}\n'
    write("journal", "journal-twelve-lines", lines + action * 11 + b"not json\n")
    write("journal", "journal-torn-line", lines + action + b'{"action":"addNe\n' + action)
    write("journal", "position-both", position + b'{"logPos":120,"logSize":360}')
    write("journal", "position-size-only", position + b'{"logSize":75}')
    write("journal", "reply-confirmed", reply + b'{"status":"ok","raceUuid":"3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f","newLogPos":360}')
    write("journal", "reply-huge-position", reply + b'{"status":"ok","raceUuid":"x","newLogPos":1e300}')
    write("journal", "race-loaded", race + json.dumps({
        "status": "ok", "code": "raceLoaded", "races": {"a": {"raceUuid": "a", "raceName": "Кубок"}, "b": 5},
        "regItems": {"a": {"r": {"num": "7"}}, "b": []}, "runs": {"a": [{"runUuid": "x"}]}}, ensure_ascii=False).encode())
    write("journal", "name-uuid", name + b"3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f")
    write("journal", "name-parent", name + b"3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f/../x")
    write("journal", "frame-journal", frame + b'{"action":"backend_journal_updated","raceUuid":"a","data":{"action":"updateRace"}}')
    write("journal", "frame-printer", frame + b'{"appKind":"tarselTicketPrinter","raceUuid":7}')


RACE = "11111111-1111-4111-8111-111111111111"
REG1 = "00000000-0000-4000-8000-000000000001"
REG2 = "00000000-0000-4000-8000-000000000002"


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()


def rcrequest_seeds():
    # First byte: path (selector % 7) and mode (selector // 7 % 3: raw form, request object, journal items).
    write("rcrequest", "raw-form", bytes([1]) + b"jsonParam=%7B%22apiKey%22%3A%22fuzz-key%22%2C%22racesList%22%3A%5B%5D%7D")
    write("rcrequest", "raw-plus", bytes([4]) + b"jsonParam={\"apiKey\":\"fuzz-key\",\"requestTs\":1.5e+20}&jsonParam=x")
    write("rcrequest", "list", bytes([7]) + compact({"hideArchiveRaces": True}))
    write("rcrequest", "load", bytes([8]) + compact({"racesList": [RACE, RACE]}))
    write("rcrequest", "seek", bytes([10]) + compact({"raceUuid": RACE, "logPos": 0}))
    write("rcrequest", "pair", bytes([11]) + compact({"raceUuid": RACE, "racer1": {"regUuid": REG2, "startNum": "2"},
                                                      "racer2": {"regUuid": REG1}, "runUuid": "r", "requestTs": 5}))
    write("rcrequest", "journal-object", bytes([12]) + compact({"raceUuid": RACE, "logPos": 0, "logSize": 5, "logItems": []}))
    final = {"runUuid": "f1", "runKind": 2, "start": "2026-05-01T10:00:00.500",
             "finalBracketData": {"raceUuid": RACE, "classUuid": "c1", "roundIndex": 0, "pairIndex": 0},
             "left": {"regUuid": REG1, "startNum": "1", "rt": None, "et": 9000}, "right": {"startNum": ""}}
    write("rcrequest", "journal-items", bytes([14]) + compact([
        {"action": "addNewRun", "data": final},
        {"action": "markRunDeleted", "data": {"runUuid": "f1", "isDeleted": 1, "runKind": 2}},
        {"action": "runUpdated", "data": dict(final, start="2026-05-01 10:00:00")},
        {"action": "markRunDeleted", "data": {"runUuid": "f1", "isDeleted": 0}},
        {"action": "other", "data": {"runUuid": "x"}}, 7, "text"]))


def rcimport_seeds():
    reg = lambda n, num, city: {"regUuid": "00000000-0000-4000-8000-00000000000%d" % n, "startNum": num,
                                "classesList": ["Стрит", "noET"],
                                "racer": {"racerUuid": "r1", "lastName": "Иванов", "firstName": "Иван Петрович", "city": city},
                                "car": {}, "carBrandAndModel": "Lada Vesta", "arrivedToRace": "0", "passedToRace": 1}
    race = {"raceUuid": RACE, "raceName": "Гонка<br>2", "startDate": "2026-05-01", "raceState": 2,
            "competitionKind": 0, "distanceKind": 0, "raceClasses": [],
            "pendingFinals": {RACE: {"c1": {"className": "Стрит", "pairs": [
                {"roundIndex": 0, "roundCaption": "1/4", "finalPairData": {"raceUuid": RACE, "classUuid": "c1",
                 "roundIndex": 0, "pairIndex": 0, "racers": [{"regUuid": REG1, "startNum": "1"}]}}]}}}}
    write("rcimport", "changed-race", compact({"races": {RACE: race}, "regItems": {RACE: {REG1: reg(1, "7", "Казань"),
                                                                                        "00000000-0000-4000-8000-000000000003": reg(3, "3", "Тверь")}}}))
    write("rcimport", "no-registrations", compact({"races": {RACE: dict(race, pendingFinals={})}}))
    write("rcimport", "bad-date", compact({"races": {RACE: dict(race, startDate="01.05.2026")}}))
    with open(os.path.join(root, "racecontrol", "demo", "demorace.json"), "rb") as demo:
        write("rcimport", "demo.json", demo.read())


def rcwsframe_seeds():
    write("rcwsframe", "timing-hello", compact({"linkId": "l", "apiKey": "k", "appKind": "tarselApp", "raceUuid": [RACE, "", RACE, 5]}))
    write("rcwsframe", "printer-hello", compact({"linkId": "l", "apiKey": "k", "appKind": "tarselTicketPrinter"}))
    write("rcwsframe", "print-ticket", compact({"apiKey": "k", "action": "printTicket", "data": {"runName": "Заезд"}, "printCount": 2}))
    write("rcwsframe", "ticket-printed", compact({"apiKey": 5, "action": "ticketPrinted", "appKind": "tarselTicketPrinter"}))
    write("rcwsframe", "escapes", '{"apiKey":"\\"\\u0000\\n","appKind":"tarselApp","raceUuid":["a\\"b","\\ud83d\\ude00"]}'.encode())
    write("rcwsframe", "not-json", b"hello")


def reglist_seeds():
    data = os.path.join(root, "tests", "data", "reglist")
    with open(os.path.join(data, "raceloaded.json"), encoding="utf-8") as f:
        reply = json.load(f)
    with open(os.path.join(data, "updatelines.json"), encoding="utf-8") as f:
        lines = json.load(f)
    races = {}
    for key, race in reply["races"].items():
        race = dict(race)
        race["regItems"] = reply["regItems"].get(key, {})
        races[key] = race
    race_b = "b2b2b2b2-0000-4000-8000-00000000000b"
    write("reglist", "race-document.json", json.dumps({
        "races": races, "lines": lines, "lineRace": race_b, "search": ["1", "", "7", "12", "1A", "9"],
        "probe": ["", "7", "1a", "no-such-registration"]}))
    with open(os.path.join(data, "updateregitems.json"), encoding="utf-8") as f:
        frame = json.load(f)
    frame["lines"] = [{"action": "removeRegItem", "data": {"regUuid": "b0000001-0000-4000-8000-000000000001"}}]
    write("reglist", "update-frame.json", json.dumps(frame))
    write("reglist", "odd-types.json", json.dumps({
        "races": {"r": {"regItems": {"x": 5, "y": {"regUuid": 7, "startNum": 1, "car": [], "racer": "z"}}}},
        "lines": [5, {"action": "updateRegItem", "data": {"regUuid": "", "updData": {"startNum": "2"}}},
                  {"action": "addRegItem", "data": []}], "search": [1, None]}))


def runlog_seeds():
    race_a = "a1a1a1a1-0000-4000-8000-00000000000a"
    lane = {"rt": 412, "_60ft": 1856, "et": 8123, "etRt": 8535, "spd": 1874, "resultState": 3,
            "regUuid": "g12", "startNum": "12"}
    server_runs = [
        {"runUuid": "s1", "runStarted": "2026-06-13 09:15:02", "runKind": 1, "winner": 0, "runName": "Заезд № 7",
         "isDeleted": 0, "leftResult": lane, "rightResult": {"resultState": 4, "startNum": "7", "regUuid": "g7"}},
        {"runUuid": "s2", "runStarted": "2026-06-13 09:16:02", "runKind": 2, "winner": 1, "runName": "Финал",
         "isDeleted": 1, "leftResult": {}, "rightResult": {"resultState": "x"}},
    ]
    stored_lane = {"id": 3, "resultUuid": "L1", "rtValue": 400, "etValue": 61000, "limitSwitchValue": 1,
                   "partialFinishValue": 0, "dialInTime": 8000, "resultCode": 2,
                   "racerData": {"racerUuid": "ru", "regUuid": "old", "num": "12", "carUuid": "cu"}}
    stored = [{"id": 1, "runUuid": "r1", "raceUuid": race_a, "runName": "Заезд № 99999999999", "runKindIndex": 0,
               "startedDt": "2026-06-13T12:17:02.123", "isDeleted": 0, "winnerIndex": 1,
               "finalBracketData": {"roundIndex": 1}, "left": stored_lane, "right": {}},
              {"runUuid": "r2", "raceUuid": "", "startedDt": "not a date"}, 5]
    reg_list = {"byNum": {"12": [{"num": "12", "raceUuid": race_a, "regUuid": "g12", "racerUuid": "x",
                                  "carUuid": "c", "name": "Иванов"}]}, "byRegUuid": {}}
    closed = {"runUuid": "c1", "raceUuid": race_a, "runKindIndex": 1, "startedDt": "2026-06-13T12:18:00.000",
              "winner": "left", "isFull": True,
              "left": {"finLaneTimestamp": 1781342110658, "racerData": {"name": "", "num": "12"}}, "right": {}}
    write("runlog", "race-document.json", json.dumps({
        "apiKey": "k", "races": {race_a: {"raceName": "Кубок<br>1 этап", "runs": server_runs},
                                 "b": {"raceName": 5, "runs": [7, None]}},
        "stored": stored, "regList": reg_list, "closed": [closed, closed], "edited": [dict(closed, runName="e")],
        "search": ["12", "ива", ""]}, ensure_ascii=False).encode())
    # The store's answer after the server's: the first copy of a run both deliver stays.
    write("runlog", "stored-after-server.json", json.dumps({
        "races": {race_a: {"raceName": "Кубок", "runs": server_runs}},
        "stored": [dict(stored[0], runUuid="s1"), dict(stored[0], runUuid="s2", startedDt="2026-06-13T09:16:02.500",
                                                       isDeleted=0)]},
        ensure_ascii=False).encode())
    write("runlog", "odd-types.json", json.dumps({
        "races": [1], "stored": {"a": 1}, "regList": {"byNum": {"12": 5}}, "closed": [5, []],
        "search": [1, None]}).encode())


def escpos(*parts):
    return b"".join(bytes.fromhex(p) if isinstance(p, str) else p for p in parts)


def escposstream_seeds():
    # A chunk-size byte first, then the stream a printer receives.
    logo = open(os.path.join(root, "tests", "data", "printing", "defaultprintlogo.escpos"), "rb").read()
    copy_start = "1b40 1b6101 1b21b8 1b6101"
    copy_end = "1b40 1d50000a 1b4a05 0a"
    write("escposstream", "test-print", escpos("07", copy_start, logo, copy_end))
    small = escpos("1d763000 0200 1800", b"\xc8\x40\xff\xc0" + bytes(44), "0a")
    write("escposstream", "slip-twice", escpos("01", copy_start, small, copy_end, copy_start, small, copy_end))
    write("escposstream", "every-command", escpos("ff", "1b40 1b6100 1b6102 1b2101 1d500a00 1b4a00 0a 1d76300000000000 0a"))
    write("escposstream", "unknown-and-cut", escpos("03", "1b40 1b61 03", "1d763000ffff", "1b"))
    write("escposstream", "text", escpos("10", b"Receipt\n", "1b40"))


def printimage_seeds():
    # A width selector byte, then an image file as the operator may choose one.
    with open(os.path.join(root, "printing", "defaultprintlogo.png"), "rb") as f:
        data = f.read()
    write("printimage", "logo.png", b"\x00" + data)
    write("printimage", "logo-narrow.png", b"\x01" + data)
    # A 3 x 2 grey PGM and a 2 x 2 24-bit BMP.
    write("printimage", "grey.pgm", b"\x02P5\n3 2\n255\n" + bytes([0, 126, 127, 255, 0, 60]))
    bmp_pixels = bytes([0, 0, 0, 255, 255, 255, 0, 0]) * 2
    header = b"BM" + struct.pack("<IHHI", 54 + len(bmp_pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(bmp_pixels), 2835, 2835, 0, 0)
    write("printimage", "tiny.bmp", b"\x03" + header + info + bmp_pixels)
    # 2 x 589,842 dots: more rows than one raster command can say.
    tall = struct.pack("<IiiHHIIiiII", 40, 2, 589842, 1, 24, 0, 0, 0, 0x0B, 0, 0)
    write("printimage", "very-tall.bmp", b"\x03" + b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + tall + bytes(16))


def scoreboardpages_seeds():
    # Reader of fuzz_scoreboardpages: a number is a kind byte (0 INT_MIN, 1 INT_MAX, 2 zero,
    # 3 a byte, 4 minus a byte, 5 16 bits, 6 32 bits); a value a type byte (0 absent,
    # 1 number, 2 text, 3 fraction, 4 flag, 5 null); a text a length, a form (0 UTF-8,
    # 1 UTF-16 units, 2 Cyrillic, 3 digits) and its bytes.
    def num(value):
        return b"\x06" + struct.pack("<i", value)

    def text(form, data):
        return bytes([len(data), form]) + data

    def lane(digits, name, times):
        racer = b"\x02" + text(3, digits) + b"\x02" + text(2, name) + b"\x02" + text(0, "Тверь".encode())
        return racer + b"".join(b"\x01" + num(t) for t in times) + b"\x02" + text(0, b"OK")

    header = b"\x00" + num(1) + num(10) + num(65) + num(3)
    timed = lane(b"12", bytes([0x18, 0x20, 0x12]), [512, 1800, 7123, 7635, 1585, 4500, 0]) \
        + lane(b"7", bytes([0x02, 0x03, 0x52]), [-20, 1900, 12345, 12325, 999, 4700, 7500])
    entries = bytes([3]) + b"".join(b"\x01\x02" + text(3, b"42") + b"\x01" + num(7) + b"\x01" + num(61234)
                                    + b"\x01" + num(62000) + b"\x01" + num(-2) + b"\x01" + num(1234)
                                    + bytes([2]) + (b"\x01" + num(1) + b"\x01" + num(61000) + b"\x01" + num(1766100001)) * 2
                                    for _ in range(3))
    info = b"\x01" + num(1) + b"\x01" + num(7) + b"\x02" + text(0, b"finished") + b"\x04\x00" + b"\x04\x01" \
        + b"\x02" + text(0, b"warmup") + b"\x02" + text(0, "Заезд № 5".encode()) + b"\x00" + b"\x01" + num(1) \
        + b"\x01" + num(600) + b"\x01" + num(3) + b"\x01" + num(5000) + b"\x02" + text(0, b"ROLLING_START_GO") \
        + b"\x02" + text(0, b"clip.mp4")
    page = bytes([7, 16]) + num(0) + num(0) + num(0) + num(8) + b"\x00"
    write("scoreboardpages", "timed-run", header + timed + entries + info + page + b" 7.123\r\n\x80\x20158.5\x81\xf0\xff5")
    write("scoreboardpages", "empty", b"")
    write("scoreboardpages", "extremes", b"\x01" + b"\x00\x01" * 8 + bytes(range(256)))
    write("scoreboardpages", "markup-text", bytes(160) + b"\x05\x80\x3c\xb9\xc0\xff\x0d\x0a\x81\x01")


def scoreboarddatagram_seeds():
    # A little-endian sender port, then the datagram.
    def seed(name, port, data):
        write("scoreboarddatagram", name, struct.pack("<H", port) + data)

    seed("full", 5000, b"SCOREBOARD:143:2:15")
    seed("full-with-port", 5000, b"SCOREBOARD:143:2:15:7000")
    seed("temps-video", 5000, b'SCOREBOARD:143:2:15:TEMPS:{"cpu":41.5,"led":[30,31]}:PLAYVIDEO:')
    seed("short-timing-link", 1309, b"SCOREBOARD:147")
    seed("underscore", 5000, b"SCOREBOARD:117:_:3")
    seed("acks", 5000, b"SCOREBOARD:2:ACK")
    seed("beyond-int", 5000, b"SCOREBOARD:2147483648:-2147483649:1")
    seed("binary-154", 1309, payload(11, 0, 3, 100, 0, 0))
    seed("binary-152-echo", 1309, payload(10, 0, 0x28, 2, 0, 0))


def printerframes_seeds():
    lane = {"resultCode": 3, "et": "6.512"}
    write("printerframes", "print-three", compact({"action": "printTicket", "data": {"left": lane, "right": lane}, "printCount": 3}))
    write("printerframes", "print-no-count", compact({"action": "printTicket", "data": {"left": lane, "right": lane}}))
    write("printerframes", "print-huge", compact({"action": "printTicket", "data": {"left": lane, "right": lane}, "printCount": 1e10}))
    write("printerframes", "print-negative", compact({"action": "printTicket", "data": {"left": lane}, "printCount": -3}))
    write("printerframes", "print-no-data", compact({"action": "printTicket", "printCount": "2"}))
    write("printerframes", "timing-hello", compact({"linkId": "l", "apiKey": "k", "appKind": "tarselApp", "raceUuid": []}))
    write("printerframes", "not-json", b"printTicket")


if __name__ == "__main__":
    os.makedirs(out, exist_ok=True)
    datagram_seeds()
    runjson_seeds()
    storerows_seeds()
    serverlink_seeds()
    journal_seeds()
    rcrequest_seeds()
    rcimport_seeds()
    rcwsframe_seeds()
    printerframes_seeds()
    reglist_seeds()
    runlog_seeds()
    escposstream_seeds()
    printimage_seeds()
    scoreboardpages_seeds()
    scoreboarddatagram_seeds()
