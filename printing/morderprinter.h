#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class MPrintCommand;
class QIODevice;

// Prints a slip (a picture of a receipt or ticket) a number of times, or the
// test logo, on one printer connection.
class MOrderPrinter : public QObject
{
    Q_OBJECT

public:
    explicit MOrderPrinter(QObject *parent = nullptr);

    void setDevice(QIODevice *device);
    void printSlip(const QImage &image, int count, int width);
    void printTest();

private:
    // Initialise, centre, bold double-size underlined, centre.
    void startCopy();
    // Initialise and feed the paper past the tear bar.
    void endCopy();
    // False, with a line saying so, when the job would go nowhere.
    bool canSend(const char *job) const;

    MPrintCommand *command = nullptr;
    QPointer<QIODevice> device;
};
