// Prints one value of an INI settings file, read in a process of its own:
// a second QSettings in the writer's process would flush the writer's pending
// changes first, and so hide a store that was never written to disk.
// usage: settingsdump FILE GROUP/KEY
// A map prints one "key=value" line per entry, anything else its text.
#include <QCoreApplication>
#include <QSettings>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: settingsdump FILE GROUP/KEY\n";
        return 2;
    }
    const QSettings store(args.at(1), QSettings::IniFormat);
    const QVariant value = store.value(args.at(2));
    QTextStream out(stdout);
    if (value.type() == QVariant::Map) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out << it.key() << '=' << it.value().toString() << '\n';
    } else {
        out << value.toString();
    }
    return value.isValid() ? 0 : 1;
}
