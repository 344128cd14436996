#include "Model/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <qt6keychain/keychain.h>

namespace scrivo {

struct SecretStore::LateJobs {
    int count = 0;
};

namespace {

constexpr long noAnswerCode = -1;
constexpr long lockedCode = -2;

PlatformError keychainError(long code, const QString &description)
{
    return PlatformError{"keychain", code, description.toStdString()};
}

const PlatformError timedOut{"keychain", noAnswerCode, "The keyring (Secret Service) did not answer in time"};
const PlatformError locked{"keychain", lockedCode, "The keyring is locked"};

// How long a plain question to the keyring may take: one that does not
// answer it is not there, whatever a job's own limit is.
constexpr std::chrono::seconds askLimit(5);

template <class JobT>
void prepare(JobT *job, const QString &key)
{
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setAutoDelete(true);
}

// One call to the Secret Service over D-Bus, answered within `timeLimit`;
// an invalid message when it was not.
QDBusMessage callSecretService(const QString &path, const QString &interface, const QString &method,
                               const QVariantList &arguments, std::chrono::milliseconds timeLimit)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeLimit);
    if (!watcher.isFinished())
        loop.exec();
    if (!watcher.isFinished() || watcher.isError())
        return QDBusMessage();
    return watcher.reply();
}

// Whether the keyring answers and the collection new secrets go to is still
// to be created or is locked: a job then shows the keyring's own prompt and
// waits for the author to type its password, or, once that prompt was
// dismissed, finds nothing it may read.
bool keyringLocked()
{
    const QString service = QStringLiteral("org.freedesktop.Secret.Service");
    const QDBusMessage alias = callSecretService(QStringLiteral("/org/freedesktop/secrets"), service,
                                                 QStringLiteral("ReadAlias"), {QStringLiteral("default")}, askLimit);
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    const QString collection = alias.arguments().front().value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return true;
    const QDBusMessage locked = callSecretService(
        collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}, askLimit);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty())
        return false;
    return locked.arguments().front().value<QDBusVariant>().variant().toBool();
}

// Starts the job and waits for it at most `timeLimit`, unless the keyring
// shows its own prompt (create or unlock): the job then waits as long as the
// prompt is up, since the author is typing a password. `onFinished` is called
// when the job ends; true when that was in time. A job that was not keeps
// running and deletes itself when it ends; `onLate` is then called with
// whether it succeeded, and what `onFinished` recorded no longer holds.
template <class JobT, class OnFinished, class OnLate>
bool runJob(JobT *job, std::chrono::milliseconds timeLimit, const std::shared_ptr<SecretStore::LateJobs> &late,
            OnFinished onFinished, OnLate onLate)
{
    QEventLoop loop;
    bool finished = false;
    bool succeeded = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
        succeeded = job->error() == QKeychain::NoError;
        onFinished(job);
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeLimit);
    job->start();
    if (!finished)
        loop.exec();
    if (finished)
        return true;
    // Past the limit. The job may end while the keyring is asked; the prompt
    // ends with the job: typed, dismissed, or the keyring gone.
    if (keyringLocked()) {
        if (!finished)
            loop.exec();
        return true;
    }
    if (finished) {
        onLate(succeeded);
        return false;
    }
    ++late->count;
    QObject::connect(job, &QKeychain::Job::finished, job, [job, late, onLate](QKeychain::Job *) {
        onLate(job->error() == QKeychain::NoError);
        --late->count;
    });
    return false;
}

// Removes an entry without waiting for the answer; counted as a late job.
void removeInBackground(const QString &service, const QString &key, const std::shared_ptr<SecretStore::LateJobs> &late)
{
    auto *job = new QKeychain::DeletePasswordJob(service);
    prepare(job, key);
    ++late->count;
    QObject::connect(job, &QKeychain::Job::finished, job, [late](QKeychain::Job *) { --late->count; });
    job->start();
}

} // namespace

SecretStore::SecretStore(QString service, std::chrono::milliseconds timeLimit)
    : service_(std::move(service))
    , timeLimit_(timeLimit)
    , late_(std::make_shared<LateJobs>())
{
}

SecretStore::~SecretStore() = default;

bool SecretStore::isNoAnswer(const Error &error)
{
    const auto *platform = std::get_if<PlatformError>(&error);
    return platform && platform->domain == "keychain" && platform->code == noAnswerCode;
}

bool SecretStore::isLocked(const Error &error)
{
    const auto *platform = std::get_if<PlatformError>(&error);
    return platform && platform->domain == "keychain" && platform->code == lockedCode;
}

SecretStore::ReadResult SecretStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    prepare(job, key);
    ReadResult result = timedOut;
    bool notFound = false;
    const bool inTime = runJob(
        job, timeLimit_, late_,
        [&result, &notFound](QKeychain::ReadPasswordJob *j) {
            if (j->error() == QKeychain::NoError)
                result = std::optional<std::string>(j->textData().toStdString());
            else if ((notFound = j->error() == QKeychain::EntryNotFound))
                result = std::optional<std::string>();
            else
                result = keychainError(j->error(), j->errorString());
        },
        [](bool) {});
    if (!inTime)
        return timedOut;
    // Entries in a locked keyring cannot be seen: "none" would lose a
    // stored session whose keyring the author has not unlocked.
    if (notFound && keyringLocked())
        result = locked;
    return result;
}

std::optional<Error> SecretStore::write(const QString &key, const std::string &secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    prepare(job, key);
    job->setTextData(QString::fromStdString(secret));
    std::optional<Error> result = timedOut;
    const bool inTime = runJob(
        job, timeLimit_, late_,
        [&result](QKeychain::WritePasswordJob *j) {
            if (j->error() == QKeychain::NoError)
                result.reset();
            else
                result = keychainError(j->error(), j->errorString());
        },
        // Reported as failed, so it must not stay written.
        [service = service_, key, late = late_](bool written) {
            if (written)
                removeInBackground(service, key, late);
        });
    return inTime ? result : timedOut;
}

std::optional<Error> SecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    prepare(job, key);
    std::optional<Error> result = timedOut;
    const bool inTime = runJob(
        job, timeLimit_, late_,
        [&result](QKeychain::DeletePasswordJob *j) {
            if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound)
                result.reset();
            else
                result = keychainError(j->error(), j->errorString());
        },
        [](bool) {});
    return inTime ? result : timedOut;
}

SecretStore::Availability SecretStore::check()
{
    const QString key = QStringLiteral("availability-probe");
    const std::string value = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (auto error = write(key, value)) {
        // A keyring whose prompt was dismissed still holds what it held.
        if (isNoAnswer(*error) || keyringLocked())
            return Availability::NoAnswer;
        return Availability::DoesNotWork;
    }
    const ReadResult back = read(key);
    remove(key);
    if (const auto *error = std::get_if<Error>(&back))
        return isNoAnswer(*error) || isLocked(*error) ? Availability::NoAnswer : Availability::DoesNotWork;
    const auto &text = std::get<std::optional<std::string>>(back);
    return text && *text == value ? Availability::Works : Availability::DoesNotWork;
}

int SecretStore::lateJobs() const
{
    return late_->count;
}

bool SecretStore::waitForLateJobs(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (late_->count > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return late_->count == 0;
}

} // namespace scrivo
