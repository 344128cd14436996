#include "support/FakeServiceFixture.h"

#include "Reactive/MainScheduler.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceCall.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QTest>

#include <memory>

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

bool FakeServiceTest::answersHandled(std::chrono::milliseconds limit)
{
    if (!fake.waitForAnswered(fake.requestCount(), limit))
        return false;
    // The transport hands answers over in the order they arrived, large
    // ones pass one queue of their own in order, and the main thread takes
    // them in order: once this one, sent the same way, is in, every earlier
    // one has been taken in too.
    fake.on("GET", probePath, Reply::empty(204));
    HttpRequest probe;
    probe.url = std::string("https://") + testServiceHost + probePath;
    auto arrived = std::make_shared<bool>(false);
    HttpTransport::send(std::move(probe))
        .observeOn(largeAnswerScheduler())
        .observeOn(rx::mainScheduler())
        .subscribe([arrived](HttpResponse) { *arrived = true; }, [arrived](Error) { *arrived = true; });
    return QTest::qWaitFor([&] { return *arrived; }, int(limit.count()));
}

} // namespace scrivo::testing
