#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// What the line's server made of a station's login, of its schema check or
// of one run: read from the server's own answer, so that a server that
// answered is never taken for one that cannot be reached.
class tcServerAnswer
{
public:
    enum teKind {
        eAccepted,
        eUnreachable,  // no answer: no connection, or it broke
        eRefused,      // the server answered and refuses this station
        eBusy,         // answered, but not now (a lock, a time-out): tried again
        eRunRefused,   // this run's content (an encoding, a constraint)
        eLocalError    // the run could not be read from the station's file
    };

    static tcServerAnswer accepted() { return tcServerAnswer(eAccepted, QString()); }
    static tcServerAnswer localError(const QString& text) { return tcServerAnswer(eLocalError, text); }
    // `role` may not use the results tables.
    static tcServerAnswer noRights(const QString& role);
    // A login that failed.
    static tcServerAnswer ofLogin(const QSqlError& error, const QString& role);
    // A statement that failed on the open connection `db`.
    static tcServerAnswer ofStatement(const QSqlError& error, const QSqlDatabase& db, const QString& role);
    // The schema version the server has.
    static tcServerAnswer ofVersion(int version);

    teKind kind() const { return what; }
    QString reason() const { return text; }
    bool isAccepted() const { return what == eAccepted; }

private:
    tcServerAnswer(teKind kind, const QString& reason) : what(kind), text(reason) {}

    teKind what;
    QString text;
};
