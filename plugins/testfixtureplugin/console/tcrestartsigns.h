#pragma once
#include <QRegularExpression>
#include <QString>
#include <QVector>

// The console lines a booting board prints, each with the stage of the boot
// it belongs to, and the board's login and shell prompts. Each is read from
// one console line, exactly as the board sent it with only its line end
// taken off; the banners carry the version, date or time stamp they really
// have. How a sequence of them makes a restart is written above the table
// (tcrestartsigns.cpp); tcRestartWatch follows it.
//
// A banner is the whole line, or the end of a line whose start is line noise
// (bytes that are no text, as a UART gives while it comes up): a banner
// quoted after text, or with text after it, is none. Lines longer than
// cMaxSignChars are never signs.
//
// The prompts are lines too, but the board writes them without a line feed:
// the text after the last line feed counts as a line for them. The login
// prompt is the whole line ("usb3board login: "); the shell prompt only has
// to begin the line, as the command typed after it is echoed onto it.
class tcRestartSigns
{
public:
    static constexpr int cMaxSignChars = 160;

    // The stages of a boot, in the order the board goes through them.
    enum teStage { eNoStage, eResetStage, eLoaderStage, eKernelStage, eInitStage };

    struct tcBanner
    {
        teStage stage;
        const char* what;
        QRegularExpression pattern;
    };
    static const QVector<tcBanner>& banners();

    // The boot stage the line is a banner of; eNoStage for any other line.
    static teStage stageOf(const QString& line);
    static bool isLoginPrompt(const QString& line);
    static bool isShellPrompt(const QString& line);
    // A line as it is read, without its line end.
    static QString withoutLineEnd(const QByteArray& line);
};
