// Loads the built plug-in module the way the viewer does and checks what the
// viewer relies on: metadata, entry points, the plug-in object, the panel.
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "tcgentlplugin.h"
#include <QCborStreamReader>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResource>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>
#include <elf.h>

namespace {
// The class name that the module's metadata and meta-object must both report.
const char* const cClassName = "tcTestFixturePlugin";
// Resource path, which is readable only once the module has registered its resources.
const char* const cRefImage = ":/ref_imgs/usb3_ref_img.png";
constexpr int cRefWidth = 2560;
constexpr int cRefHeight = 2160;

QString modulePath()
{
    // The module file in the plug-in directory named by the environment. initTestCase fails the
    // run if the file is absent.
    return qEnvironmentVariable("FIXTURE_PLUGIN_DIR") + "/libtestfixtureplugin.so";
}

using tInstanceFn = QObject* (*)();
using tMetadataFn = const char* (*)();

// The grey level of the reference frame at (x, y), from the sensor's ramp.
int expectedLevel(int x, int y)
{
    // Worked: (10,0) gives 655360/4720 = 138, then (138+127)/256 = 1. (9,0) gives 124, then 0. The
    // +127 biases the division by 256 toward rounding, and the min holds the far corner at 255.
    const long long sensor = (long long)(x + y) * 65536 / 4720;
    return int(std::min<long long>(255, (sensor + 127) / 256));
}

// The bytes of an ELF section of the module, found by its name.
QByteArray elfSection(const QByteArray& file, const char* name)
{
    // A file too short for an ELF header gives an empty result, as do a file without the ELF magic
    // and a 32-bit file.
    if (file.size() < int(sizeof(Elf64_Ehdr)))
        return {};
    Elf64_Ehdr eh;
    memcpy(&eh, file.constData(), sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    // Section header i sits at e_shoff plus i times e_shentsize. It is copied out rather than
    // cast, so the file bytes need no alignment.
    auto header = [&](int i) {
        Elf64_Shdr sh;
        memcpy(&sh, file.constData() + eh.e_shoff + qint64(i) * eh.e_shentsize, sizeof sh);
        return sh;
    };
    // The section indexed by e_shstrndx holds the section names, and each header's sh_name is an
    // offset into it.
    const Elf64_Shdr names = header(eh.e_shstrndx);
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = header(i);
        // The first section with a matching name wins; if none matches, the result is an empty
        // array.
        if (qstrcmp(file.constData() + names.sh_offset + sh.sh_name, name) == 0)
            return file.mid(int(sh.sh_offset), int(sh.sh_size));
    }
    return {};
}
} // namespace

// Slots share the members, and instance() returns the module's single current plug-in object. A
// slot that deletes that object therefore leaves the following slots a newly created one.
class tst_PluginModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void metadataAsTheLoaderReadsIt();
    void rawMetadataBlock();
    void metadataSectionKeepsItsName();
    void singleInstanceUntilDeleted();
    void metacastByNameAndIdentifier();
    void identityTexts();
    void emptyInterfaceList();
    void panelDeletedByHost();
    void viewerExitWritesTheSettings();
    void panelInitialState_data();
    void panelInitialState();
    void panelFocusOrder();
    void referenceImageFollowsTheRamp();
    void referenceImageIsCompressedGreyscale();

private:
    QObject* instance();
    QWidget* panel();

    // Declared first, so it is constructed before the library and loader and destroyed after them.
    TestEnv env;
    QLibrary library;
    QPluginLoader loader;
};

// Loads the library once for all slots, and every later slot resolves entry points from it. The
// loader only gets the file name and is used for metaData().
void tst_PluginModule::initTestCase()
{
    QVERIFY2(QFile::exists(modulePath()), qPrintable(modulePath()));
    library.setFileName(modulePath());
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    loader.setFileName(modulePath());
}

