-- A store file as the first releases left it: none of the added columns, no
-- classes table, and a stored run with its lane results and hits.
CREATE TABLE hits (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT NULL, runUuid TEXT DEFAULT NULL, timestamp DATETIME DEFAULT NULL, nodeId INTEGER DEFAULT NULL, signalId INTEGER DEFAULT NULL, isUsed INTEGER DEFAULT 0);
CREATE INDEX hits_index ON hits (id, raceUuid, runUUid, timestamp);
CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT DEFAULT NULL, name TEXT DEFAULT NULL, raceUuid TEXT DEFAULT NULL, isDeleted INTEGER DEFAULT 0, start DATETIME DEFAULT NULL, runKind INTEGER DEFAULT -1, classUuid TEXT DEFAULT NULL, bracketId INTEGER DEFAULT -1, leftResultUuid TEXT DEFAULT NULL, rightResultUuid TEXT DEFAULT NULL, winner INTEGER DEFAULT -1);
CREATE INDEX runs_index ON runs (id, raceUuid, uuid, start);
CREATE TABLE drag_result (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT NULL, uuid TEXT DEFAULT NULL, racerUuid TEXT DEFAULT NULL, carUuid TEXT DEFAULT NULL, regUuid TEXT DEFAULT NULL, startNum TEXT DEFAULT NULL, classUuid TEXT DEFAULT NULL, runKind INTEGER DEFAULT -1, rt INTEGER DEFAULT NULL, _60ft INTEGER DEFAULT NULL, spd INTEGER DEFAULT NULL, et INTEGER DEFAULT NULL, etRt INTEGER DEFAULT NULL, resultState INTEGER DEFAULT NULL);
CREATE INDEX results_index ON drag_result (id, raceUuid, uuid, et, rt, spd);
CREATE TABLE race_reg (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT NULL, regUuid TEXT DEFAULT NULL, classesList TEXT DEFAULT NULL, racerUuid TEXT DEFAULT NULL, startNum TEXT DEFAULT NULL, racerName TEXT DEFAULT NULL, racerLicNum TEXT DEFAULT NULL, racerCity TEXT DEFAULT NULL, racerCountry TEXT DEFAULT NULL, carModel TEXT DEFAULT NULL, carUuid TEXT DEFAULT NULL, racerPresent INTEGER DEFAULT 0, racerAccepted INTEGER DEFAULT 0);
CREATE INDEX reg_index ON race_reg (id, raceUuid, regUuid);

INSERT INTO runs (uuid, name, raceUuid, isDeleted, start, runKind, classUuid, bracketId, leftResultUuid, rightResultUuid, winner)
VALUES ('3f2e1d0c-0000-4000-8000-000000000001', 'Заезд № 3', 'race-old', 0, '2025-08-30T07:40:11.250Z', 1, NULL, -1, 'old-left', 'old-right', 1);
INSERT INTO drag_result (raceUuid, uuid, racerUuid, carUuid, regUuid, startNum, classUuid, runKind, rt, _60ft, spd, et, etRt, resultState)
VALUES ('race-old', 'old-left', 'racer-l', 'car-l', 'reg-l', '21', NULL, 1, 455, 1902, 1650, 9120, 9575, 2);
INSERT INTO drag_result (raceUuid, uuid, racerUuid, carUuid, regUuid, startNum, classUuid, runKind, rt, _60ft, spd, et, etRt, resultState)
VALUES ('race-old', 'old-right', 'racer-r', 'car-r', 'reg-r', '22', NULL, 1, 401, 1850, 1702, 8990, 9391, 3);
INSERT INTO hits (raceUuid, runUuid, timestamp, nodeId, signalId, isUsed) VALUES ('race-old', '3f2e1d0c-0000-4000-8000-000000000001', '2025-08-30T07:40:11.250Z', 1, 6, 1);
INSERT INTO hits (raceUuid, runUuid, timestamp, nodeId, signalId, isUsed) VALUES ('race-old', '3f2e1d0c-0000-4000-8000-000000000001', '2025-08-30T07:40:11.705Z', 1, 1, 1);
INSERT INTO hits (raceUuid, runUuid, timestamp, nodeId, signalId, isUsed) VALUES ('race-old', '3f2e1d0c-0000-4000-8000-000000000001', '2025-08-30T07:40:11.651Z', 1, 3, 1);
INSERT INTO race_reg (raceUuid, regUuid, racerName, racerPresent) VALUES ('race-old', 'reg-l', 'Олег', 1);
