#pragma once

#include "support/FakeServiceFixture.h"
#include "support/LoginRoutes.h"
#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/PersistentContainer.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/ErrorHandler.h"
#include "Shared/State/SettingsWatcher.h"
#include "Shared/State/SharedState.h"
#include "Uplinks/Transport/ServiceRequest.h"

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
class StoreAndServiceTest : public scrivo::testing::FakeServiceTest, protected TestStore {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        scrivo::testing::addLoginRoutes(fake, loginAccount);
        container = openStore();
        ASSERT_TRUE(container);
        currentAccount = std::make_unique<CurrentAccount>(context());
        settings = std::make_unique<SettingsWatcher>(context());
    }

    void TearDown() override
    {
        settings.reset();
        currentAccount.reset();
        container.reset();
        FakeServiceTest::TearDown();
    }

    std::unique_ptr<PersistentContainer> openStore() { return open(); }

    ManagedObjectContext &context() { return container->viewContext(); }
    // What a page is made with, as the main window would pass it.
    SharedState shared() { return {context(), *currentAccount, *settings}; }

    // As a login stores it: a session logged out of earlier in this test
    // program is allowed again.
    std::shared_ptr<Account> storeAccount(const std::string &sid)
    {
        ServiceRequest::allowSession(sid);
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

    scrivo::testing::LoginAccount loginAccount;
    std::unique_ptr<PersistentContainer> container;
    std::unique_ptr<CurrentAccount> currentAccount;
    std::unique_ptr<SettingsWatcher> settings;
    std::vector<std::string> errors;
};

} // namespace scrivo::test
