#pragma once

#include "support/FakeServiceFixture.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/PersistentContainer.h"
#include "Shared/ErrorHandler.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

namespace scrivo::test {

// The fake service with the login routes, and a real store file in a
// temporary folder with Secret Service entries of its own.
class ShellTest : public scrivo::testing::FakeServiceTest {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        scrivo::testing::addLoginRoutes(fake, loginAccount);
        container = openStore();
        ASSERT_TRUE(container);
    }

    void TearDown() override
    {
        container.reset();
        FakeServiceTest::TearDown();
    }

    std::unique_ptr<PersistentContainer> openStore()
    {
        PersistentContainerOptions options;
        options.directory = dir.filePath(QStringLiteral("data"));
        options.secretService = service;
        auto loaded = PersistentContainer::load(options);
        if (auto *error = std::get_if<StoreLoadError>(&loaded)) {
            ADD_FAILURE() << error->message();
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    }

    ManagedObjectContext &context() { return container->viewContext(); }

    std::shared_ptr<Account> storeAccount(const std::string &sid)
    {
        auto account = context().insertAccount();
        account->setPlumewaySid(sid);
        account->setDomain("tinyletter");
        account->setEmail(loginAccount.email);
        account->setAuthorID(42);
        EXPECT_FALSE(context().save().has_value());
        return account;
    }

    std::size_t accountCount() { return context().fetchAccounts().objects.size(); }

    // Failures reported by the stores, on the main thread.
    ErrorHandler collectErrors()
    {
        return [this](ScrivoError error) { errors.push_back(error.msg); };
    }

    // Runs the event loop until `done` holds (the answers come over real
    // sockets) or ten seconds have passed.
    template <class F>
    bool waitFor(F done)
    {
        return QTest::qWaitFor(done, 10000);
    }

    QTemporaryDir dir;
    QString service = QStringLiteral("scrivo-shell-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    scrivo::testing::LoginAccount loginAccount;
    std::unique_ptr<PersistentContainer> container;
    std::vector<std::string> errors;
};

} // namespace scrivo::test
