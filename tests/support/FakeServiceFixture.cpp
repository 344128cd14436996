#include "support/FakeServiceFixture.h"

#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceHost.h"

namespace scrivo::testing {

void FakeServiceTest::SetUp()
{
    fake.start();
    ServiceHost::setForTesting(testServiceHost, fake.connectTo(), fake.caFile());
}

void FakeServiceTest::TearDown()
{
    fake.stop();
    ServiceHost::resetForTesting();
    HttpTransport::resetIdleLimitForTesting();
}

} // namespace scrivo::testing