QObject* tst_PluginModule::instance()
{
    // The exported instance function returns the module's current plug-in object, or this helper
    // returns null if the symbol is not found.
    auto fn = reinterpret_cast<tInstanceFn>(library.resolve("qt_plugin_instance"));
    return fn ? fn() : nullptr;
}

QWidget* tst_PluginModule::panel()
{
    auto* plugin = qobject_cast<tcGenTLPlugin*>(instance());
    // Null when instance() found nothing or the object is not a tcGenTLPlugin.
    return plugin ? plugin->controlWidget() : nullptr;
}

void tst_PluginModule::metadataAsTheLoaderReadsIt()
{
    // The loader's view: the IID, the class name, and an empty user "MetaData" object.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QString(TC_GENTL_PLUGIN_IID));
    QCOMPARE(meta.value("className").toString(), QString(cClassName));
    QVERIFY2(meta.value("MetaData").toObject().isEmpty(), "the plug-in carries no user metadata");
    QVERIFY(QString(TC_GENTL_PLUGIN_IID).endsWith(".tcGenTLPlugin.3"));
}

void tst_PluginModule::rawMetadataBlock()
{
    // Reads the same metadata through the raw exported block instead of the loader's parsed JSON.
    auto fn = reinterpret_cast<tMetadataFn>(library.resolve("qt_plugin_query_metadata"));
    QVERIFY(fn);
    const char* block = fn();
    // The block opens with a 12-byte marker, followed by four header bytes compared against fixed
    // values. The CBOR map starts at offset 16.
    QCOMPARE(QByteArray(block, 12), QByteArray("QTMETADATA !"));
    QCOMPARE(int(uchar(block[12])), 0);
    QCOMPARE(int(uchar(block[13])), 5);
    QCOMPARE(int(uchar(block[14])), 15);
    QCOMPARE(int(uchar(block[15])), 0);

    // An indefinite-length map with exactly keys 2 and 3.
    QCOMPARE(int(uchar(block[16])), 0xBF);
    QCborStreamReader reader(QByteArray::fromRawData(block + 16, 4096));
    QVERIFY(reader.isMap());
    QVERIFY(!reader.isLengthKnown());
    // Each entry is an unsigned key followed by a string. The string is read in chunks until the
    // reader reports anything but Ok, which ends it and moves past it.
    QVERIFY(reader.enterContainer());
    QMap<qint64, QString> entries;
    while (reader.hasNext()) {
        QVERIFY(reader.isUnsignedInteger());
        const qint64 key = qint64(reader.toUnsignedInteger());
        reader.next();
        QVERIFY(reader.isString());
        QString value;
        for (auto r = reader.readString(); r.status == QCborStreamReader::Ok; r = reader.readString())
            value += r.data;
        entries.insert(key, value);
    }
    // Exactly keys 2 and 3, holding the IID and the class name; any extra or missing key fails.
    QCOMPARE(entries.keys(), (QList<qint64>{2, 3}));
    QCOMPARE(entries.value(2), QString(TC_GENTL_PLUGIN_IID));
    QCOMPARE(entries.value(3), QString(cClassName));
}

