#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace MivaroTest {

// Swallows the messages that match one of its patterns while it lives, counting
// them; everything else goes on to the harness, which fails on strays.
class ToleratedMessages
{
public:
    explicit ToleratedMessages(const QStringList &patterns)
    {
        for (const QString &pattern : patterns)
            m_patterns.append(QRegularExpression(pattern));
        m_counts.fill(0, m_patterns.size());
        m_previousInstance = s_instance;
        s_instance = this;
        m_previousHandler = qInstallMessageHandler(&ToleratedMessages::handle);
    }
    ~ToleratedMessages()
    {
        qInstallMessageHandler(m_previousHandler);
        s_instance = m_previousInstance;
    }
    ToleratedMessages(const ToleratedMessages &) = delete;
    ToleratedMessages &operator=(const ToleratedMessages &) = delete;

    // How many messages matched the pattern at `index` so far.
    int count(int index) const { return m_counts.at(index); }

    // The platform's warnings on a machine without a Bluetooth adapter or BlueZ.
    static QStringList noAdapterWarnings()
    {
        return {QStringLiteral("^Cannot find a running Bluez"), QStringLiteral("^Cannot open HCI socket"),
                QStringLiteral("^Cannot determine bluetoothd version"),
                QStringLiteral("^Disabling Qt Bluetooth LE feature")};
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ToleratedMessages *self = s_instance;
        for (int k = 0; self && k < self->m_patterns.size(); ++k) {
            if (self->m_patterns.at(k).match(message).hasMatch()) {
                ++self->m_counts[k];
                return;
            }
        }
        if (self && self->m_previousHandler)
            self->m_previousHandler(type, context, message);
    }

    static inline ToleratedMessages *s_instance = nullptr;
    QVector<QRegularExpression> m_patterns;
    QVector<int> m_counts;
    ToleratedMessages *m_previousInstance = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace MivaroTest
