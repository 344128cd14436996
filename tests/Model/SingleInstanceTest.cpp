/*
 * Tests `SingleInstance`, which claims a folder so that one program at a time runs on it. A later
 * claim finds the folder held and asks the holder, over its socket, to come to the front. `Holder`
 * runs a helper process that prints `claimed` once it holds the folder and then waits for a
 * newline on its input. It then makes its application object, prints `listening`, and prints
 * `raise` for each request. `laterClaim` makes claims from another thread, so that an instance
 * held in this process can answer through this thread's event loop. The raw socket helpers talk to
 * the socket without going through `SingleInstance`.
 */
#include "Model/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace scrivo;
using namespace std::chrono_literals;

namespace {

QString socketIn(const QString &folder) { return QDir(folder).filePath(QString::fromLatin1(SingleInstance::socketFileName)); }
QString lockIn(const QString &folder) { return QDir(folder).filePath(QString::fromLatin1(SingleInstance::lockFileName)); }

// Another program holding `folder`: the claim is taken before its
// application object, which it makes when told to (proceed). Any Qt warning
// ends it.
class Holder {
public:
    explicit Holder(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any Qt warning aborts the helper, and `said` then returns false because the process is
        // gone.
        env.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SCRIVO_HOLD_PROGRAM), {folder});
        process_.waitForStarted();
    }
    ~Holder()
    {
        // Killing and reaping the helper keeps it from outliving its test.
        process_.kill();
        process_.waitForFinished();
    }

    // Waits for the program to say `line`.
    bool said(const QByteArray &line)
    {
        // Only whole output lines count, so a partial line or a longer line that contains `line`
        // does not match.
        const auto heard = [&] { return output_.split('\n').contains(line); };
        (void)QTest::qWaitFor(
            [&] {
                output_ += process_.readAllStandardOutput();
                // The wait also ends as soon as the helper exits; the read after it picks up
                // output that came after the last poll.
                return heard() || process_.state() != QProcess::Running;
            },
            60000);
        output_ += process_.readAllStandardOutput();
        return heard();
    }
    void proceed() { process_.write("\n"); }
    // Lets it make its application object and waits until it listens.
    bool listens()
    {
        // `listens` needs this order: the helper must have claimed the folder before it is told to
        // proceed.
        if (!said("claimed"))
            return false;
        proceed();
        return said("listening");
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QByteArray output_;
};

// A claim made by a later start, on a thread of its own, while this one
// turns its event loop (when `turning`) or waits without turning it.
SingleInstance::Claim laterClaim(const QString &folder, std::chrono::milliseconds limit, bool turning)
{
    // With `turning` false, `get()` blocks this thread without running its event loop, which
    // models a holder whose loop does not turn.
    auto claim = std::async(std::launch::async, [folder, limit] { return SingleInstance::claim(folder, limit); });
    if (turning)
        (void)QTest::qWaitFor([&] { return claim.wait_for(0s) == std::future_status::ready; }, 60000);
    return claim.get();
}

// Empty when the claim took the folder; otherwise the holder's `raised` flag.
std::optional<bool> raisedBy(const SingleInstance::Claim &claim)
{
    if (const auto *running = std::get_if<SingleInstance::AlreadyRunning>(&claim))
        return running->raised;
    return std::nullopt;
}

// Gives null when the folder was already held.
std::unique_ptr<SingleInstance> owned(SingleInstance::Claim claim)
{
    auto *instance = std::get_if<std::unique_ptr<SingleInstance>>(&claim);
    return instance ? std::move(*instance) : nullptr;
}

sockaddr_un addressOf(const QString &path)
{
    // The address is zeroed first, so the bytes after the copied name are zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

int connectedTo(const QString &path)
{
    const sockaddr_un address = addressOf(path);
    // `SOCK_CLOEXEC` keeps the descriptor out of helpers started later. A failed connect closes it
    // and returns -1.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(SingleInstance, ALaterStartAsksTheRunningProgramToComeToTheFront)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Holder first(folder.path());
    ASSERT_TRUE(first.listens());

    const auto claim = SingleInstance::claim(folder.path());
    EXPECT_EQ(raisedBy(claim), true);
    EXPECT_TRUE(first.said("raise"));
}

TEST(SingleInstance, ARequestMadeBeforeTheApplicationExistsIsAnsweredOnceItListens)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Holder first(folder.path());
    ASSERT_TRUE(first.said("claimed"));
    // The folder is held and the request waits in the socket's queue.
    const int fd = connectedTo(socketIn(folder.path()));
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::send(fd, "raise\n", 6, MSG_NOSIGNAL), 6);
    // A claim limited to 200ms finds the folder held but gets no answer, so it reports not raised.
    EXPECT_EQ(raisedBy(SingleInstance::claim(folder.path(), 200ms)), false) << "not answered before it listens";

    first.proceed();
    ASSERT_TRUE(first.said("listening"));
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            char buffer[16];
            // `MSG_DONTWAIT` keeps each poll from blocking; a result of 0 means the helper closed
            // the connection.
            const ssize_t received = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (received > 0)
                answer.append(buffer, received);
            return received == 0 || answer.contains('\n');
        },
        60000);
    ::close(fd);
    EXPECT_EQ(answer, "ok\n");
    EXPECT_TRUE(first.said("raise"));
}

