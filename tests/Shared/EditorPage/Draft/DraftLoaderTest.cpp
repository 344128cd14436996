#include "support/EditorStoreFixture.h"

#include <vector>

using namespace scrivo;
using namespace scrivo::test;

namespace {
// Opening a post in the editor, through its store, against the fake
// service's draft routes.
using DraftLoaderTest = EditorStoreTest;
} // namespace

TEST_F(DraftLoaderTest, ABodyThatCannotBeShownIsNotLoadedAndNeverSavedOver)
{
    auto broken = scrivo::testing::sampleDraftDetails(11);
    broken["draft_body"] = R"({"type":"doc","content":[{"type":"hologram"}]})";
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, broken.dump()));
    auto store = makeStore();
    std::vector<QString> pushed;
    auto subscription = store->markdownUpdates().subscribe([&](QString text) { pushed.push_back(text); });
    store->loadDraft(11);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::openFailed; }));
    EXPECT_TRUE(store->saveStatus().reason.startsWith("The post could not be opened: ")) << store->saveStatus().reason.toStdString();
    EXPECT_TRUE(errors.empty()) << "the editor's bar says it, no alert";
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(store->draftDetails().id, -1);
    subscription.dispose();

    type(*store, "");
    store->setDraftTitle("");
    pause->advanceBy(1min);
    store.reset();
    for (const auto &request : draftRequests())
        EXPECT_FALSE(request.method == "PUT" && request.path == "/api/v1/drafts/11");
}

TEST_F(DraftLoaderTest, AnOpenedPostIsConvertedOnTheEditorQueueNotTheMainThread)
{
    // A queue of the test's own: nothing given to it runs until the test says,
    // so the loaded body can only reach the editor through it.
    auto queue = std::make_shared<rx::VirtualScheduler>();
    EditorPageStore::Options options;
    options.editorQueue = queue;
    auto store = makeStore(options);
    store->loadDraft(11);
    ASSERT_TRUE(waitFor([&] { return queue->pendingCount() > 0; }));
    EXPECT_EQ(store->draftDetails().id, -1) << "nothing adopted before the conversion ran";

    queue->runDue();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    EXPECT_EQ(store->markdownBody(), "Hello\n");
}