void tst_PluginModule::metadataSectionKeepsItsName()
{
    QFile file(modulePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The section of that name must begin with the same marker as the exported block.
    const QByteArray section = elfSection(file.readAll(), ".qtmetadata");
    QVERIFY2(section.startsWith("QTMETADATA !"), "no .qtmetadata section holding the block");
}

void tst_PluginModule::singleInstanceUntilDeleted()
{
    // QPointer turns null when its object is deleted, so the later isNull() proves the delete
    // destroyed this object.
    QPointer<QObject> first = instance();
    QVERIFY(first);
    QCOMPARE(instance(), first.data());

    delete first.data();
    QVERIFY(first.isNull());
    // After deletion the entry point builds a new object, with its name and control widget in
    // place.
    QPointer<QObject> second = instance();
    QVERIFY(second);
    QCOMPARE(second->objectName(), QString("Test Fixture"));
    QVERIFY(qobject_cast<tcGenTLPlugin*>(second.data())->controlWidget());
}

void tst_PluginModule::metacastByNameAndIdentifier()
{
    QObject* object = instance();
    auto* plugin = qobject_cast<tcGenTLPlugin*>(object);
    QVERIFY(plugin);
    // By class name, qt_metacast gives the object itself; by IID, it gives the same pointer that
    // qobject_cast produced. Null and unknown names give null.
    QCOMPARE(object->qt_metacast(cClassName), static_cast<void*>(object));
    QCOMPARE(object->qt_metacast(TC_GENTL_PLUGIN_IID), static_cast<void*>(plugin));
    QCOMPARE(object->qt_metacast(nullptr), nullptr);
    QCOMPARE(object->qt_metacast("tcSomethingElse"), nullptr);
    QCOMPARE(object->metaObject()->superClass(), &tcGenTLPlugin::staticMetaObject);
}

void tst_PluginModule::identityTexts()
{
    auto* plugin = qobject_cast<tcGenTLPlugin*>(instance());
    QCOMPARE(plugin->name(), QString("Test Fixture"));
    QCOMPARE(plugin->version(), QString("version 0.0.1"));
    QCOMPARE(plugin->description(), QString("Production Test Fixture Plugin"));
    QCOMPARE(plugin->instanceName(), QString("Test Fixture"));
    QCOMPARE(plugin->minLevel(), 1);
}

void tst_PluginModule::emptyInterfaceList()
{
    // The plug-in exposes no interfaces. Both lists are empty, and every name, including the
    // plug-in's own and the empty one, gives null.
    auto* plugin = qobject_cast<tcGenTLPlugin*>(instance());
    QVERIFY(plugin->getInterfaceTypes().isEmpty());
    QVERIFY(plugin->getInterfaceNames().isEmpty());
    QCOMPARE(plugin->getInterface("Test Fixture"), nullptr);
    QCOMPARE(plugin->getInterface(QString()), nullptr);
    QVERIFY(plugin->getInterfacesByType(QString()).isEmpty());
}

// A session without a run: the port and log path chosen must be on disk when
// the viewer has ended. Read by a process of its own, since a second store in
// the viewer's process would flush the first.
void tst_PluginModule::viewerExitWritesTheSettings()
{
    PtyBoard board;
    QVERIFY(board.isOpen());
    // The settings store and log directory live under the test environment. The board's
    // slavePath() is the port handed to the viewer.
    const QString store = env.path("viewer-settings.ini");
    const QString logs = env.path("chosen-logs");
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FIXTURE_SETTINGS_FILE", store);
    // The offscreen platform lets the viewer process run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(environment);
    viewer.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/standin-viewer",
                 {"--plugins", qEnvironmentVariable("FIXTURE_PLUGIN_DIR"), "--port", board.slavePath(), "--logs", logs});
    // One minute at most, so a hang or crash fails before the store is read.
    QVERIFY(viewer.waitForFinished(60000));
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QVERIFY2(QFile::exists(store), qPrintable(viewer.readAllStandardError()));
    QCOMPARE(TestEnv::storedElsewhere(store, "TestFixture/LogDir"), logs);
    const QString port = TestEnv::storedElsewhere(store, "TestFixture/port");
    // Checked by suffix, so the store may hold the port as a tail of the full path rather than the
    // path itself.
    QVERIFY2(!port.isEmpty() && board.slavePath().endsWith(port), qPrintable(port));
}

void tst_PluginModule::panelDeletedByHost()
{
    // The panel is deleted before the plug-in, the reverse of deleting the plug-in first.
    QPointer<QObject> plugin = instance();
    auto* gentl = qobject_cast<tcGenTLPlugin*>(plugin.data());
    QPointer<QWidget> widget = gentl->controlWidget();
    QVERIFY(widget);
    delete widget.data();
    // Once its panel is gone, the plug-in hands out null.
    QCOMPARE(gentl->controlWidget(), nullptr);
    gentl->setCamera(nullptr); // must not reach the deleted panel
    delete plugin.data();      // and deletes nothing twice
    // A new object is available after the old one has been deleted.
    QVERIFY(instance());
}