TEST(SingleInstance, TheFolderOfAKilledProgramIsTakenOver)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        Holder killed(folder.path());
        ASSERT_TRUE(killed.listens());
        // The kill leaves the socket file behind, as the next check confirms, and the new claim
        // must take it over.
        killed.process().kill();
        ASSERT_TRUE(killed.process().waitForFinished());
    }
    ASSERT_TRUE(QFile::exists(socketIn(folder.path())));

    auto instance = owned(SingleInstance::claim(folder.path()));
    ASSERT_NE(instance, nullptr);
    QSignalSpy raiseRequested(instance.get(), &SingleInstance::raiseRequested);
    // The later claim is made with the event loop turning, so the instance here can answer, and it
    // emits `raiseRequested` exactly once.
    EXPECT_EQ(raisedBy(laterClaim(folder.path(), SingleInstance::answerTimeLimit, true)), true);
    EXPECT_EQ(raiseRequested.size(), 1);

    // A program that ends leaves the folder as it found it.
    instance.reset();
    EXPECT_FALSE(QFile::exists(socketIn(folder.path())));
    EXPECT_FALSE(QFile::exists(lockIn(folder.path())));
}

// The folder's files are no claim: with every one of them removed while the
// first program runs, a later start still finds the folder held, here or in
// another program, and the first one's socket is left to it.
TEST(SingleInstance, RemovingTheFolderFilesNeverLetsASecondProgramRun)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Holder first(folder.path());
    ASSERT_TRUE(first.listens());
    // Hidden and system entries are included, so every file in the folder is removed, whatever it
    // is named.
    const auto hidden = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString &name : QDir(folder.path()).entryList(hidden))
        ASSERT_TRUE(QFile::remove(QDir(folder.path()).filePath(name))) << name.toStdString();
    ASSERT_FALSE(QFile::exists(socketIn(folder.path())));

    // The later claim must still find the folder held, report not raised, and make no socket in
    // the first program's place.
    const auto later = SingleInstance::claim(folder.path(), 200ms);
    EXPECT_EQ(raisedBy(later), false) << "a second program would run on the folder";
    EXPECT_FALSE(QFile::exists(socketIn(folder.path()))) << "nothing listens in the first one's place";
    // The second helper is expected to exit with code 3 without ever printing `claimed`.
    Holder second(folder.path());
    EXPECT_FALSE(second.said("claimed"));
    EXPECT_EQ(second.process().state(), QProcess::NotRunning);
    EXPECT_EQ(second.process().exitCode(), 3) << "it did not find the folder held";

    // Once the first one is gone, the folder is free.
    first.process().kill();
    ASSERT_TRUE(first.process().waitForFinished());
    EXPECT_NE(owned(SingleInstance::claim(folder.path())), nullptr);
}

TEST(SingleInstance, ARunningProgramThatDoesNotAnswerIsNotTakenAsRaised)
{
    const struct {
        const char *situation;
        // Each case breaks the holder's socket in its own way after the claim: the file is
        // removed, a fresh socket is bound there without listening, or the socket is left as it is
        // while `laterClaim` blocks the event loop.
        std::function<void(const QString &socket)> make;
    } cases[] = {
        {"its socket is gone", [](const QString &socket) { QFile::remove(socket); }},
        {"nothing listens on its socket",
         [](const QString &socket) {
             QFile::remove(socket);
             const sockaddr_un address = addressOf(socket);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
             ::close(fd);
         }},
        {"its event loop does not turn", [](const QString &) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        auto instance = owned(SingleInstance::claim(folder.path()));
        ASSERT_NE(instance, nullptr);
        c.make(socketIn(folder.path()));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(raisedBy(laterClaim(folder.path(), 200ms, false)), false);
        // With its own limit at 200ms, the claim must give up well before `answerTimeLimit`.
        EXPECT_LT(std::chrono::steady_clock::now() - started, SingleInstance::answerTimeLimit)
            << "waited past its own limit";
    }
}

TEST(SingleInstance, OnlyItsUserMayAsk)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A zero umask makes the 0600 mode come from `SingleInstance` itself; the old mask is restored
    // right after the claim.
    const mode_t before = ::umask(0);
    auto instance = owned(SingleInstance::claim(folder.path()));
    ::umask(before);
    ASSERT_NE(instance, nullptr);
    struct stat status{};
    ASSERT_EQ(::lstat(QFile::encodeName(socketIn(folder.path())).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SingleInstance, ASocketPathThatDoesNotFitIsNeitherShortenedNorUsed)
{
    const struct {
        qsizetype pathLength;
        bool listens;
    } cases[] = {
        {qsizetype(sizeof(sockaddr_un::sun_path)) - 1, true},
        {qsizetype(sizeof(sockaddr_un::sun_path)), false},
        {qsizetype(sizeof(sockaddr_un::sun_path)) + 40, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pathLength);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        // The socket path is base, `/`, name, `/` and the socket file name, hence the two extra
        // bytes. For example, with a 20-character base and a target of 107, the name gets 107 − 20
        // − 2 − L characters, where L is the length of the socket file name.
        const qsizetype nameLength = c.pathLength - base.path().size() - 2 - qsizetype(std::strlen(SingleInstance::socketFileName));
        ASSERT_GT(nameLength, 0);
        const QString name(nameLength, QLatin1Char('f'));
        const QString folder = base.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(QFile::encodeName(socketIn(folder)).size(), c.pathLength);

        auto instance = owned(SingleInstance::claim(folder));
        ASSERT_NE(instance, nullptr) << "the lock holds the folder all the same";
        const auto hidden = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        // No shortened path may be made next to the folder.
        EXPECT_EQ(QDir(base.path()).entryList(hidden), QStringList{name}) << "nothing made beside the folder";
        QStringList expected;
        if (c.listens)
            expected << QString::fromLatin1(SingleInstance::socketFileName);
        // The folder holds the socket only when its path fits, and nothing otherwise.
        EXPECT_EQ(QDir(folder).entryList(hidden, QDir::Name), expected);
        // The later start can reach the holder only when the socket was made.
        EXPECT_EQ(raisedBy(laterClaim(folder, SingleInstance::answerTimeLimit, true)), c.listens);
    }
}
