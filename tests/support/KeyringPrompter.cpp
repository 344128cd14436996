#include "support/KeyringPrompter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QUuid>
#include <QVariantMap>

#include <atomic>

namespace scrivo::testing {

struct KeyringPrompter::State {
    std::atomic<int> promptsShown{0};
};

namespace {

const QString prompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
const QString prompterPath = QStringLiteral("/org/gnome/keyring/Prompter");
const QString prompterInterface = QStringLiteral("org.gnome.keyring.internal.Prompter");

// The daemon's prompter protocol: BeginPrompting opens a round, answered by
// a PromptReady without a reply when the prompter is ready; PerformPrompt
// shows one prompt, answered by a PromptReady with the author's reply;
// StopPrompting ends the round. PromptReady goes to the callback object the
// daemon names.
class Prompter final : public QDBusVirtualObject {
public:
    explicit Prompter(std::shared_ptr<KeyringPrompter::State> state) : state_(std::move(state)) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != prompterInterface)
            return false;
        connection.send(message.createReply());
        const bool begin = message.member() == QLatin1String("BeginPrompting");
        const bool perform = message.member() == QLatin1String("PerformPrompt");
        if ((!begin && !perform) || message.arguments().isEmpty())
            return true;
        // Ready to prompt, then each prompt cancelled.
        if (perform)
            ++state_->promptsShown;
        QDBusMessage ready = QDBusMessage::createMethodCall(
            message.service(), message.arguments().front().value<QDBusObjectPath>().path(),
            prompterInterface + QStringLiteral(".Callback"), QStringLiteral("PromptReady"));
        ready << (perform ? QStringLiteral("no") : QString()) << QVariantMap() << QString();
        connection.send(ready);
        return true;
    }

private:
    std::shared_ptr<KeyringPrompter::State> state_;
};

} // namespace

KeyringPrompter::KeyringPrompter()
    : connectionName_(QStringLiteral("keyring-prompter-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      state_(std::make_shared<State>()), prompter_(std::make_unique<Prompter>(state_))
{
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    registered_ = connection.isConnected() && connection.registerVirtualObject(prompterPath, prompter_.get())
        && connection.registerService(prompterName);
}

KeyringPrompter::~KeyringPrompter()
{
    QDBusConnection connection(connectionName_);
    connection.unregisterService(prompterName);
    connection.unregisterObject(prompterPath);
    QDBusConnection::disconnectFromBus(connectionName_);
}

int KeyringPrompter::promptsShown() const { return state_->promptsShown; }

} // namespace scrivo::testing
