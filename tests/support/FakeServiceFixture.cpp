#include "support/FakeServiceFixture.h"

#include "Reactive/MainScheduler.h"
#include "Uplinks/AccountUplink.h"
#include "Uplinks/DraftsUplink.h"
#include "Uplinks/Transport/HttpTransport.h"
#include "Uplinks/Transport/ServiceCall.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>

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

std::size_t FakeServiceTest::programRequestCount() const
{
    std::size_t count = 0;
    for (const auto &request : fake.requests())
        count += request.path != probePath;
    return count;
}

bool FakeServiceTest::requestsStartedSoFarArrived(std::chrono::milliseconds limit)
{
    QCoreApplication::processEvents();
    for (const auto &queue : {DraftsUplink::backgroundScheduler(), AccountUplink::backgroundScheduler()}) {
        auto passed = std::make_shared<std::atomic<bool>>(false);
        queue->schedule([passed] { *passed = true; });
        if (!QTest::qWaitFor([&] { return passed->load(); }, int(limit.count())))
            return false;
    }
    return answersHandled(limit);
}

} // namespace scrivo::testing
