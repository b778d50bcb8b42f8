#pragma once
#include <QString>
#include <QStringList>

// The board's root shell: a current folder, a prompt that shows it, and the
// few commands a fixture (or a curious engineer) types.
class tcBoardShell
{
public:
    enum teAction { ePrompt, eStartScript, ePowerOff, eReboot, eLogout };
    struct tcOutcome
    {
        teAction action = ePrompt;
        QStringList output;  // lines printed before the action
    };

    explicit tcBoardShell(const QString& hostname);

    void reset();
    QString folder() const { return cwd; }
    QString prompt() const;
    tcOutcome execute(const QString& line);

    static const QString cHome;
    static const QString cScriptFolder;
    static const QString cScriptName;

private:
    tcOutcome changeFolder(const QStringList& words);
    tcOutcome list() const;
    QString resolve(const QString& path) const;
    bool isScript(const QString& word) const;

    QString hostname;
    QString cwd;
};
