#pragma once
#include "benchreport.h"
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVector>

// Watches the GUI thread's event loop: a 1 ms timer is served by every
// event-loop pass, nested ones included (a step's wait slices, a modal
// dialog), so the longest time between two of its ticks is the longest time
// the thread went without serving events. Named marks let a benchmark say
// what was going on during that time.
class PassWatch : public QObject
{
    Q_OBJECT
public:
    struct tcSpan
    {
        QString what;
        tnBench::tClock::time_point from;
        tnBench::tClock::time_point to;
        double ms() const { return tnBench::msBetween(from, to); }
    };

    explicit PassWatch(QObject* parent = nullptr);

    void start();
    void stop();

    // The longest stretch without a tick, less the timer's own period.
    double longestMs() const;
    tcSpan longest() const { return worst; }

    // An operation that ran from `from` to `to`, to explain a long stretch.
    void addSpan(const QString& what, tnBench::tClock::time_point from, tnBench::tClock::time_point to);
    // The shortest recorded operation that covers most of the longest
    // stretch, or an empty text when none does.
    QString longestCause() const;
    // The longest stretch without a tick within one operation (the part of
    // a stretch that falls inside it), less the timer's own period.
    double longestWithinMs(const tcSpan& span) const;
    // Every recorded operation with its longest stretch, in recorded order.
    QVector<QPair<QString, double>> breakdown() const;

private:
    void tick();

    QTimer timer;
    bool running = false;
    tnBench::tClock::time_point last;
    tcSpan worst;
    QVector<tcSpan> spans;
    // Stretches long enough to matter for the breakdown.
    QVector<tcSpan> stretches;
};
