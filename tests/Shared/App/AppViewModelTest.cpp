/*
 * Tests AppViewModel over the fixture's managed object context, with a virtual main scheduler
 * whose queued work runs only when runDue is called. Errors and alerts reported from any thread
 * are queued on that scheduler, so a test can look at the model before and after runDue. The model
 * makes sure at least one AppConfig exists and is saved. It passes read and save failures to a
 * fatal callback, and it reads the walkthrough flag from the first stored config. Reopening the
 * store through the fixture shows what actually reached the file.
 */
#include "support/StoreAndServiceFixture.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/App/AppViewModel.h"

#include <thread>

using namespace scrivo;
using namespace scrivo::test;

namespace {

class AppViewModelTest : public StoreAndServiceTest {
protected:
    std::shared_ptr<AppViewModel> make()
    {
        // The fatal callback collects reasons instead of ending the program, so tests can count
        // and inspect them.
        return AppViewModel::create(context(), main, [this](const std::string &reason) { fatal.push_back(reason); });
    }

    std::shared_ptr<rx::VirtualScheduler> main = std::make_shared<rx::VirtualScheduler>();
    std::vector<std::string> fatal;
};

} // namespace

TEST_F(AppViewModelTest, MakesSureOneSettingsObjectExists)
{
    struct Case {
        const char *name;
        // One AppConfig is inserted per entry, with that startupWalkthroughDone value.
        std::vector<bool> stored; // startupWalkthroughDone of each stored AppConfig
        std::size_t countAfter;
        bool walkthrough;
    };
    const Case cases[] = {
        {"first start", {}, 1, true},
        {"walkthrough done", {true}, 1, false},
        {"walkthrough not done", {false}, 1, true},
        {"two stored: the first counts", {true, false}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Deletes any configs left by the previous case, so each case starts from exactly its own
        // stored list.
        for (const auto &config : context().fetchAppConfigs().objects)
            context().deleteObject(config);
        for (bool done : c.stored)
            context().insertAppConfig()->setStartupWalkthroughDone(done);
        // save returns an error only on failure; no value means the save went through.
        ASSERT_FALSE(context().save().has_value());

        auto model = make();
        EXPECT_EQ(model->showStartupWalkthrough(), c.walkthrough);
        EXPECT_FALSE(model->hasError());
        EXPECT_FALSE(model->hasAlert());
        EXPECT_FALSE(model->scrivoError().has_value());
        EXPECT_FALSE(context().hasChanges()); // saved
        EXPECT_TRUE(fatal.empty());

        // What a new start would find in the file.
        container.reset();
        // Reopening reads from the file, so a config inserted but never saved would not be
        // counted.
        container = openStore();
        const auto configs = context().fetchAppConfigs().objects;
        // Existing configs are neither added to nor merged: with two stored, two remain, and the
        // first one's true flag hides the walkthrough.
        ASSERT_EQ(configs.size(), c.countAfter);
        if (c.stored.empty()) {
            // Defaults of a config the model created itself on first start.
            EXPECT_EQ(configs[0]->strong_(), "**");
            EXPECT_EQ(configs[0]->emphasis_(), "*");
            EXPECT_EQ(configs[0]->listItem_(), "-");
            EXPECT_EQ(configs[0]->hr_(), "---");
            EXPECT_EQ(configs[0]->editorFont_(), "Spectral-Regular");
            EXPECT_FALSE(configs[0]->highlightColor_().has_value());
            EXPECT_FALSE(configs[0]->startupWalkthroughDone());
        }
    }
}

TEST_F(AppViewModelTest, SettingsThatCannotBeReadOrStoredStopTheProgramWithAWord)
{
    context().failNextFetch();
    make();
    ASSERT_EQ(fatal.size(), 1u);
    // The reason names the model, so a failed read can be traced to where it happened.
    EXPECT_NE(fatal[0].find("Shared/AppViewModel"), std::string::npos) << fatal[0];

    fatal.clear();
    context().failNextSave();
    auto model = make();
    ASSERT_EQ(fatal.size(), 1u);
    // Even when saving the new config fails, the model reports once and does not show the
    // walkthrough.
    EXPECT_FALSE(model->showStartupWalkthrough());
}

TEST_F(AppViewModelTest, ErrorsFromOtherThreadsAreAppliedOnTheMainSchedulerInOrder)
{
    auto model = make();
    std::vector<bool> flagWhenErrorSet;
    QObject::connect(model.get(), &AppViewModel::scrivoErrorChanged,
                     [&] { flagWhenErrorSet.push_back(model->hasError()); });
    auto report = model->errorHandler();
    // Both calls are made off the main thread; neither may change the model until the main
    // scheduler runs.
    std::thread([&] {
        model->showError(ScrivoError{"first"});
        report(ScrivoError{"second"});
    }).join();
    EXPECT_FALSE(model->hasError());
    EXPECT_FALSE(model->scrivoError().has_value());

    // Runs both queued updates in the order they came, so the later "second" is the one kept.
    main->runDue();
    ASSERT_TRUE(model->scrivoError().has_value());
    EXPECT_EQ(model->scrivoError()->msg, "second");
    EXPECT_TRUE(model->hasError());
    EXPECT_EQ(model->errorTitle(), "Error: second");
    // The error is in place before the flag goes up.
    EXPECT_EQ(flagWhenErrorSet, (std::vector<bool>{false, true}));

    // Dismissing lowers the flag and keeps the error.
    model->setHasError(false);
    // Lowering the flag only dismisses the error; the message itself is kept.
    EXPECT_EQ(model->scrivoError()->msg, "second");

    model->showAlert(QStringLiteral("Plain message"));
    main->runDue();
    EXPECT_TRUE(model->hasAlert());
    EXPECT_EQ(model->alertContent(), "Plain message");
}

TEST_F(AppViewModelTest, ReportedAndShownErrorsAreAppliedInTheOrderTheyCame)
{
    auto model = make();
    auto report = model->errorHandler();
    // A reported error and a shown one share one queue, so the one made later wins.
    report(ScrivoError{"first"});
    model->showError(ScrivoError{"second"});
    main->runDue();
    ASSERT_TRUE(model->scrivoError().has_value());
    EXPECT_EQ(model->scrivoError()->msg, "second");
}

TEST_F(AppViewModelTest, ReportsAfterTheWindowClosedGoNowhere)
{
    auto model = make();
    // The handler outlives the model it came from.
    auto report = model->errorHandler();
    std::weak_ptr<AppViewModel> weak = model;
    report(ScrivoError{"early"});
    model.reset();
    EXPECT_TRUE(weak.expired());
    // Reported after the model is gone; the queued work must find no model and do nothing.
    report(ScrivoError{"late"});
    main->runDue(); // must not touch the freed view model
    // After runDue nothing is left queued: both the early and the late report ran without a live
    // model.
    EXPECT_EQ(main->pendingCount(), 0u);
}

TEST_F(AppViewModelTest, UnknownErrorWhenNoneWasReported)
{
    auto model = make();
    EXPECT_EQ(model->errorTitle(), "Error: Unknown error");
}

TEST_F(AppViewModelTest, FinishingTheWalkthroughIsKeptOnlyOnceSaved)
{
    auto model = make();
    ASSERT_TRUE(model->showStartupWalkthrough());
    // The save fails, yet the model hides the walkthrough in memory and does not call the fatal
    // callback.
    context().failNextSave();
    model->finishStartupWalkthrough();
    EXPECT_FALSE(model->showStartupWalkthrough());
    EXPECT_TRUE(fatal.empty());
    {
        // A second store on the same file shows the failed save left the stored flag unchanged.
        auto other = openStore(); // what the file holds now
        EXPECT_FALSE(other->viewContext().fetchAppConfigs().objects.at(0)->startupWalkthroughDone());
    }
    // A later successful save writes the finished walkthrough, and a new model then reads it from
    // the file.
    ASSERT_FALSE(context().save().has_value());
    container.reset();
    container = openStore();
    EXPECT_TRUE(context().fetchAppConfigs().objects.at(0)->startupWalkthroughDone());
    EXPECT_FALSE(make()->showStartupWalkthrough());
}
