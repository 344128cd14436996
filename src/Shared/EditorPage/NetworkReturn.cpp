#include "Shared/EditorPage/NetworkReturn.h"

#include "Shared/EditorPage/EditorPageStore.h"

namespace scrivo {

NetworkReturn::NetworkReturn(QObject *parent) : QObject(parent)
{
    // The backend loads GLib's and the network manager's plugins: not before
    // the first window is up, which needs none of them.
    QMetaObject::invokeMethod(this, &NetworkReturn::listen, Qt::QueuedConnection);
}

void NetworkReturn::listen()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    auto *information = QNetworkInformation::instance();
    last_ = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkReturn::reachabilityChanged);
}

void NetworkReturn::reachabilityChanged(QNetworkInformation::Reachability reachability)
{
    const bool back = reachability == QNetworkInformation::Reachability::Online &&
                      last_ != QNetworkInformation::Reachability::Online;
    last_ = reachability;
    if (back)
        EditorPageStore::retryAllSavesNow();
}

} // namespace scrivo
