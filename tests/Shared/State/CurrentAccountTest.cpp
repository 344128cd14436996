/*
 * Tests CurrentAccount, which tracks the first Account in a view context and signals
 * accountChanged and loggedInChanged. The first test follows inserts, saves and deletes, while the
 * second checks that an Account saved earlier is current once the store is reopened.
 */
#include "support/StoreFixture.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Shared/State/CurrentAccount.h"

#include <QSignalSpy>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {
using CurrentAccountTest = StoreFixture;
} // namespace

TEST_F(CurrentAccountTest, FollowsTheFirstStoredAccount)
{
    auto container = open();
    auto &context = container->viewContext();
    CurrentAccount current(context);
    // The spies count emissions from now on, so the counts below are running totals.
    QSignalSpy changed(&current, &CurrentAccount::accountChanged);
    QSignalSpy loggedIn(&current, &CurrentAccount::loggedInChanged);
    EXPECT_FALSE(current.loggedIn());
    EXPECT_EQ(current.account(), nullptr);

    // Logging in: the new Account is current from its insert on.
    auto first = context.insertAccount();
    first->setPlumewaySid("first");
    // The Account becomes current at its insert, before any save.
    EXPECT_EQ(current.account(), first);
    EXPECT_TRUE(current.loggedIn());
    ASSERT_FALSE(context.save().has_value());
    EXPECT_EQ(changed.count(), 1) << "the save of the same Account is no change";
    ASSERT_EQ(loggedIn.count(), 1);
    EXPECT_TRUE(loggedIn.at(0).at(0).toBool());

    // A second Account leaves the first one current.
    auto second = context.insertAccount();
    ASSERT_FALSE(context.save().has_value());
    EXPECT_EQ(current.account(), first);
    EXPECT_EQ(changed.count(), 1);

    // The first one goes: the second one is current, still logged in.
    context.deleteObject(first);
    EXPECT_EQ(current.account(), second);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(loggedIn.count(), 1);

    // Logging out.
    context.deleteObject(second);
    ASSERT_FALSE(context.save().has_value());
    EXPECT_EQ(current.account(), nullptr);
    EXPECT_FALSE(current.loggedIn());
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(loggedIn.count(), 2);
    // The second loggedInChanged emission carries false as its argument.
    EXPECT_FALSE(loggedIn.at(1).at(0).toBool());
}

TEST_F(CurrentAccountTest, StartsWithTheAccountStoredBefore)
{
    auto o = options();
    {
        auto container = open(o);
        container->viewContext().insertAccount()->setPlumewaySid("kept");
        ASSERT_FALSE(container->viewContext().save().has_value());
    }
    auto container = open(o);
    CurrentAccount current(container->viewContext());
    ASSERT_TRUE(current.loggedIn());
    EXPECT_EQ(current.account()->plumewaySid(), "kept");
}
