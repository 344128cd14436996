// What one automatic save costs the main thread, from the end of the typing
// pause until the service's answer is adopted (taking the copy, starting the
// work, applying the answer), for a 100 KB and a 1 MB post, against the local
// fake service. The yardstick "peer_cmark_parse" is cmark parsing the same
// text once: the main thread's share must stay a small fraction of it, since
// the conversion and the request run on other threads.
//
// What one automatic save of a 1 MB post reads from the service before its
// write (the account details and the post's version), against the size of the
// post's JSON, which a read of the post's details would carry. The write's own
// answer, the saved post, is counted apart: it is the save, not its check.
//
// Texts: the CommonMark specification (SCRIVO_COMMONMARK_SPEC, which
// scripts/bench fetches) repeated to the size.

#include "BenchService.h"
#include "BenchTexts.h"
#include "support/DemoPublication.h"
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

#include <atomic>
#include <chrono>
#include <string>

using namespace scrivo;

namespace {

// A logged-in store file and the fake service, for the life of the program.
struct Service {
    bench::BenchService base{[](testing::FakeService &fake) { testing::addDraftRoutes(fake); }};
    testing::FakeService &fake = base.fake;
    std::unique_ptr<PersistentContainer> &container = base.container;
};

Service &service()
{
    static Service instance;
    return instance;
}

// An editor on the service's post whose pause runs on a virtual clock. A
// failed save ends its wait like an answered one (the next edit saves again);
// failures are counted so a run that mostly failed shows.
struct BenchEditor {
    std::shared_ptr<rx::VirtualScheduler> pause = std::make_shared<rx::VirtualScheduler>();
    int failed = 0;
    int edit = 0;
    std::shared_ptr<EditorPageStore> store;
    QEventLoop answered;

    BenchEditor()
    {
        EditorPageStore::Options options;
        options.pauseTimer = pause;
        auto &context = service().container->viewContext();
        store = EditorPageStore::create(context, Account::fetchFirst(context), [this](ScrivoError) { ++failed; },
                                        options);
        QObject::connect(store.get(), &EditorPageStore::savingDraftChanged, &answered, [this](bool saving) {
            if (!saving)
                answered.quit();
        });
    }
    void type(const QString &base) { store->markdownUpdates().onNext(base + QString::number(++edit)); }
    // The pause ends and the save starts; blocks without spinning until its answer is adopted.
    void saveTyped()
    {
        pause->advanceBy(std::chrono::seconds(3));
        answered.exec();
    }
};

void MainThreadPerSave(benchmark::State &state, std::size_t bytes)
{
    const QString base = QString::fromStdString(bench::commonMarkTextOfSize(bytes));
    BenchEditor editor;
    for (auto _ : state) {
        editor.type(base);
        const double start = bench::threadSeconds();
        editor.saveTyped();
        state.SetIterationTime(bench::threadSeconds() - start);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["failed_saves"] = editor.failed;
}

// The bytes of the answers' bodies the fake service sent, by kind.
struct AnswerBytes {
    std::atomic<std::int64_t> accountDetails = 0;
    std::atomic<std::int64_t> versionReads = 0;
    std::atomic<std::int64_t> writes = 0;
    std::atomic<std::int64_t> lastWrite = 0;
};

// Serves a publication that keeps what is saved to it (its list follows the
// saves), counting what each answer carries. Routes added after the other
// benchmarks' run, which keep the fixed answers of the draft routes.
AnswerBytes &servePublicationCounting()
{
    static testing::DemoPublication publication(std::vector<nlohmann::json>{});
    static AnswerBytes bytes;
    auto &fake = service().fake;
    const std::string page = testing::publishPage(testing::LoginAccount{}.details);
    fake.on("GET", "/publish", [page](const testing::RecordedRequest &) {
        bytes.accountDetails += static_cast<std::int64_t>(page.size());
        return testing::Reply::text(200, page, "text/html; charset=utf-8");
    });
    fake.on("GET", "/api/v1/drafts", [](const testing::RecordedRequest &request) {
        auto reply = publication.list(request);
        bytes.versionReads += static_cast<std::int64_t>(reply.body.size());
        return reply;
    });
    fake.on("POST", "/api/v1/drafts", [](const testing::RecordedRequest &request) {
        auto reply = publication.create(request);
        bytes.lastWrite = static_cast<std::int64_t>(reply.body.size());
        return reply;
    });
    fake.onPrefix("*", "/api/v1/drafts/", [](const testing::RecordedRequest &request) {
        auto reply = publication.onPost(request);
        if (request.method == "GET")
            bytes.versionReads += static_cast<std::int64_t>(reply.body.size());
        else {
            bytes.writes += static_cast<std::int64_t>(reply.body.size());
            bytes.lastWrite = static_cast<std::int64_t>(reply.body.size());
        }
        return reply;
    });
    return bytes;
}

void BytesReadPerSave(benchmark::State &state, std::size_t bytes)
{
    auto &answers = servePublicationCounting();
    const QString base = QString::fromStdString(bench::commonMarkTextOfSize(bytes));
    BenchEditor editor;
    const auto save = [&] {
        editor.type(base);
        editor.saveTyped();
    };
    // The first save creates the post; the ones measured save it.
    while (editor.store->draftDetails().id == -1 && editor.edit < 10)
        save();
    const std::int64_t accountBefore = answers.accountDetails, readsBefore = answers.versionReads;
    for (auto _ : state)
        save();
    const double saves = static_cast<double>(state.iterations());
    const double postJson = static_cast<double>(answers.lastWrite.load());
    const double versionRead = static_cast<double>(answers.versionReads - readsBefore) / saves;
    const double readBeforeWrite = versionRead + static_cast<double>(answers.accountDetails - accountBefore) / saves;
    state.counters["read_before_write_bytes"] = readBeforeWrite;
    state.counters["version_read_bytes"] = versionRead;
    state.counters["post_json_bytes"] = postJson;
    state.counters["read_to_post_json"] = postJson > 0 ? readBeforeWrite / postJson : 0;
    state.counters["failed_saves"] = editor.failed;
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
    // Last: it changes the service's draft routes for good.
    benchmark::RegisterBenchmark("autosave_bytes/1MB/read_per_save", BytesReadPerSave, 1024 * 1024)
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
