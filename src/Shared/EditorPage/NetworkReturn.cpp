#include "Shared/EditorPage/NetworkReturn.h"

#include "Shared/EditorPage/Draft/OpenDrafts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace scrivo {

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
const QString interface = QStringLiteral("org.freedesktop.NetworkManager");
// NM_STATE_CONNECTED_GLOBAL: the only state in which the service can be reached.
constexpr uint connectedGlobal = 70;

NetworkReturn::Reachability reachabilityOf(uint state)
{
    return state == connectedGlobal ? NetworkReturn::Reachability::Online : NetworkReturn::Reachability::Offline;
}

} // namespace

NetworkReturn::NetworkReturn(QObject *parent) : QObject(parent)
{
    // Connecting to the system bus waits for it: not before the first window
    // is up, which needs none of this.
    QMetaObject::invokeMethod(this, &NetworkReturn::listen, Qt::QueuedConnection);
}

NetworkReturn::NetworkReturn(const QDBusConnection &bus, QObject *parent) : NetworkReturn(parent) { bus_ = bus; }

void NetworkReturn::listen()
{
    if (!bus_)
        bus_ = QDBusConnection::systemBus();
    if (!bus_->isConnected())
        return;
    bus_->connect(service, path, interface, QStringLiteral("StateChanged"), this, SLOT(stateChanged(uint)));
    // The state now, without waiting for it: a change heard before the
    // answer is newer than the answer.
    auto get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << interface << QStringLiteral("State");
    auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        bool known = false;
        const uint state = reply.isValid() ? reply.value().variant().toUInt(&known) : 0;
        if (known && !last_)
            last_ = reachabilityOf(state);
    });
}

void NetworkReturn::stateChanged(uint state) { reachabilityChanged(reachabilityOf(state)); }

void NetworkReturn::reachabilityChanged(Reachability reachability)
{
    const bool back = reachability == Reachability::Online && last_ != Reachability::Online;
    last_ = reachability;
    if (back)
        OpenDrafts::retryAllNow();
}

} // namespace scrivo
