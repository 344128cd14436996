#pragma once

// A logged-in account in a store file of its own and the fake service, for
// the benchmarks that drive the editor's real store. Test support, not the
// program's: the same fake the tests speak to.

#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Model/PersistentContainer.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace scrivo::bench {

struct BenchService {
    // `routes` adds the service's draft routes to the fake.
    explicit BenchService(const std::function<void(testing::FakeService &)> &routes)
    {
        fake.start();
        testing::addLoginRoutes(fake);
        routes(fake);
        ServiceHost::setForTesting("plumeway.test", fake.connectTo(), fake.caFile());
        PersistentContainerOptions options;
        options.directory = dir.path();
        options.trySecretService = false;
        container = std::move(std::get<std::unique_ptr<PersistentContainer>>(PersistentContainer::load(options)));
        auto account = container->viewContext().insertAccount();
        account->setDomain("tinyletter");
        account->setPlumewaySid(testing::LoginAccount{}.sid);
        account->setAuthorID(42);
        container->viewContext().save();
    }

    QTemporaryDir dir;
    testing::FakeService fake;
    std::unique_ptr<PersistentContainer> container;
};

} // namespace scrivo::bench
