/*
 * Exercises Single, the one-shot reactive type, together with the schedulers and the
 * PublishSubject it is used with. A Recorder subscribes and collects delivered values and error
 * messages, so each test can compare exactly what reached one subscription. The tests cover cold
 * per-subscription runs, first-terminal-wins, disposal that stops delivery and frees captures,
 * map/flatMap/zip composition, subscribeOn and delay driven by a VirtualScheduler, and share
 * joining runs in flight without replay. The last tests cover main-thread delivery through the Qt
 * event loop and the task ordering of SerialScheduler and PublishSubject.
 */
#include "Reactive/MainScheduler.h"
#include "Reactive/PublishSubject.h"
#include "Reactive/SerialScheduler.h"
#include "Reactive/Single.h"
#include "Reactive/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <future>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::rx;
using namespace std::chrono_literals;

namespace {

// Records what one subscription delivered.
template <class T>
struct Recorder {
    std::vector<T> values;
    std::vector<std::string> errors;

    // The callbacks capture `this`, so the Recorder has to outlive any delivery to the
    // subscription it made. Errors are kept as their messageOf text.
    Disposable subscribe(const Single<T> &single)
    {
        return single.subscribe([this](T v) { values.push_back(std::move(v)); },
                                [this](Error e) { errors.push_back(messageOf(e)); });
    }
    // Counts both kinds of terminal event; a Single is expected to deliver at most one.
    std::size_t terminalCount() const { return values.size() + errors.size(); }
};

} // namespace

TEST(Single, IsColdAndRunsOncePerSubscription)
{
    int runs = 0;
    // The producer runs only on subscribe, once per subscriber, so the two recorders see 1 and 2.
    auto single = Single<int>::create([&runs](Emitter<int> e) { e.success(++runs); });
    EXPECT_EQ(runs, 0);

    Recorder<int> first, second;
    first.subscribe(single);
    second.subscribe(single);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(first.values, std::vector<int>{1});
    EXPECT_EQ(second.values, std::vector<int>{2});
}

TEST(Single, FirstTerminalEventWins)
{
    struct Case {
        const char *name;
        std::function<void(Emitter<int>)> produce;
        std::vector<int> values;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"success then error", [](auto e) { e.success(1); e.error(ScrivoError{"late"}); }, {1}, {}},
        {"error then success", [](auto e) { e.error(ScrivoError{"first"}); e.success(2); }, {}, {"first"}},
        {"two successes", [](auto e) { e.success(3); e.success(4); }, {3}, {}},
        {"two errors", [](auto e) { e.error(PlatformError{"curl", 7, "refused"}); e.error(ScrivoError{"x"}); }, {}, {"refused"}},
    };
    for (const auto &c : cases) {
        Recorder<int> r;
        r.subscribe(Single<int>::create(c.produce));
        EXPECT_EQ(r.values, c.values) << c.name;
        EXPECT_EQ(r.errors, c.errors) << c.name;
    }
}

TEST(Single, DisposingStopsDeliveryButNotTheWork)
{
    std::function<void()> finishWork;
    bool workDone = false;
    auto single = Single<int>::create([&](Emitter<int> e) {
        // The copied emitter outlives disposal, so the work can still finish and call success;
        // nothing reaches the recorder through map.
        finishWork = [e, &workDone] {
            workDone = true;
            e.success(5);
        };
    });
    Recorder<int> r;
    auto subscription = r.subscribe(single.map([](int v) { return v * 2; }));
    subscription.dispose();
    finishWork();
    EXPECT_TRUE(workDone);
    EXPECT_EQ(r.terminalCount(), 0u);
}

TEST(Single, DisposingReleasesTheSubscribersCaptures)
{
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    std::optional<Emitter<int>> pending;
    // The subscriber's copy of `held` keeps it alive after the local reset. Disposing frees it
    // even though `pending` still holds the emitter.
    auto subscription = Single<int>::create([&](Emitter<int> e) { pending = e; })
                            .subscribe([held](int) {}, {});
    held.reset();
    EXPECT_FALSE(watch.expired());
    subscription.dispose();
    EXPECT_TRUE(watch.expired());
}

TEST(Single, MapFlatMapAndZipCompose)
{
    // 21 is mapped to 42, turned into "42" by flatMap, then zipped with 7.
    auto doubled = Single<int>::just(21).map([](int v) { return v * 2; });
    auto text = doubled.flatMap([](int v) { return Single<std::string>::just(std::to_string(v)); });
    Recorder<std::pair<std::string, int>> r;
    r.subscribe(zip(text, Single<int>::just(7)));
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].first, "42");
    EXPECT_EQ(r.values[0].second, 7);

    Recorder<std::pair<int, int>> failed;
    // When both sides fail, only the first error is delivered.
    failed.subscribe(zip(Single<int>::failure(ScrivoError{"a failed"}), Single<int>::failure(ScrivoError{"b failed"})));
    EXPECT_EQ(failed.errors, std::vector<std::string>{"a failed"});

    Recorder<int> skipped;
    int flatMapCalls = 0;
    // The flatMap function is never called for an upstream error, which passes through unchanged.
    skipped.subscribe(Single<int>::failure(ScrivoError{"upstream"}).flatMap([&](int) {
        ++flatMapCalls;
        return Single<int>::just(1);
    }));
    EXPECT_EQ(flatMapCalls, 0);
    EXPECT_EQ(skipped.errors, std::vector<std::string>{"upstream"});
}

