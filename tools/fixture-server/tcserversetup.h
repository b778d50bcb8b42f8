#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// Sets up the line's results server once, as its administrator: the
// schema "fixture" owned by the role fixture_owner, its tables, and the
// group fixture_stations with the rights a station needs (INSERT, and
// SELECT on the schema version it checks). Stations never change tables.
class tcServerSetup
{
public:
    explicit tcServerSetup(QSqlDatabase db) : database(db) {}

    // A new server; one set up already at this version is left as it is.
    bool init();
    // Tables of an older version, in this schema or left in "public" by
    // stations that made their own, brought up to date under a lock.
    bool migrate();
    // A login role `name` in the stations' group (made, or given the
    // group). No password: PostgreSQL's own authentication decides.
    bool addStation(const QString& name);

    QString error() const { return failure; }
    // What was done, one line each.
    QStringList done() const { return notes; }

    static const char* const cSchema;
    static const char* const cOwnerRole;
    static const char* const cStationsRole;

private:
    enum teMode { eInit, eMigrate };
    bool setUp(teMode mode);
    bool run(const QString& statement);
    bool run(const QStringList& statements);
    bool value(const QString& sql, QVariant* result);
    bool ensureRole(const char* role);
    bool joinOwner();
    bool ensureSchema();
    bool moveOldTables(bool* moved);
    int version();
    bool createTables();
    bool grant();
    static QString identifier(const QString& name);

    QSqlDatabase database;
    QString failure;
    QStringList notes;
};
