#pragma once
#include <QSqlDatabase>
#include <QString>

// What the line's results server holds, for its administrator: the schema
// version, the station roles, the runs of each station with its newest,
// and the runs the stations set aside because the server refused them.
class tcServerStatus
{
public:
    explicit tcServerStatus(QSqlDatabase db) : database(db) {}

    // The text to print, or false with the reason in error().
    bool read(QString* text);
    QString error() const { return failure; }

private:
    bool lines(const QString& sql, int columns, QStringList* out);

    QSqlDatabase database;
    QString failure;
};
