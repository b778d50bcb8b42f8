// Reads a debug mode password and prints the settings line that stores it:
//   [TestFixture]
//   debugPasswordHash=pbkdf2-sha256$<iterations>$<salt>$<hash>
// From a terminal it asks twice without echo; otherwise it reads one line
// from standard input.
#include "controller/settingskeys.h"
#include "controller/tcpasswordhash.h"
#include <algorithm>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
const char* const cPrompt = "Debug mode password: ";
const char* const cRepeatPrompt = "Repeat the password: ";
const char* const cMismatch = "The passwords differ; nothing printed.";
const char* const cEmpty = "The password is empty; nothing printed.";

// Switches terminal echo off for its lifetime.
class tcEchoOff
{
public:
    // tcgetattr fails when standard input is no terminal. m_active then stays false, so echo is
    // left alone and the destructor restores nothing. Only ECHO is cleared, and TCSAFLUSH drops
    // input typed before the switch.
    tcEchoOff()
    {
        m_active = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~tcEchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    tcEchoOff(const tcEchoOff&) = delete;
    tcEchoOff& operator=(const tcEchoOff&) = delete;

private:
    termios m_saved {};
    bool m_active = false;
};

// Prompts go to standard error so that standard output holds only the settings line. Echo is off
// just for the read, so the newline printed after it stands in for the unechoed Enter. A trailing
// CR from CR LF input is dropped.
std::string readLine(const char* prompt, bool fromTerminal)
{
    std::string line;
    if (fromTerminal) {
        std::cerr << prompt << std::flush;
        tcEchoOff quiet;
        std::getline(std::cin, line);
        std::cerr << std::endl;
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Overwrites the characters in place; the length stays the same.
void wipe(std::string& secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
}
} // namespace

int main()
{
    const bool fromTerminal = isatty(STDIN_FILENO) != 0;
    std::string password = readLine(cPrompt, fromTerminal);
    if (password.empty()) {
        std::cerr << cEmpty << std::endl;
        return 1;
    }
    // Only a terminal is asked twice; piped input is taken as given.
    if (fromTerminal) {
        std::string repeated = readLine(cRepeatPrompt, fromTerminal);
        const bool same = repeated == password;
        wipe(repeated);
        if (!same) {
            wipe(password);
            std::cerr << cMismatch << std::endl;
            return 1;
        }
    }
    // The hash is made from a byte copy. The string and the copy are each zeroed as soon as they
    // are no longer needed.
    QByteArray bytes(password.data(), static_cast<int>(password.size()));
    wipe(password);
    const QString stored = tcPasswordHash::make(bytes);
    bytes.fill('\0');
    std::cout << '[' << tnSettingsKeys::cGroup << "]\n"
              << tnSettingsKeys::cPasswordHashKey << '=' << stored.toStdString() << std::endl;
    return 0;
}
