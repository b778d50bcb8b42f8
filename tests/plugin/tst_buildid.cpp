// The build id a run records, as cmake/BuildId.cmake writes it at each
// build: the clone's commit, a stable name outside a clone, a packager's
// own id, and a header left untouched when nothing changed (so that an
// unchanged build recompiles nothing).
#include "tnbuildinfo.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString cVersion = QStringLiteral("0.0.1");

QString sourceDir()
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR");
}

// Runs the script as the build does; the id it wrote, or empty.
QString buildId(const QString& source, const QString& header, const QString& override = QString())
{
    QProcess cmake;
    cmake.start(QStringLiteral(FIXTURE_CMAKE_COMMAND),
                {"-DSOURCE_DIR=" + source, "-DOUTPUT=" + header, "-DVERSION=" + cVersion, "-DOVERRIDE=" + override,
                 "-P", sourceDir() + "/cmake/BuildId.cmake"});
    if (!cmake.waitForFinished(60000) || cmake.exitCode() != 0)
        return QString();
    QFile file(header);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QRegularExpressionMatch id =
        QRegularExpression("#define FIXTURE_BUILD_ID \"([^\"]*)\"").match(QString::fromUtf8(file.readAll()));
    return id.captured(1);
}
} // namespace

class tst_BuildId : public QObject
{
    Q_OBJECT
private slots:
    void theCloneCommit();
    void outsideAClone();
    void packagersOwn();
    void unchangedHeaderNotRewritten();
    void thePluginCarriesIt();
};

void tst_BuildId::theCloneCommit()
{
    QTemporaryDir dir;
    const QString id = buildId(sourceDir(), dir.filePath("id.h"));
    if (!QFileInfo::exists(sourceDir() + "/.git"))
        QSKIP("the source is not a git clone");
    QVERIFY2(QRegularExpression("\\A[0-9a-f]{12}(-modified)?\\z").match(id).hasMatch(), qPrintable(id));
}

void tst_BuildId::outsideAClone()
{
    QTemporaryDir source;
    QTemporaryDir dir;
    QCOMPARE(buildId(source.path(), dir.filePath("id.h")), cVersion + "-nogit");
    // The same on every build.
    QCOMPARE(buildId(source.path(), dir.filePath("id2.h")), cVersion + "-nogit");
}

void tst_BuildId::packagersOwn()
{
    QTemporaryDir dir;
    QCOMPARE(buildId(sourceDir(), dir.filePath("id.h"), "deb-0.0.1-3"), QString("deb-0.0.1-3"));
}

void tst_BuildId::unchangedHeaderNotRewritten()
{
    QTemporaryDir source;
    QTemporaryDir dir;
    const QString header = dir.filePath("id.h");
    QVERIFY(!buildId(source.path(), header).isEmpty());
    const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(header);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    QVERIFY(!buildId(source.path(), header).isEmpty());
    QCOMPARE(QFileInfo(header).lastModified(), written);
    // A new id is written.
    QCOMPARE(buildId(source.path(), header, "other"), QString("other"));
    QVERIFY(QFileInfo(header).lastModified() > written);
}

void tst_BuildId::thePluginCarriesIt()
{
    QCOMPARE(tnBuildInfo::pluginVersion(), cVersion);
    QVERIFY(!tnBuildInfo::buildId().isEmpty());
}

QTEST_GUILESS_MAIN(tst_BuildId)
#include "tst_buildid.moc"
