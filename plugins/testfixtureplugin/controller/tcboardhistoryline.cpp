/*
 * Builds the one-line summary of a scanned board's earlier runs from the station's results file
 * and, when a results server is set, from that server's answer. All state sits in the single
 * tsBoard record. boardScanned resets it, reads the file, sends a question and shows a provisional
 * line. The server's answered and notAnswered handlers accept only replies whose question number
 * matches the current one, so replies about an earlier board are dropped. historyNow either reuses
 * the record for the same board or asks again, then serves events until an answer arrives or the
 * deadline passes. show() merges local and remote runs and emits textChanged.
 */
#include "tcboardhistoryline.h"
#include "tcserverhistory.h"
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace {
const char* const cNoRuns = "History: no earlier runs of this board";
const char* const cRuns = "History: %n run(s); last: %1";
const char* const cPassedRun = "Passed at %1, %2";
const char* const cFailedRun = "Failed%1 at %2, %3";
const char* const cUnreadable = "History: the station's results file cannot be read";
const char* const cTimeFormat = "yyyy-MM-dd HH:mm";
} // namespace

const char* const tcBoardHistoryLine::cAskingNote = " (asking the line's server)";
const char* const tcBoardHistoryLine::cNoAnswerNote = " (this station only: the line's server did not answer)";

tcBoardHistoryLine::tcBoardHistoryLine(QObject* parent) : QObject(parent), server(new tcServerHistory(this))
{
    // A mismatched number is a late reply to a question asked for an earlier board or an earlier
    // attempt.
    connect(server, &tcServerHistory::answered, this, [this](int question, const tcBoardHistory& history) {
        if (question != board.question)
            return;
        board.remote = history;
        board.state = eAnswered;
        show();
    });
    connect(server, &tcServerHistory::notAnswered, this, [this](int question, const QString& reason) {
        if (question != board.question)
            return;
        qInfo().noquote() << "the line's server gave no board history:" << reason;
        board.state = eNotAnswered;
        show();
    });
}

void tcBoardHistoryLine::boardScanned(const QString& localFile, const tcResultsServer& resultsServer, int serial,
                                      const QString& partNumber)
{
    board = tsBoard();
    board.serial = serial;
    board.partNumber = partNumber;
    QString error;
    // If the read fails, localRead stays false and show() prints cUnreadable unless the server
    // later answers.
    board.localRead = tcBoardHistory::readLocal(localFile, serial, partNumber, &board.local, &error);
    if (!board.localRead)
        qWarning().noquote() << "cannot read the board's runs from the station's results file:" << error;
    ask(resultsServer);
    show();
}

tcBoardHistory tcBoardHistoryLine::historyNow(const QString& localFile, const tcResultsServer& resultsServer,
                                              int serial, const QString& partNumber, const QDeadlineTimer& deadline,
                                              bool* fromServer)
{
    tcBoardHistory history;
    QString error;
    const bool read = tcBoardHistory::readLocal(localFile, serial, partNumber, &history, &error);
    if (!read)
        qWarning().noquote() << "cannot read the board's runs from the station's results file:" << error;
    // For the scanned board with a question still pending or already answered, the record is kept,
    // and only the file is read again.
    if (!isBoard(serial, partNumber) || board.state == eNotAnswered) {
        // Another board than the line's (typed in), or a server that did
        // not answer at the scan: asked once more.
        board = tsBoard();
        board.serial = serial;
        board.partNumber = partNumber;
        board.local = history;
        board.localRead = read;
        ask(resultsServer);
        show();
    }
    // An answer to an earlier question ends a pass of the wait, not the wait.
    while (board.state == eAsking && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer late;
        late.setSingleShot(true);
        late.setTimerType(Qt::PreciseTimer);
        connect(&late, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(server, &tcServerHistory::answered, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(server, &tcServerHistory::notAnswered, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        late.start(int(qMax<qint64>(0, deadline.remainingTime())));
        // A quitting application ends every new loop at once: no waiting then.
        if (loop.exec() != 0)
            break;
    }
    *fromServer = isBoard(serial, partNumber) && board.state == eAnswered;
    if (*fromServer)
        history.merge(board.remote);
    return history;
}

bool tcBoardHistoryLine::isBoard(int serial, const QString& partNumber) const
{
    return board.serial == serial && board.partNumber == partNumber;
}

void tcBoardHistoryLine::ask(const tcResultsServer& resultsServer)
{
    // A zero question number means no question was sent, which the code treats as no server.
    board.question = server->ask(resultsServer, board.serial, board.partNumber);
    board.state = board.question ? eAsking : eNoServer;
}

void tcBoardHistoryLine::show()
{
    tcBoardHistory history = board.local;
    QString note;
    switch (board.state) {
    case eAnswered:
        history.merge(board.remote);
        break;
    case eAsking:
        note = cAskingNote;
        break;
    case eNotAnswered:
        note = cNoAnswerNote;
        break;
    case eNoServer:
        break;
    }
    // Because of operator precedence, cUnreadable is shown only when the file failed to read and
    // the server has not answered.
    shown = board.localRead || board.state == eAnswered ? describe(history, note) : QString(cUnreadable);
    emit textChanged(shown);
}

// tr fills %n with the run count. For example, three runs whose last one failed with first code E7
// give "History: 3 run(s); last: Failed E7 at " followed by the station and the time.
QString tcBoardHistoryLine::describe(const tcBoardHistory& history, const QString& serverNote)
{
    const tcBoardRun* last = history.last();
    if (!last)
        return cNoRuns + serverNote;
    const QString when = last->endTime.toString(cTimeFormat);
    // When the first code is empty, no leading space is added, so the text reads "Failed at ...".
    const QString verdict = last->passed ? QString(cPassedRun).arg(last->stationShown(), when)
                                         : QString(cFailedRun).arg(last->firstCode().isEmpty() ? QString() : " " + last->firstCode(),
                                                                  last->stationShown(), when);
    return QObject::tr(cRuns, nullptr, history.count()).arg(verdict) + serverNote;
}
