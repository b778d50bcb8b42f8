#pragma once
#include "tcboardhistory.h"
#include "tcresultsserver.h"
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

class tcServerCancel;

// Asks the line's server for a board's runs, on a thread of its own: the
// panel never waits on the network. Only the latest question is answered;
// an older one still queued is dropped. A question that the server does not
// answer within cAnswerMs is given up.
class tcServerHistory : public QObject
{
    Q_OBJECT
public:
    explicit tcServerHistory(QObject* parent = nullptr);
    // Breaks off a question waiting on the server and joins the thread.
    ~tcServerHistory() override;

    // Asks for the board's runs; returns the question's number, 0 when no
    // server is set (nothing will be answered).
    int ask(const tcResultsServer& server, int serial, const QString& partNumber);

    static constexpr int cAnswerMs = 3000;
    static constexpr int cEndMs = 1000;

signals:
    void answered(int question, const tcBoardHistory& history);
    void notAnswered(int question, const QString& reason);

private:
    std::shared_ptr<tcServerCancel> cancel;
    std::shared_ptr<std::atomic_int> latest;
    QThread* thread;
    QObject* worker;
    int asked = 0;
};
