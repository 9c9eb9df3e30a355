#pragma once

#include <QString>
#include <QVector>

#include <algorithm>
#include <cstdio>

// Samples of one figure, in nanoseconds, with the order statistics the
// benchmark table prints.
class BenchSamples
{
public:
    void add(qint64 nanoseconds) { m_values.append(nanoseconds); }
    int count() const { return m_values.size(); }

    qint64 percentile(double p) const
    {
        if (m_values.isEmpty())
            return 0;
        QVector<qint64> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const int index = std::min(int(p * (sorted.size() - 1) + 0.5), sorted.size() - 1);
        return sorted.at(index);
    }
    qint64 median() const { return percentile(0.5); }
    qint64 p99() const { return percentile(0.99); }

private:
    QVector<qint64> m_values;
};

inline void printBenchHeader()
{
    std::printf("%-40s %6s %11s %11s | %11s %11s | %-22s %-22s\n", "figure", "n", "median us", "p99 us",
                "base med us", "base p99 us", "median ratio (target)", "p99 ratio (target)");
    std::fflush(stdout);
}

// One line of the table: a figure, its baseline, and the ratios against the
// target (0 = no target). Ratios are what matter; absolute times on shared
// machines drift.
inline void printBenchRow(const char *figure, const BenchSamples &measured, const BenchSamples &baseline,
                          double medianTarget, double p99Target)
{
    const auto ratioText = [](qint64 value, qint64 base, double target) {
        const double ratio = base > 0 ? double(value) / base : 0;
        QString text = QStringLiteral("x%1").arg(ratio, 0, 'f', 2);
        if (target > 0)
            text +=
                QStringLiteral(" (<=%1 %2)").arg(target, 0, 'f', 2).arg(ratio <= target ? "met" : "NOT met");
        return text.toUtf8();
    };
    std::printf("%-40s %6d %11.1f %11.1f | %11.1f %11.1f | %-22s %-22s\n", figure, measured.count(),
                measured.median() / 1000.0, measured.p99() / 1000.0, baseline.median() / 1000.0,
                baseline.p99() / 1000.0,
                ratioText(measured.median(), baseline.median(), medianTarget).constData(),
                ratioText(measured.p99(), baseline.p99(), p99Target).constData());
    std::fflush(stdout);
}

// A line of the table that is a count or a verdict rather than a time.
inline void printBenchNote(const char *figure, const QString &text)
{
    std::printf("%-40s %s\n", figure, text.toUtf8().constData());
    std::fflush(stdout);
}

// How a figure grows with the data: `once(console, i)` timed on a small and a large
// console in alternating blocks of five after `warmups` rounds of each; the large
// figure is printed as a ratio to the small one.
template <typename Console>
void measureScaling(const char *figure, const char *baseFigure, Console &small, Console &large, int samples,
                    int warmups, qint64 (*once)(Console &, int), double target)
{
    BenchSamples smallTimes;
    BenchSamples largeTimes;
    for (int warm = 0; warm < warmups; ++warm) {
        once(small, warm);
        once(large, warm);
    }
    for (int block = 0; block * 5 < samples; ++block) {
        for (int k = 0; k < 5; ++k)
            smallTimes.add(once(small, block * 5 + k));
        for (int k = 0; k < 5; ++k)
            largeTimes.add(once(large, block * 5 + k));
    }
    printBenchRow(figure, largeTimes, smallTimes, target, 0);
    printBenchRow(baseFigure, smallTimes, smallTimes, 0, 0);
}
