#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Uplinks/Conversion/DocumentLimits.h"

#include <QLabel>
#include <QPushButton>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;
// Lowered from the real limit so that the posts at it are small; the real
// limit's round trip is DocumentBounds' own.
constexpr std::size_t largest = 1'000'000;

// A post whose document takes `bytes` in a save's body: one paragraph of
// quotes, each four bytes there (escaped in the document, and the document
// again in the body), which makes the longest post the shortest Markdown;
// letters make up the last bytes.
QString postTaking(std::size_t bytes)
{
    const std::size_t frame = DocumentLimits::sizeInBody(documentOf("x")) - 1;
    const std::size_t room = bytes - frame;
    return QString(qsizetype(room / 4), QLatin1Char('"')) + QString(qsizetype(room % 4), QLatin1Char('x'));
}

class LargestPostTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        DocumentLimits::setLargestPostForTesting(largest);
    }
    void TearDown() override
    {
        EditorStoreTest::TearDown();
        DocumentLimits::resetLargestPostForTesting();
    }

    bool waitForState(EditorPageStore &store, State state)
    {
        return waitFor([&] { return store.saveStatus().state == state; });
    }

    // The reads of post `id` the service got.
    std::size_t readsOf(std::int64_t id) const
    {
        std::size_t reads = 0;
        for (const auto &request : fake.requests())
            reads += request.method == "GET" && request.path == "/api/v1/drafts/" + std::to_string(id);
        return reads;
    }
};

} // namespace

TEST_F(LargestPostTest, APostAtTheLimitIsSavedAndOpensAgain)
{
    ServicePost post(11);
    post.serveOn(fake, 11);
    post.listOn(fake);
    const QString atLimit = postTaking(largest);
    ASSERT_EQ(DocumentLimits::sizeInBody(documentOf(atLimit.toStdString())), largest);
    {
        auto store = loadedStore(11);
        type(*store, atLimit);
        pause->advanceBy(3s);
        ASSERT_TRUE(waitUntilSaved(*store));
        EXPECT_EQ(store->saveStatus().state, State::saved) << store->saveStatus().reason.toStdString();
    }
    ASSERT_TRUE(waitFor([] { return !OpenDrafts::anyUnsavedChanges(); }));

    const std::size_t readsBefore = readsOf(11);
    auto again = loadedStore(11);
    EXPECT_EQ(readsOf(11), readsBefore + 1) << "not read from the service";
    EXPECT_EQ(again->saveStatus().state, State::saved) << again->saveStatus().reason.toStdString();
    EXPECT_TRUE(again->markdownBody() == atLimit + "\n") << "the text opened is not the text saved";
}

TEST_F(LargestPostTest, APostPastTheLimitIsRefusedBeforeItsSaveSendsAnythingAndWhenItIsOpened)
{
    const QString atLimit = postTaking(largest);
    const QString pastLimit = postTaking(largest + 1);
    auto store = loadedStore(11);
    ASSERT_TRUE(requestsStartedSoFarArrived());
    const std::size_t sentBefore = programRequestCount();
    type(*store, pastLimit);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::refused));
    EXPECT_TRUE(store->saveStatus().reason.contains(
        "This post is too long to be saved: 1.1 MB, the largest is 1.0 MB."))
        << store->saveStatus().reason.toStdString();
    ASSERT_TRUE(requestsStartedSoFarArrived());
    EXPECT_EQ(programRequestCount(), sentBefore) << "the save sent something";
    EXPECT_TRUE(store->markdownBody() == pastLimit) << "the text was not kept";
    // A post of its own could not hold it either: only copying is offered.
    EXPECT_FALSE(store->saveStatus().canSaveAsNew);
    SaveProblemBar bar;
    bar.show();
    bar.showStatus(store->saveStatus());
    EXPECT_FALSE(bar.saveAsNewButton()->isVisible());
    EXPECT_TRUE(bar.copyButton()->isVisible());
    EXPECT_FALSE(bar.message()->text().contains("new post")) << bar.message()->text().toStdString();

    // The same post, stored by another program, is refused as it is opened,
    // and reading it again cannot help.
    std::string document = documentOf(atLimit.toStdString());
    document.insert(document.rfind("\"}"), "x");
    auto stored = scrivo::testing::sampleDraftDetails(12);
    stored["draft_body"] = document;
    fake.on("GET", "/api/v1/drafts/12", Reply::json(200, stored.dump()));
    auto opened = makeStore();
    opened->loadDraft(12);
    ASSERT_TRUE(waitForState(*opened, State::openFailed));
    EXPECT_EQ(opened->saveStatus().reason, "This post is too long to be opened here: 1.1 MB, the largest is 1.0 MB");
    EXPECT_FALSE(opened->saveStatus().canOpenAgain);
    opened->retryLoad();
    ASSERT_TRUE(requestsStartedSoFarArrived());
    EXPECT_EQ(readsOf(12), 1u) << "read again";
    EXPECT_EQ(opened->saveStatus().state, State::openFailed);
}
