/*
 * Makes and checks PBKDF2-SHA256 password hashes kept as four '$'-separated fields: scheme,
 * iteration count, base64 salt and base64 hash. make draws a 16-byte salt from the system random
 * generator, derives 32 bytes and joins the fields. admits parses the stored form, derives a key
 * from the typed password with the stored salt and count, then compares the two in constant time.
 * isUsable runs the same parse alone.
 */
#include "tcpasswordhash.h"
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const char* const cHashScheme = "pbkdf2-sha256";
const QChar cHashSeparator('$');
constexpr int cHashParts = 4;
// Bounds on a stored iteration count, so that a damaged store can neither
// make the check trivial nor freeze the panel.
constexpr int cMinIterations = 1000;
constexpr int cMaxIterations = 10000000;
constexpr int cMinHashBytes = 16;
constexpr int cSaltBytes = 16;
constexpr int cHashBytes = 32;

struct tcParsedHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Fails unless there are exactly four fields, the first is the scheme, and the count lies within
// the bounds; "pbkdf2-sha256$500$..." fails because 500 is under 1000.
bool parse(const QString& stored, tcParsedHash& parsed)
{
    const QStringList parts = stored.split(cHashSeparator);
    if (parts.size() != cHashParts || parts.at(0) != cHashScheme)
        return false;
    bool ok = false;
    parsed.iterations = parts.at(1).toInt(&ok);
    parsed.salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    parsed.hash = QByteArray::fromBase64(parts.at(3).toLatin1());
    // The salt must decode to at least one byte and the hash to at least 16.
    return ok && parsed.iterations >= cMinIterations && parsed.iterations <= cMaxIterations
        && !parsed.salt.isEmpty() && parsed.hash.size() >= cMinHashBytes;
}

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int bytes)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, bytes);
}

// Takes the same time whatever the position of the first difference.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Every byte's XOR is ORed in and the loop never stops early, so any difference leaves a
    // nonzero bit.
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
} // namespace

QString tcPasswordHash::make(const QByteArray& password, int iterations)
{
    QByteArray salt(cSaltBytes, '\0');
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& byte : salt)
        byte = static_cast<char>(random->bounded(256));
    const QByteArray hash = derive(password, salt, iterations, cHashBytes);
    return QStringList{QString::fromLatin1(cHashScheme), QString::number(iterations),
                       QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64())}
        .join(cHashSeparator);
}

bool tcPasswordHash::isUsable(const QString& stored)
{
    tcParsedHash parsed;
    return parse(stored, parsed);
}

bool tcPasswordHash::admits(const QString& stored, const QByteArray& typed)
{
    tcParsedHash expected;
    if (!parse(stored, expected))
        return false;
    // The key is derived to the stored hash's own length, so a 48-byte stored hash is matched
    // against 48 derived bytes.
    return equalInConstantTime(derive(typed, expected.salt, expected.iterations, expected.hash.size()),
                               expected.hash);
}
