#pragma once
#include <QRegularExpression>
#include <QString>
#include <QVector>

// What the board's console shows of the board's stage: the banners that only
// a board starting up prints, its login prompt and its shell prompt. Taken
// from the board's boot log: boot loader, kernel, init, and the kernel's own
// last word before a restart.
//
// The rule: a sign is a whole console line, exactly as the board sent it,
// with only its line end taken off (the line feed and one carriage return
// before it). Each expression is anchored at both ends of the line, so a
// sign quoted inside a longer line (after the test script's tag or any other
// text, or with text after it) never counts; the banners are matched with
// the version, date or time stamp they really carry. Nothing else is
// trimmed: a line that begins with a carriage return, a blank or line noise
// is no sign. Lines longer than cMaxSignChars are never signs.
//
// The prompts are lines too, but the board writes them without a line feed:
// the text after the last line feed counts as a line for them. The login
// prompt is the whole line ("usb3board login: "); the shell prompt only has
// to begin the line, as the command typed after it is echoed onto it.
class tcRestartSigns
{
public:
    static constexpr int cMaxSignChars = 160;

    struct tcBanner
    {
        const char* what;
        QRegularExpression pattern;
    };
    // Lines only a booting (or restarting) board prints.
    static const QVector<tcBanner>& banners();

    static bool isBanner(const QString& line);
    static bool isLoginPrompt(const QString& line);
    static bool isShellPrompt(const QString& line);
    // A line as it is read, without its line end.
    static QString withoutLineEnd(const QByteArray& line);
};
