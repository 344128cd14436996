#pragma once

#include "support/DraftRoutes.h"
#include "support/StoreAndServiceFixture.h"

#include "Reactive/VirtualScheduler.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/BusyButton.h"
#include "Shared/Views/CrossPlatformImagePicker.h"
#include "Uplinks/Records/PlumewayAccountDetails.h"
#include "Uplinks/Records/PlumewayDraft.h"
#include "Uplinks/RemoteImageLoader.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace scrivo::test {

// The fake service with the login and draft routes, a stored account, and a
// virtual main thread: results of requests wait on it until the test runs
// them, and the sheet's two-second delays pass only when the test moves the
// clock.
class PublishTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        scrivo::testing::addDraftRoutes(fake);
    }

    void TearDown() override
    {
        // Work still waiting on the virtual clock holds stores and handlers:
        // let it run out (it finds its widgets gone) before the service stops.
        main->advanceBy(std::chrono::hours(1));
        StoreAndServiceTest::TearDown();
    }

    // Runs what reached the virtual main thread until `done` holds; the
    // answers themselves come over real sockets (the bound only keeps a
    // broken test from hanging: a loaded machine with sanitizers is slow).
    template <class F>
    bool pumpUntil(F done)
    {
        return QTest::qWaitFor(
            [&] {
                main->runDue();
                return done();
            },
            60000);
    }

    static PlumewayDraftDetails draft(std::int64_t id, const std::function<void(nlohmann::json &)> &edit = {})
    {
        auto json = scrivo::testing::sampleDraftDetails(id);
        if (edit)
            edit(json);
        return PlumewayDraftDetails::fromJson(json);
    }

    // The requests to the drafts API, as "METHOD path".
    std::vector<std::string> draftCalls() const
    {
        std::vector<std::string> calls;
        for (const auto &request : fake.requests())
            calls.push_back(request.method + " " + request.path);
        return calls;
    }

    nlohmann::json bodyOf(std::size_t index) const
    {
        return nlohmann::json::parse(fake.requests().at(index).body);
    }

    // The byline every save sends: the user of the account details.
    nlohmann::json byline() const
    {
        return nlohmann::json::array({PlumewayUser::fromJson(loginAccount.details["user"]).toJson()});
    }

    // The save body for `details` as the tests expect it, written out by hand:
    // the fresh byline, and every absent optional text as null.
    nlohmann::json saveBody(const PlumewayDraftDetails &details) const
    {
        auto orNull = [](const std::optional<std::string> &value) {
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        return {{"audience", details.audience},
                {"draft_bylines", byline()},
                {"cover_image", orNull(details.coverImage)},
                {"default_comment_sort", orNull(details.defaultCommentSort)},
                {"draft_title", details.draftTitle},
                {"draft_subtitle", details.draftSubtitle},
                {"draft_body", details.draftBody},
                {"write_comment_permissions", orNull(details.writeCommentPermissions)},
                {"description", orNull(details.welcomeDescription)},
                {"social_title", orNull(details.socialTitle)}};
    }

    // The sheet over `source` (the opening details, or an editor's store),
    // on the virtual main thread and with a lead-image cache of its own.
    template <class Source>
    std::unique_ptr<PublishSheet> openSheet(const Source &source)
    {
        EXPECT_TRUE(imageDir.isValid());
        PublishSheet::Options options;
        options.imageLoader = std::make_shared<RemoteImageLoader>(imageDir.path());
        options.mainScheduler = main;
        auto sheet = std::make_unique<PublishSheet>(shared(), source, nullptr, options);
        sheet->show();
        return sheet;
    }

    static PublishSettingsPageViewContent &form(PublishSheet &sheet) { return *sheet.page()->content(); }

    // Clicks publish and runs the virtual main thread until the sequence ended
    // (the busy state is over).
    bool publishAndWait(PublishSheet &sheet)
    {
        auto &content = form(sheet);
        content.publishButton()->click();
        EXPECT_TRUE(content.store()->publishingDraft());
        return pumpUntil([&] { return !content.store()->publishingDraft(); });
    }

    std::shared_ptr<rx::VirtualScheduler> main = std::make_shared<rx::VirtualScheduler>();
    QTemporaryDir imageDir;
};

} // namespace scrivo::test
