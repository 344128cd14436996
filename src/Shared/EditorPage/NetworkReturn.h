#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace scrivo {

// Tries the editors' failed saves again as soon as the system says the
// network is back, instead of at their next planned try. The word comes from
// NetworkManager on the system bus; where there is none (no such service, no
// system bus), it does nothing and the planned tries stand.
class NetworkReturn final : public QObject {
    Q_OBJECT
public:
    enum class Reachability { Offline, Online };

    // Watches NetworkManager on the system bus.
    explicit NetworkReturn(QObject *parent = nullptr);
    // Watches NetworkManager on `bus`.
    explicit NetworkReturn(const QDBusConnection &bus, QObject *parent = nullptr);

    // The system's word on the network; a change to online retries.
    void reachabilityChanged(Reachability reachability);

private slots:
    void stateChanged(uint state);

private:
    void listen();

    std::optional<QDBusConnection> bus_;
    std::optional<Reachability> last_;
};

} // namespace scrivo
