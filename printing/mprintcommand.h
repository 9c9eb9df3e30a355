#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>

class QIODevice;

// Writes ESC/POS commands to a printer connection, one write per command.
class MPrintCommand : public QObject
{
    Q_OBJECT

public:
    // The device is not owned; a command written after it is gone, or while it
    // is not open, goes nowhere.
    explicit MPrintCommand(QIODevice *device, QObject *parent = nullptr);

    void init();
    void feed(int n);
    void align(int n);
    void setPrintMode(int fontB, int bold, int doubleHeight, int doubleWidth, int underline);
    void printImage(const QImage &image, int width);
    void printImageFile(const QString &path);

private:
    void write(const QByteArray &command);

    QPointer<QIODevice> device;
    QByteArray buffer;
};
