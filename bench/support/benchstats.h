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

// One line of the table: a figure, its baseline, and the ratios against the
// target. Ratios are what matter; absolute times on shared machines drift.
inline void printBenchRow(const char *figure, const BenchSamples &measured, const BenchSamples &baseline,
                          double medianTarget, double p99Target)
{
    const double medianRatio = baseline.median() > 0 ? double(measured.median()) / baseline.median() : 0;
    const double p99Ratio = baseline.p99() > 0 ? double(measured.p99()) / baseline.p99() : 0;
    auto verdict = [](double ratio, double target) {
        return target <= 0 ? "" : (ratio <= target ? "met" : "NOT met");
    };
    std::printf("%-34s n=%-6d median %9.1f us  p99 %9.1f us | baseline median %8.1f us p99 %8.1f us | "
                "median x%.2f (target %s%.2f %s)  p99 x%.2f (target %s%.2f %s)\n",
                figure, measured.count(), measured.median() / 1000.0, measured.p99() / 1000.0,
                baseline.median() / 1000.0, baseline.p99() / 1000.0, medianRatio,
                medianTarget > 0 ? "<=" : "", medianTarget, verdict(medianRatio, medianTarget), p99Ratio,
                p99Target > 0 ? "<=" : "", p99Target, verdict(p99Ratio, p99Target));
    std::fflush(stdout);
}
