// Sets up the line's results server once and shows what it holds:
//   fixture-server init CONNINFO
//   fixture-server add-station CONNINFO NAME
//   fixture-server migrate CONNINFO
//   fixture-server status CONNINFO
// CONNINFO is libpq's connection words for an administrator's login; a
// password is taken from PostgreSQL's own means (password file, peer,
// certificates), never from the command line.
#include "tcresultsserver.h"
#include "tcserversetup.h"
#include "tcserverstatus.h"
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <cstdio>

namespace {
const char* const cUsage = "usage: fixture-server init CONNINFO\n"
                           "       fixture-server add-station CONNINFO NAME\n"
                           "       fixture-server migrate CONNINFO\n"
                           "       fixture-server status CONNINFO\n";
const char* const cConnection = "fixture-server";
// 2 for a wrong command line, 1 when the work fails, and 0 on success.
constexpr int cUsageExit = 2;
constexpr int cFailedExit = 1;

// Flushes at once so lines to stdout and stderr keep their order when both go to one place.
void print(FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

int usage()
{
    print(stderr, cUsage);
    return cUsageExit;
}

int failed(const QString& reason)
{
    print(stderr, "fixture-server: " + reason.trimmed() + "\n");
    return cFailedExit;
}

// verb is one of the four already checked, so anything other than status, init or migrate is
// add-station, with its name in args[3].
int command(const QString& verb, const QStringList& args, QSqlDatabase db)
{
    tcServerSetup setup(db);
    bool ok = false;
    if (verb == "status") {
        tcServerStatus status(db);
        QString text;
        if (!status.read(&text))
            return failed(status.error());
        print(stdout, text);
        return 0;
    }
    if (verb == "init")
        ok = setup.init();
    else if (verb == "migrate")
        ok = setup.migrate();
    else
        ok = setup.addStation(args.value(3));
    if (!ok)
        return failed(setup.error());
    for (const QString& line : setup.done())
        print(stdout, line + "\n");
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString verb = args.value(1);
    // add-station takes a name after CONNINFO, making four arguments counting the program.
    const int wanted = verb == "add-station" ? 4 : 3;
    if (!QStringList{"init", "add-station", "migrate", "status"}.contains(verb) || args.size() != wanted)
        return usage();
    const tcResultsServer server = tcResultsServer::parse(args.value(2));
    // Problems with CONNINFO are printed but do not stop the run; isSet decides.
    for (const QString& problem : server.problems())
        print(stderr, "fixture-server: " + problem + "\n");
    int exitCode = cFailedExit;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", cConnection);
        server.configure(db, tcResultsServer::eAdministration);
        if (!server.isSet())
            exitCode = failed("CONNINFO names no server (host or dbname)");
        else if (!db.open())
            exitCode = failed("cannot log in to " + server.describe() + ": " + db.lastError().text());
        else
            exitCode = command(verb, args, db);
        db.close();
    }
    QSqlDatabase::removeDatabase(cConnection);
    return exitCode;
}
