#pragma once
#include <QByteArray>
#include <QString>

// The debug mode password as kept in the host's store:
// "pbkdf2-sha256$<iterations>$<salt, base 64>$<hash, base 64>". The panel
// checks a typed password against it; the fixture-password tool makes one.
class tcPasswordHash
{
public:
    static constexpr int cDefaultIterations = 100000;

    // A new stored form for the password, with a fresh random salt.
    static QString make(const QByteArray& password, int iterations = cDefaultIterations);
    // Whether the typed password matches the stored form. A damaged stored
    // form admits nothing.
    static bool admits(const QString& stored, const QByteArray& typed);
    // Whether the stored form can be used at all.
    static bool isUsable(const QString& stored);
};
