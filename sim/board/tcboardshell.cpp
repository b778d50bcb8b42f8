/*
 * Simulates the board's login shell: execute splits a command line into words and answers with a
 * tcOutcome, which holds the board's next action and the lines to print. The only state is the
 * working folder. It starts at /home/root, returns there on reset, and changes only through a cd
 * into a folder listed in a fixed table. Paths are resolved with ~, relative and .. forms before
 * they are checked against that table.
 */
#include "tcboardshell.h"
#include <QDir>
#include <QRegularExpression>

const QString tcBoardShell::cHome = "/home/root";
const QString tcBoardShell::cScriptFolder = "/home/root/io_test_fixture";
const QString tcBoardShell::cScriptName = "run_usb3_test.sh";

namespace {
// For example, "root@usb3board:~# " at home, or the full path in any other folder.
const QString cPrompt = "root@%1:%2# ";
const QString cNotFound = "-sh: %1: not found";
const QString cCannotCd = "-sh: cd: can't cd to %1: No such file or directory";

// The board's small file system: folder -> what `ls` shows in it.
const QList<QPair<QString, QStringList>> cFolders = {
    {"/", {"bin", "dev", "etc", "home", "proc", "sys", "tmp", "usr", "var"}},
    {"/bin", {}}, {"/dev", {}}, {"/etc", {}}, {"/proc", {}}, {"/sys", {}}, {"/tmp", {}},
    {"/usr", {}}, {"/var", {}},
    {"/home", {"root"}},
    {"/home/root", {"io_test_fixture"}},
    {"/home/root/io_test_fixture", {"run_usb3_test.sh", "usb3_check", "gpio_check"}},
};

const QStringList* folderEntries(const QString& path)
{
    for (const auto& f : cFolders) {
        if (f.first == path)
            return &f.second;
    }
    return nullptr;
}
} // namespace

tcBoardShell::tcBoardShell(const QString& hostname) : hostname(hostname), cwd(cHome) {}

void tcBoardShell::reset()
{
    cwd = cHome;
}

QString tcBoardShell::prompt() const
{
    return cPrompt.arg(hostname, cwd == cHome ? QString("~") : cwd);
}

QString tcBoardShell::resolve(const QString& path) const
{
    // A bare cd, or "cd ~", goes home.
    if (path.isEmpty() || path == "~")
        return cHome;
    QString full = path.startsWith("~/") ? cHome + path.mid(1) : path;
    if (!full.startsWith('/'))
        full = cwd + '/' + full;
    // cleanPath folds . and .., so from /home/root, "../.." resolves to "/".
    return QDir::cleanPath(full);
}

bool tcBoardShell::isScript(const QString& word) const
{
    // The script runs only when it is named with a slash, as "./run_usb3_test.sh" from its folder
    // or by its full path. A bare name is treated like any other unknown command.
    return resolve(word) == cScriptFolder + '/' + cScriptName && (word.contains('/'));
}

tcBoardShell::tcOutcome tcBoardShell::execute(const QString& line)
{
    const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // A blank line returns a default-constructed outcome.
    if (words.isEmpty())
        return {};
    const QString cmd = words.first();
    if (cmd == "cd")
        return changeFolder(words);
    if (cmd == "pwd")
        return {ePrompt, {cwd}};
    if (cmd == "ls")
        return list();
    if (cmd == "poweroff")
        return {ePowerOff, {}};
    if (cmd == "reboot")
        return {eReboot, {}};
    if (cmd == "exit" || cmd == "logout")
        return {eLogout, {}};
    if (isScript(cmd))
        return {eStartScript, {}};
    // Any other first word prints the not-found line, and its arguments are ignored.
    return {ePrompt, {cNotFound.arg(cmd)}};
}

tcBoardShell::tcOutcome tcBoardShell::changeFolder(const QStringList& words)
{
    const QString target = resolve(words.value(1));
    // Only folders in the table exist. The error quotes the argument as typed, not the resolved
    // path.
    if (!folderEntries(target))
        return {ePrompt, {cCannotCd.arg(words.value(1))}};
    cwd = target;
    return {};
}

tcBoardShell::tcOutcome tcBoardShell::list() const
{
    const QStringList* entries = folderEntries(cwd);
    // A folder with no entries prints nothing; otherwise its entries go on one line, separated by
    // two spaces.
    return {ePrompt, entries && !entries->isEmpty() ? QStringList{entries->join("  ")} : QStringList{}};
}
