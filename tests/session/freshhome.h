#pragma once
// A home folder of the test's own for the length of a test: the
// application's data folder under it does not exist yet, and processes
// started meanwhile share it.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace session {

class FreshHome
{
public:
    FreshHome() : saved(qgetenv(cHome)), hadHome(qEnvironmentVariableIsSet(cHome))
    {
        qputenv(cHome, QFile::encodeName(dir.path()));
    }
    ~FreshHome()
    {
        if (hadHome)
            qputenv(cHome, saved);
        else
            qunsetenv(cHome);
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }

private:
    static constexpr const char* cHome = "HOME";
    QTemporaryDir dir;
    QByteArray saved;
    bool hadHome;
};

} // namespace session