void tst_PluginModule::panelInitialState_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // Each row is named object.property; an empty object name means the panel itself.
    auto row = [](const char* object, const char* property, QVariant expected) {
        QTest::addRow("%s.%s", object, property) << QString(object) << QString(property) << expected;
    };
    row("", "windowTitle", "Production Test");
    row("", "objectName", "tcTestFixtureControlWidget");
    row("", "size", QSize(1100, 750));
    row("runCancelButton", "text", "Run Tests");
    row("runCancelButton", "enabled", true);
    row("testProgressBar", "value", 0);
    row("testProgressBar", "textVisible", false);
    row("testText", "readOnly", true);
    row("consoleText", "readOnly", true);
    row("serialPortStatusLabel", "text", "Not connected");
    row("serialRescanButton", "text", "Rescan COM Ports");
    row("sessionEditPushButton", "enabled", false);
    row("deviceEditPushButton", "enabled", false);
    // The three serial-number spin boxes start disabled, with range 0 to 999999999.
    for (const char* name : {"mainBoardSnSpinBox", "daughterCardSnSpinBox", "serialNumSpinBox"}) {
        row(name, "enabled", false);
        row(name, "minimum", 0);
        row(name, "maximum", 999999999);
    }
    // The insertion counters start disabled, with range 0 to 1000.
    for (const char* name : {"mainBoardInsertionsSpinBox", "daughterCardInsertionsSpinBox"}) {
        row(name, "enabled", false);
        row(name, "minimum", 0);
        row(name, "maximum", 1000);
    }
    for (const char* name : {"mainBoardPnLineEdit", "daughterCardPnLineEdit", "partNumLineEdit", "revLineEdit"})
        row(name, "enabled", false);
    row("workOrderLineEdit", "enabled", true);
    row("logPathLineEdit", "enabled", true);
    row("browsePushButton", "text", "Browse...");
    row("browsePushButton", "enabled", true);
    row("serialPortComboBox", "enabled", true);
    row("debugModeCheckBox", "text", "Debug mode");
    row("debugModeCheckBox", "checked", false);
    row("debugModeCheckBox", "enabled", true);
    row("settingsTabWidget", "minimumSize", QSize(300, 0));
}

void tst_PluginModule::panelInitialState()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    QWidget* root = panel();
    QVERIFY(root);
    // findChild searches all descendants by objectName, so a missing or renamed widget fails the
    // verify with its name.
    QObject* target = object.isEmpty() ? root : root->findChild<QObject*>(object);
    QVERIFY2(target, qPrintable(object));
    QCOMPARE(target->property(qPrintable(property)), expected);
}

