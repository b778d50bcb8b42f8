#pragma once
#include "tcboardhistory.h"
#include "tcresultsserver.h"
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class tcServerHistory;

// What the panel says of a board's runs so far when its label is scanned:
// the station's results file at once, the line's server when it answers (in
// the background). The retest limit asks it too, waiting for the server a
// bounded time. No widget: the panel shows `textChanged`.
class tcBoardHistoryLine : public QObject
{
    Q_OBJECT
public:
    explicit tcBoardHistoryLine(QObject* parent = nullptr);

    // A device label was scanned.
    void boardScanned(const QString& localFile, const tcResultsServer& server, int serial, const QString& partNumber);

    // The board's runs now: the file read now, merged with the server's
    // answer when it has one or gets one before `deadline` (the events are
    // served meanwhile). `fromServer` tells whether the server's runs are in.
    tcBoardHistory historyNow(const QString& localFile, const tcResultsServer& server, int serial,
                              const QString& partNumber, const QDeadlineTimer& deadline, bool* fromServer);

    QString text() const { return shown; }

    // The line for a board's runs; `serverNote` follows it.
    static QString describe(const tcBoardHistory& history, const QString& serverNote = QString());

    static const char* const cAskingNote;
    static const char* const cNoAnswerNote;

signals:
    void textChanged(const QString& text);

private:
    enum teServer { eNoServer, eAsking, eAnswered, eNotAnswered };
    bool isBoard(int serial, const QString& partNumber) const;
    void ask(const tcResultsServer& server);
    void show();

    tcServerHistory* server;
    struct tsBoard
    {
        int serial = 0;
        QString partNumber;
        tcBoardHistory local;
        tcBoardHistory remote;
        bool localRead = true;
        teServer state = eNoServer;
        int question = 0;
    };
    tsBoard board;
    QString shown;
};
