#include "Model/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <qt6keychain/keychain.h>

namespace scrivo {

namespace {

PlatformError keychainError(long code, const QString &description)
{
    return PlatformError{"keychain", code, description.toStdString()};
}

// Starts the job and waits for it at most `timeLimit`. On time-out the job
// keeps running and deletes itself when it ends; `onFinished` is then never
// called, because its connection dies with the local loop.
template <class JobT, class OnFinished>
bool runJob(JobT *job, std::chrono::milliseconds timeLimit, OnFinished onFinished)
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
    job->setAutoDelete(true);
    job->start();
    if (!finished)
        loop.exec();
    return finished;
}

const PlatformError timedOut{"keychain", 0, "The Secret Service did not answer in time"};

} // namespace

SecretStore::SecretStore(QString service, std::chrono::milliseconds timeLimit)
    : service_(std::move(service))
    , timeLimit_(timeLimit)
{
}

SecretStore::ReadResult SecretStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    ReadResult result = timedOut;
    runJob(job, timeLimit_, [&result](QKeychain::ReadPasswordJob *j) {
        if (j->error() == QKeychain::NoError)
            result = std::optional<std::string>(j->textData().toStdString());
        else if (j->error() == QKeychain::EntryNotFound)
            result = std::optional<std::string>();
        else
            result = keychainError(j->error(), j->errorString());
    });
    return result;
}

std::optional<Error> SecretStore::write(const QString &key, const std::string &secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(QString::fromStdString(secret));
    std::optional<Error> result = timedOut;
    runJob(job, timeLimit_, [&result](QKeychain::WritePasswordJob *j) {
        if (j->error() == QKeychain::NoError)
            result.reset();
        else
            result = keychainError(j->error(), j->errorString());
    });
    return result;
}

std::optional<Error> SecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    std::optional<Error> result = timedOut;
    runJob(job, timeLimit_, [&result](QKeychain::DeletePasswordJob *j) {
        if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound)
            result.reset();
        else
            result = keychainError(j->error(), j->errorString());
    });
    return result;
}

bool SecretStore::probe()
{
    const QString key = QStringLiteral("availability-probe");
    const std::string value = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (write(key, value))
        return false;
    const ReadResult back = read(key);
    const auto *text = std::get_if<std::optional<std::string>>(&back);
    const bool kept = text && *text && **text == value;
    remove(key);
    return kept;
}

} // namespace scrivo
