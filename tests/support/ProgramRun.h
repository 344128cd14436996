#pragma once

// The real program (the typing program) in a data folder of its own, against
// a fake service: started, read line by line, ended with a signal, started
// again. What it prints is described in tests/typing_program_main.cpp.

#include "support/DemoPublication.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/DraftJournal.h"
#include "Model/PersistentContainer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

namespace scrivo::test {

class ProgramRun {
public:
    QTemporaryDir home;
    std::unique_ptr<QProcess> program;
    // The program reaches the test session's keyring; without it the
    // session stays in the owner-only store file.
    bool withKeyring = false;
    // It prints what it shows (SCRIVO_TEST_REPORT); without it, only "typed".
    bool reporting = true;
    // Every line it printed, this start and the earlier ones.
    QStringList lines;

    QString dataFolder() const { return home.filePath(QStringLiteral("data/Scrivo")); }

    // The account a user logged in with earlier, as the program stores it;
    // it replaces whichever was stored.
    void storeAccount(const std::string &domain, std::int64_t authorID, const std::string &sid) const
    {
        PersistentContainerOptions options;
        options.directory = dataFolder();
        options.trySecretService = false;
        auto loaded = PersistentContainer::load(options);
        auto &container = std::get<std::unique_ptr<PersistentContainer>>(loaded);
        auto &context = container->viewContext();
        for (const auto &account : context.fetchAccounts().objects)
            context.deleteObject(account);
        auto account = context.insertAccount();
        account->setPlumewaySid(sid);
        account->setDomain(domain);
        account->setEmail(testing::LoginAccount{}.email);
        account->setAuthorID(authorID);
        ASSERT_FALSE(context.save().has_value());
    }

    // Text an earlier run left in the journal.
    void leaveInJournal(const std::vector<JournalEntry> &entries) const
    {
        auto opened = DraftJournal::open(dataFolder());
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DraftJournal>>(opened));
        auto journal = std::get<std::shared_ptr<DraftJournal>>(opened);
        for (const auto &entry : entries)
            journal->put(entry);
        journal->flush();
    }

    // The bodies the journal holds while the program runs, read without
    // writing anything (a damaged file stays for the program to deal with).
    QStringList liveJournalBodies() const
    {
        QStringList bodies;
        auto entries = DraftJournal::peek(dataFolder());
        if (auto *found = std::get_if<std::vector<JournalEntry>>(&entries))
            for (const auto &entry : *found)
                bodies << entry.body;
        return bodies;
    }

    // What the journal holds now (the program is not running).
    std::vector<JournalEntry> journalEntries() const
    {
        auto opened = DraftJournal::open(dataFolder());
        if (!std::holds_alternative<std::shared_ptr<DraftJournal>>(opened))
            return {};
        return std::get<std::shared_ptr<DraftJournal>>(opened)->entriesAtOpen();
    }

    void start(const testing::FakeService &fake, const std::map<QString, QString> &extra = {})
    {
        program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!withKeyring)
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("SCRIVO_SERVICE_HOST"), QStringLiteral("plumeway.test"));
        env.insert(QStringLiteral("SCRIVO_CONNECT_TO"), QString::fromStdString(fake.connectTo()));
        env.insert(QStringLiteral("SCRIVO_CA_FILE"), QString::fromStdString(fake.caFile()));
        if (reporting)
            env.insert(QStringLiteral("SCRIVO_TEST_REPORT"), QStringLiteral("1"));
        for (const auto &[name, value] : extra)
            env.insert(name, value);
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(SCRIVO_TYPING_PROGRAM), {});
    }

    bool running() const { return program && program->state() != QProcess::NotRunning; }

    void readLines()
    {
        while (program && program->canReadLine())
            lines << QString::fromUtf8(program->readLine()).trimmed();
    }

    bool printed(const QString &line)
    {
        readLines();
        return lines.contains(line);
    }

    bool printedSomethingWith(const QString &part)
    {
        readLines();
        for (const QString &line : lines)
            if (line.contains(part))
                return true;
        return false;
    }

    // The last line it printed that starts with `prefix`.
    QString lastWith(const QString &prefix)
    {
        readLines();
        for (auto line = lines.crbegin(); line != lines.crend(); ++line)
            if (line->startsWith(prefix))
                return *line;
        return {};
    }

    // Waits for `line`, or for the program to end first.
    bool waitForLine(const QString &line, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return printed(line) || !running(); }, ms) && printed(line);
    }

    // Sends `signal` and waits for the end; the time it took, or -1.
    qint64 endWith(int signalNumber, int ms = 60000)
    {
        QElapsedTimer since;
        since.start();
        // Not running, it has no process to signal (and 0 would mean this
        // test's whole process group).
        const qint64 pid = program->processId();
        if (!running() || pid <= 0)
            return -1;
        ::kill(pid_t(pid), signalNumber);
        if (!QTest::qWaitFor([&] { return !running(); }, ms)) {
            program->kill();
            program->waitForFinished();
            return -1;
        }
        readLines();
        return since.elapsed();
    }

    bool exitedNormally() const
    {
        return program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
    }

    ~ProgramRun()
    {
        if (running()) {
            program->kill();
            program->waitForFinished();
        }
    }
};

} // namespace scrivo::test