void tst_PluginModule::panelFocusOrder()
{
    QWidget* root = panel();
    // The expected tab order; each name must be the stop that follows the one before it.
    const QStringList order = {"sessionEditPushButton", "deviceEditPushButton", "mainBoardSnSpinBox",
        "mainBoardPnLineEdit", "mainBoardInsertionsSpinBox", "daughterCardSnSpinBox", "daughterCardPnLineEdit",
        "daughterCardInsertionsSpinBox", "workOrderLineEdit", "serialNumSpinBox", "partNumLineEdit", "revLineEdit",
        "settingsTabWidget", "browsePushButton", "logPathLineEdit", "runCancelButton", "logTabWidget", "testText",
        "consoleText", "debugModeCheckBox", "serialRescanButton", "serialPortComboBox"};
    QList<QWidget*> stops;
    for (const QString& name : order) {
        stops << root->findChild<QWidget*>(name);
        QVERIFY2(stops.last(), qPrintable(name));
    }
    // The listed stop a widget of the chain belongs to: itself, or the
    // compound widget (spin box, tab widget, text edit) it is part of.
    auto stopOf = [&](QWidget* w) -> QWidget* {
        // Climbs the parents until it reaches a listed stop or the panel itself. A widget outside
        // every stop yields null.
        for (; w && w != root; w = w->parentWidget()) {
            if (stops.contains(w))
                return w;
        }
        return nullptr;
    };
    for (int i = 0; i + 1 < stops.size(); ++i) {
        QWidget* next = stops[i]->nextInFocusChain();
        // Skips widgets that belong to no listed stop, and inner parts of the current stop such as
        // the editor inside a spin box. The walk stops if the chain wraps back to the starting
        // widget.
        while (next != stops[i] && (!stopOf(next) || stopOf(next) == stops[i]))
            next = next->nextInFocusChain();
        // The first widget that belongs to a different stop must belong to the next one in the
        // list.
        QVERIFY2(stopOf(next) == stops[i + 1], qPrintable(order[i] + " -> " + order[i + 1]));
    }

    auto* logTabs = root->findChild<QTabWidget*>("logTabWidget");
    auto* settingsTabs = root->findChild<QTabWidget*>("settingsTabWidget");
    // The current tab of each tab widget is checked by its text, and the remaining tab texts are
    // pinned by index.
    QCOMPARE(logTabs->tabText(logTabs->currentIndex()), QString("Status Log"));
    QCOMPARE(logTabs->tabText(1), QString("Connection Output"));
    QCOMPARE(settingsTabs->tabText(settingsTabs->currentIndex()), QString("Files"));
    QCOMPARE(settingsTabs->tabText(1), QString("Connection"));
    QCOMPARE(settingsTabs->tabText(2), QString("Advanced"));
    QCOMPARE(root->findChild<QTextEdit*>("consoleText")->fontFamily(), QString("Courier"));
    QCOMPARE(root->findChild<QLabel*>("label_12")->styleSheet(), QString("color: rgb(255, 0, 0)"));
    QCOMPARE(root->findChild<QLabel*>("label_13")->styleSheet(), QString("color: rgb(0, 128, 0)"));
    QFont heading = root->findChild<QLabel*>("label_5")->font();
    QCOMPARE(heading.pointSize(), 11);
    QVERIFY(heading.bold());
}

void tst_PluginModule::referenceImageFollowsTheRamp()
{
    instance(); // the module registers its resources when loaded
    QImage image(cRefImage);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(cRefWidth, cRefHeight));
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    // Counts mismatching pixels over the whole frame instead of stopping at the first, so the
    // compare reports how many differ.
    int wrong = 0;
    for (int y = 0; y < cRefHeight; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < cRefWidth; ++x)
            wrong += row[x] != expectedLevel(x, y);
    }
    QCOMPARE(wrong, 0);
    // The documented landmarks of the ramp.
    QCOMPARE(image.pixelColor(9, 0).red(), 0);
    QCOMPARE(image.pixelColor(10, 0).red(), 1);
    QCOMPARE(image.pixelColor(15, 15).red(), 2);
    QCOMPARE(image.pixelColor(2559, 2133).red(), 254);
    QCOMPARE(image.pixelColor(2559, 2134).red(), 255);
}

void tst_PluginModule::referenceImageIsCompressedGreyscale()
{
    instance();
    QResource resource(cRefImage);
    QVERIFY(resource.isValid());
    // Compiled in zlib-compressed, and under 2 MiB as stored.
    QCOMPARE(resource.compressionAlgorithm(), QResource::ZlibCompression);
    QVERIFY(resource.size() < 2 * 1024 * 1024);

    QFile file(cRefImage);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first 32 bytes cover the PNG signature and the IHDR chunk. Bytes 24 and 25 are that
    // chunk's bit depth and colour type.
    const QByteArray png = file.read(32);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(uchar(png[24])), 8); // bit depth
    QCOMPARE(int(uchar(png[25])), 0); // colour type: greyscale
}

QTEST_MAIN(tst_PluginModule)
#include "tst_pluginmodule.moc"
