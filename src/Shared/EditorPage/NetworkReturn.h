#pragma once

#include <QNetworkInformation>
#include <QObject>

namespace scrivo {

// Tries the editors' failed saves again as soon as the system says the
// network is back, instead of at their next planned try. Where Qt cannot
// tell (no network-information backend), it does nothing and the planned
// tries stand.
class NetworkReturn final : public QObject {
    Q_OBJECT
public:
    explicit NetworkReturn(QObject *parent = nullptr);

    // The system's word on the network; a change to online retries.
    void reachabilityChanged(QNetworkInformation::Reachability reachability);

private:
    void listen();

    QNetworkInformation::Reachability last_ = QNetworkInformation::Reachability::Unknown;
};

} // namespace scrivo
