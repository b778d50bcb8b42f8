#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

class tcResultsForwarder;

// The line's server as the station sees it, in one line: how many runs wait
// to be sent, when the last one went, and the server's last refusal in its
// own words. Fed by the forwarder's signals only; it never asks the server.
class tcServerStateLine : public QObject
{
    Q_OBJECT
public:
    explicit tcServerStateLine(QObject* parent = nullptr);

    // Follows this forwarder (the one the recorder started last).
    void follow(tcResultsForwarder* forwarder);

    QString text() const;

    static const char* const cNeverSent;
    static const char* const cNoRefusal;

signals:
    void textChanged(const QString& text);

private:
    void show();

    int waiting = 0;
    bool reachable = true;
    QDateTime lastSent;
    QString lastRefusal;
};
