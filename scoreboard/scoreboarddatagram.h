#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

// What one datagram from a scoreboard says: an announcement of one of three forms
// (full text, short text, binary status payload) with the board's id, numbers, the
// port its commands go to and its ScoreboardState, or anything else (an answer).
struct ScoreboardDatagram
{
    enum Kind { Answer, FullAnnouncement, ShortAnnouncement, BinaryAnnouncement };

    Kind kind = Answer;
    QString id;
    int type = 0;
    int node = 0;
    int serial = 0;
    // Where the board's commands go.
    quint16 replyPort = 0;
    // The "led_scoreboard_state" object of an announcement.
    QJsonObject state;
    // The bytes handed to the board's controller: the datagram, with a binary
    // announcement's type rewritten to 154 unless it is 152.
    QByteArray data;

    bool isAnnouncement() const { return kind != Answer; }

    // `port` is the sender's port on 4309, or 1309 for what the timing link passes on.
    static ScoreboardDatagram decode(const QByteArray &data, const QHostAddress &sender, quint16 port);
};

// Reads `text` as sscanf would with a format of literal characters, "%d" and
// "%*d", and returns how many numbers were stored in `numbers`. A number beyond
// the range of int does not match.
int scanScoreboardNumbers(const QByteArray &text, const char *format, int *numbers);
