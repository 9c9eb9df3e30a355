#pragma once

#include "loopbacksim.h"

#include <QObject>
#include <QString>

#include <memory>

// controller-sim for the screens' tests (the program CONTROLLER_SIM names): started on
// this process's own address pair, fed script lines, its log counted.
class ControllerSimLink : public QObject
{
    Q_OBJECT

public:
    // At this process's loopback address `addressIndex` (2 is the one the console probes;
    // another one keeps a previous simulator's late repeats away).
    Q_INVOKABLE bool start(const QString &family, int addressIndex = 2)
    {
        stop();
        m_track = std::make_unique<LoopbackSim::SimulatedTrack>();
        m_track->simAddress = MivaroTest::loopbackAddress(quint32(addressIndex));
        return m_track->sim.start(QStringLiteral(CONTROLLER_SIM), m_track->simAddress,
                                  m_track->consoleAddress, family, m_track->logPath,
                                  {"--status-interval", "200"});
    }
    Q_INVOKABLE void stop() { m_track.reset(); }
    Q_INVOKABLE void script(const QString &line)
    {
        if (m_track)
            m_track->script(line.toUtf8() + '\n');
    }
    // Lines of the simulator's log matching the regular expression.
    Q_INVOKABLE int logged(const QString &pattern) const { return m_track ? m_track->logged(pattern) : -1; }
    Q_INVOKABLE QString log() const { return m_track ? m_track->log() : QString(); }

private:
    std::unique_ptr<LoopbackSim::SimulatedTrack> m_track;
};