TEST(Single, SubscribeOnRunsTheWorkOnTheScheduler)
{
    auto scheduler = std::make_shared<VirtualScheduler>();
    int runs = 0;
    Recorder<int> r;
    // Subscribing only queues the work; nothing runs until runDue.
    r.subscribe(Single<int>::create([&](Emitter<int> e) { e.success(++runs); }).subscribeOn(scheduler));
    EXPECT_EQ(runs, 0);
    scheduler->runDue();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.values, std::vector<int>{1});
}

TEST(Single, DelayWaitsOnTheVirtualClockAndErrorsPassAtOnce)
{
    auto clock = std::make_shared<VirtualScheduler>();
    Recorder<int> r;
    // The value arrives only when the virtual clock reaches the full 2000 ms.
    r.subscribe(Single<int>::just(1).delay(2000ms, clock));
    clock->advanceBy(1999ms);
    EXPECT_TRUE(r.values.empty());
    clock->advanceBy(1ms);
    EXPECT_EQ(r.values, std::vector<int>{1});

    Recorder<int> failed;
    // An error skips the delay and arrives during subscribe.
    failed.subscribe(Single<int>::failure(ScrivoError{"now"}).delay(2000ms, clock));
    EXPECT_EQ(failed.errors, std::vector<std::string>{"now"});
}

TEST(Single, ShareJoinsRunningSubscriptionsWithoutReplay)
{
    int runs = 0;
    std::vector<Emitter<int>> pending;
    // Each run of the producer keeps its emitter in `pending`, so the test decides when a run
    // finishes.
    auto shared = Single<int>::create([&](Emitter<int> e) {
                      ++runs;
                      pending.push_back(e);
                  }).share();
    Recorder<int> a, b, late;
    a.subscribe(shared);
    b.subscribe(shared);
    EXPECT_EQ(runs, 1);
    // Both joined subscribers get the shared run's single value.
    pending.back().success(9);
    EXPECT_EQ(a.values, std::vector<int>{9});
    EXPECT_EQ(b.values, std::vector<int>{9});

    // Once a run has finished, a new subscriber starts a fresh run and gets no replay of 9.
    late.subscribe(shared);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(late.values.empty());
}

TEST(Single, ObserveOnMainIsAsynchronousEvenFromTheMainThread)
{
    Recorder<int> r;
    // Even when it is already on the main thread, delivery waits for the event loop; QTRY_COMPARE
    // pumps events until the value appears.
    r.subscribe(Single<int>::just(3).observeOn(mainScheduler()));
    EXPECT_TRUE(r.values.empty());
    QTRY_COMPARE(r.values.size(), 1u);
}

TEST(Single, WorkOnSerialSchedulerLeavesTheMainThreadFreeAndArrivesOnMain)
{
    auto background = std::make_shared<SerialScheduler>("test-serial");
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> deliveredOnMain{false};
    bool delivered = false;
    // The work blocks on `gate` on the background thread until the test releases it.
    Single<int>::create([gate](Emitter<int> e) {
        gate.wait();
        e.success(1);
    })
        .subscribeOn(background)
        .observeOn(mainScheduler())
        .subscribe([&](int) {
            delivered = true;
            deliveredOnMain = MainScheduler::isMainThread();
        });
    // The main thread is free while the work is blocked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    release.set_value();
    QTRY_VERIFY(delivered);
    EXPECT_TRUE(deliveredOnMain);
}

TEST(SerialScheduler, RunsTasksInOrderOnOneThread)
{
    SerialScheduler scheduler("test-order");
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    // The delayed task is scheduled first but runs after the three immediate ones, and it signals
    // completion last.
    scheduler.scheduleAfter(30ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(3);
        done.set_value();
    });
    for (int i = 0; i < 3; ++i)
        scheduler.schedule([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    done.get_future().wait();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(PublishSubject, PassesValuesOnlyToCurrentSubscribers)
{
    // The subject keeps no history: 0 reaches nobody, `b` misses 1 and `a` misses 3 after it is
    // disposed.
    PublishSubject<int> subject;
    std::vector<int> early, late;
    subject.onNext(0);
    auto a = subject.subscribe([&](int v) { early.push_back(v); });
    subject.onNext(1);
    auto b = subject.subscribe([&](int v) { late.push_back(v); });
    subject.onNext(2);
    a.dispose();
    subject.onNext(3);
    EXPECT_EQ(early, (std::vector<int>{1, 2}));
    EXPECT_EQ(late, (std::vector<int>{2, 3}));
}
