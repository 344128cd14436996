/*
 * Talks to the session bus Secret Service directly, without a keychain library. It counts items by
 * attribute, reads and sets the default collection alias, and locks or unlocks that collection.
 * Each helper sends one or more calls through callSecrets and judges success by reading the state
 * back, not by the call's own reply. unlockDefaultCollection registers the Secret struct, with its
 * marshalling operators, before it sends a secret.
 */
#include "support/KeyringEntries.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

namespace scrivo::testing {

int keyringEntryCount(const QString &service)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // QtKeychain names the service in the "server" attribute of its entries.
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    // SearchItems answers with two lists, unlocked items and locked ones. Both are counted, so
    // entries in a locked collection are seen too.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant &paths : reply.arguments())
        count += int(qdbus_cast<QList<QDBusObjectPath>>(paths.value<QDBusArgument>()).size());
    return count;
}

namespace {

QDBusMessage callSecrets(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

QString defaultCollection()
{
    const QDBusMessage reply = callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                                           {QStringLiteral("default")});
    // An empty path means no alias could be read, and callers treat it as no default collection.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().front().value<QDBusObjectPath>().path();
}

// A secret as the Secret Service passes it: session, parameters, value, type.
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &out, const Secret &secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Secret &secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

} // namespace

bool defaultCollectionLocked()
{
    const QDBusMessage reply =
        callSecrets(defaultCollection(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Properties.Get wraps the value in a variant; anything other than a reply whose value is true
    // counts as unlocked.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

bool setDefaultCollection(const QString &collection)
{
    callSecrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                QStringLiteral("SetAlias"), {QStringLiteral("default"), QVariant::fromValue(QDBusObjectPath(collection))});
    // Success is judged by reading the alias back, not by the SetAlias reply.
    return defaultCollection() == collection;
}

QString takeDefaultCollection()
{
    const QString collection = defaultCollection();
    // Succeeds only when the alias then reads back as "/"; the previous collection is returned
    // only in that case, otherwise an empty string.
    return setDefaultCollection(QStringLiteral("/")) ? collection : QString();
}

bool lockDefaultCollection()
{
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    callSecrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    // Lock may answer with a prompt instead of locking, so the read back tells which happened.
    return defaultCollectionLocked();
}

bool unlockDefaultCollection(const QString &password)
{
    // Registered before the Secret is put in a QVariant, so the bus can marshal it as a structure.
    qDBusRegisterMetaType<Secret>();
    const QString collection = defaultCollection();
    const QDBusMessage session =
        callSecrets(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                    QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (collection.isEmpty() || session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return false;
    const Secret secret{session.arguments().at(1).value<QDBusObjectPath>(), {}, password.toUtf8(),
                        QStringLiteral("text/plain")};
    callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"),
                {QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(secret)});
    // The call's reply is ignored; the collection's Locked property decides the result.
    return !defaultCollectionLocked();
}

} // namespace scrivo::testing
