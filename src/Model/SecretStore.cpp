#include "Model/SecretStore.h"

#include <QCoreApplication>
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

PlatformError keychainError(long code, const QString &description)
{
    return PlatformError{"keychain", code, description.toStdString()};
}

const PlatformError timedOut{"keychain", noAnswerCode, "The keyring (Secret Service) did not answer in time"};

template <class JobT>
void prepare(JobT *job, const QString &key)
{
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setAutoDelete(true);
}

// Starts the job and waits for it at most `timeLimit`. On time-out the job
// keeps running and deletes itself when it ends; `onFinished` is then never
// called, `onLate` is instead, when it ends.
template <class JobT, class OnFinished, class OnLate>
bool runJob(JobT *job, std::chrono::milliseconds timeLimit, const std::shared_ptr<SecretStore::LateJobs> &late,
            OnFinished onFinished, OnLate onLate)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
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
    if (!finished) {
        ++late->count;
        QObject::connect(job, &QKeychain::Job::finished, job, [job, late, onLate](QKeychain::Job *) {
            onLate(job);
            --late->count;
        });
    }
    return finished;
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

SecretStore::ReadResult SecretStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    prepare(job, key);
    ReadResult result = timedOut;
    runJob(
        job, timeLimit_, late_,
        [&result](QKeychain::ReadPasswordJob *j) {
            if (j->error() == QKeychain::NoError)
                result = std::optional<std::string>(j->textData().toStdString());
            else if (j->error() == QKeychain::EntryNotFound)
                result = std::optional<std::string>();
            else
                result = keychainError(j->error(), j->errorString());
        },
        [](QKeychain::ReadPasswordJob *) {});
    return result;
}

std::optional<Error> SecretStore::write(const QString &key, const std::string &secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    prepare(job, key);
    job->setTextData(QString::fromStdString(secret));
    std::optional<Error> result = timedOut;
    runJob(
        job, timeLimit_, late_,
        [&result](QKeychain::WritePasswordJob *j) {
            if (j->error() == QKeychain::NoError)
                result.reset();
            else
                result = keychainError(j->error(), j->errorString());
        },
        // Reported as failed, so it must not stay written.
        [service = service_, key, late = late_](QKeychain::WritePasswordJob *j) {
            if (j->error() == QKeychain::NoError)
                removeInBackground(service, key, late);
        });
    return result;
}

std::optional<Error> SecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    prepare(job, key);
    std::optional<Error> result = timedOut;
    runJob(
        job, timeLimit_, late_,
        [&result](QKeychain::DeletePasswordJob *j) {
            if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound)
                result.reset();
            else
                result = keychainError(j->error(), j->errorString());
        },
        [](QKeychain::DeletePasswordJob *) {});
    return result;
}

SecretStore::Availability SecretStore::check()
{
    const QString key = QStringLiteral("availability-probe");
    const std::string value = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (auto error = write(key, value))
        return isNoAnswer(*error) ? Availability::NoAnswer : Availability::DoesNotWork;
    const ReadResult back = read(key);
    remove(key);
    if (const auto *error = std::get_if<Error>(&back))
        return isNoAnswer(*error) ? Availability::NoAnswer : Availability::DoesNotWork;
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
