/*
 * Measures how long the GUI thread goes between event-loop passes. A 1 ms precise timer ticks on
 * each pass, and tick() keeps the widest gap as worst and every gap of at least 3 ms as a stretch.
 * Benchmarks add named operation spans between start() and stop(), and longestCause() and
 * breakdown() match those spans against the recorded gaps.
 */
#include "passwatch.h"
#include <algorithm>

namespace {
constexpr int cTickMs = 1;
// An operation explains a stretch when it overlaps at least this share of it.
constexpr double cCoverShare = 0.5;
// Shorter stretches are noise for the breakdown.
constexpr double cNotedStretchMs = 3;
} // namespace

PassWatch::PassWatch(QObject* parent) : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(cTickMs);
    connect(&timer, &QTimer::timeout, this, &PassWatch::tick);
}

void PassWatch::start()
{
    worst = tcSpan{QString(), tnBench::tClock::now(), tnBench::tClock::now()};
    spans.clear();
    stretches.clear();
    last = tnBench::tClock::now();
    running = true;
    timer.start();
}

void PassWatch::stop()
{
    // The final tick also counts the gap up to the stop.
    tick();
    running = false;
    timer.stop();
}

void PassWatch::tick()
{
    if (!running)
        return;
    const auto now = tnBench::tClock::now();
    if (now - last > worst.to - worst.from)
        worst = tcSpan{QString(), last, now};
    if (tnBench::msBetween(last, now) >= cNotedStretchMs)
        stretches.append(tcSpan{QString(), last, now});
    last = now;
}

double PassWatch::longestMs() const
{
    // A 25.4 ms worst gap reports 24.4 ms, and the result never goes below zero.
    return std::max(0.0, worst.ms() - cTickMs);
}

void PassWatch::addSpan(const QString& what, tnBench::tClock::time_point from, tnBench::tClock::time_point to)
{
    spans.append(tcSpan{what, from, to});
}

QString PassWatch::longestCause() const
{
    QVector<tcSpan> sorted = spans;
    // Sorted shortest first, so the narrowest operation overlapping half of a 40 ms gap (20 ms) is
    // named.
    std::sort(sorted.begin(), sorted.end(), [](const tcSpan& a, const tcSpan& b) { return a.ms() < b.ms(); });
    const double gap = worst.ms();
    for (const tcSpan& span : qAsConst(sorted)) {
        const auto from = std::max(span.from, worst.from);
        const auto to = std::min(span.to, worst.to);
        if (to > from && tnBench::msBetween(from, to) >= cCoverShare * gap)
            return span.what;
    }
    return QString();
}

double PassWatch::longestWithinMs(const tcSpan& span) const
{
    double longest = 0;
    for (const tcSpan& stretch : stretches) {
        const auto from = std::max(span.from, stretch.from);
        const auto to = std::min(span.to, stretch.to);
        if (to > from)
            longest = std::max(longest, tnBench::msBetween(from, to));
    }
    // Only stretches of 3 ms or more are recorded, so shorter gaps within an operation report 0.
    return std::max(0.0, longest - cTickMs);
}

QVector<QPair<QString, double>> PassWatch::breakdown() const
{
    QVector<QPair<QString, double>> parts;
    for (const tcSpan& span : spans)
        parts.append({span.what, longestWithinMs(span)});
    return parts;
}
