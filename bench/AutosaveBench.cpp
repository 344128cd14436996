// What one automatic save costs the main thread, from the end of the typing
// pause until the service's answer is adopted (taking the copy, starting the
// work, applying the answer), for a 100 KB and a 1 MB post, against the local
// fake service. The yardstick "peer_cmark_parse" is cmark parsing the same
// text once: the main thread's share must stay a small fraction of it, since
// the conversion and the request run on other threads.
//
// Texts: the CommonMark specification (SCRIVO_COMMONMARK_SPEC, which
// scripts/bench fetches) repeated to the size.

#include "BenchTexts.h"
#include "support/DraftRoutes.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/ManagedObjectContext.h"
#include "Model/PersistentContainer.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>
#include <string>

using namespace scrivo;

namespace {

// A logged-in store file and the fake service, for the life of the program.
struct Service {
    Service()
    {
        fake.start();
        testing::addLoginRoutes(fake);
        testing::addDraftRoutes(fake);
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

Service &service()
{
    static Service instance;
    return instance;
}

void MainThreadPerSave(benchmark::State &state, std::size_t bytes)
{
    const QString base = QString::fromStdString(bench::commonMarkTextOfSize(bytes));
    auto pause = std::make_shared<rx::VirtualScheduler>();
    EditorPageStore::Options options;
    options.pauseTimer = pause;
    // A failed save ends its iteration like an answered one (the next edit
    // saves again); failures are counted so a run that mostly failed shows.
    int failed = 0;
    auto &context = service().container->viewContext();
    auto store = EditorPageStore::create(context, Account::fetchFirst(context), [&failed](ScrivoError) { ++failed; },
                                         options);
    QEventLoop answered;
    QObject::connect(store.get(), &EditorPageStore::savingDraftChanged, &answered, [&](bool saving) {
        if (!saving)
            answered.quit();
    });
    int edit = 0;
    for (auto _ : state) {
        store->markdownUpdates().onNext(base + QString::number(++edit));
        const double start = bench::threadSeconds();
        pause->advanceBy(std::chrono::seconds(3)); // the pause ends: the save starts
        answered.exec();                           // blocks without spinning until adopted
        state.SetIterationTime(bench::threadSeconds() - start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["failed_saves"] = failed;
}

void CmarkParse(benchmark::State &state, std::size_t bytes)
{
    const std::string text = bench::commonMarkTextOfSize(bytes);
    for (auto _ : state) {
        cmark_node *document = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const auto &[bytes, name] : {std::pair<std::size_t, const char *>{100 * 1024, "100KB"},
                                      std::pair<std::size_t, const char *>{1024 * 1024, "1MB"}}) {
        const std::string group = std::string("autosave/") + name + "/";
        benchmark::RegisterBenchmark((group + "main_thread_per_save").c_str(), MainThreadPerSave, bytes)
            ->UseManualTime()
            // Manual time counts only the main thread's share, far below the
            // save's own duration: a fixed count keeps the run short.
            ->Iterations(40)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "peer_cmark_parse").c_str(), CmarkParse, bytes)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
