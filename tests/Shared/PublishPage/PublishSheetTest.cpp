/*
 * Tests the publish sheet's widgets over a store built from given draft details, along with the
 * label maker for its main button. Clicking publish runs the store's chain (account read, save,
 * then publish or schedule) while the button shows busy. On success an overlay appears and the
 * sheet closes two seconds later as accepted; on failure the busy state clears and the failure
 * label shows the message. Other tests cover the opening state from the scheduled time,
 * unscheduling without a save, Done dropping edits, the lead image's upload, removal and disk
 * cache, and how the sheet sizes and scrolls on screens of different heights.
 */
#include "support/PublishFixture.h"

#include "Platform/FileChooser.h"
#include "Uplinks/Transport/ServiceHost.h"
#include "support/ImageRoutes.h"

#include "Shared/PublishPage/PublishButtonLabel.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/PublishPage/RemoteImageView.h"
#include "Shared/Views/BigAlertOverlay.h"
#include "Shared/Views/BusyButton.h"
#include "Uplinks/RemoteImageLoader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace scrivo;
using namespace scrivo::test;
using namespace std::chrono_literals;
using scrivo::testing::Reply;

namespace {

class PublishSheetTest : public PublishTest {
protected:
    // Opens a sheet over details alone, with no editor behind it.
    std::unique_ptr<PublishSheet> open(const PlumewayDraftDetails &details) { return openSheet(details); }
};

} // namespace

TEST(PublishButtonLabel, TextAndSymbolFollowTheEmailFlagAndTheSchedule)
{
    // A fixed US English locale keeps the expected strings independent of the machine, for example
    // 12-hour time written as 2:07 PM.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime afternoon(QDate(2031, 3, 5), QTime(14, 7));
    const QDateTime morning(QDate(2031, 11, 23), QTime(9, 5));
    struct Case {
        bool email;
        bool scheduled;
        QDateTime time;
        const char *text;
        const char *symbol;
    };
    // Email gives the envelope and "Send to everyone", while no email gives the globe and "Publish
    // on website". Any scheduled case uses the stopwatch and "on" with the short date and time.
    const Case cases[] = {
        {true, false, afternoon, "Send to everyone now", "envelope"},
        {false, false, afternoon, "Publish on website now", "globe"},
        {true, true, afternoon, "Send to everyone on Mar 5, 2:07 PM", "stopwatch"},
        {false, true, morning, "Publish on website on Nov 23, 9:05 AM", "stopwatch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto label = PublishButtonLabel::make(c.email, c.scheduled, c.time, english);
        EXPECT_EQ(label.text.toStdString(), c.text);
        EXPECT_STREQ(label.symbol, c.symbol);
    }
}

TEST_F(PublishSheetTest, PublishingNowSavesThenPublishesShowsTheOverlayAndClosesTwoSecondsLater)
{
    storeAccount(loginAccount.sid);
    // One pass with email on, as the sheet opens, and one after turning it off.
    for (bool email : {true, false}) {
        SCOPED_TRACE(email);
        const std::size_t before = fake.requestCount();
        const auto details = draft(12);
        auto sheet = open(details);
        auto &content = form(*sheet);
        if (!email)
            content.sendEmailToggle()->click();
        EXPECT_EQ(content.publishButton()->text(), email ? "Send to everyone now" : "Publish on website now");
        EXPECT_EQ(content.publishButton()->toolTip(), "Publish post");
        QSignalSpy changed(sheet.get(), &PublishSheet::postChanged);

        content.publishButton()->click();
        // From the click on, the button is busy and disabled with the publishing tooltip, before
        // any request returns.
        EXPECT_TRUE(content.publishButton()->isBusy());
        EXPECT_FALSE(content.publishButton()->isEnabled());
        EXPECT_EQ(content.publishButton()->toolTip(), "Publishing post...");
        ASSERT_TRUE(pumpUntil([&] { return !content.store()->publishingDraft(); }));

        const auto calls = draftCalls();
        // Three new requests: account read, save, publish.
        ASSERT_EQ(calls.size(), before + 3);
        EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()),
                  (std::vector<std::string>{"GET /publish", "PUT /api/v1/drafts/12", "POST /api/v1/drafts/12/publish"}));
        auto sent = details;
        sent.socialTitle = sent.welcomeDescription = std::string(); // the sheet's empty fields
        const nlohmann::json save = saveBody(sent);
        EXPECT_EQ(bodyOf(before + 1), save);
        // The publish body carries the email flag and a null for theBrowserLinks.
        EXPECT_EQ(bodyOf(before + 2), (nlohmann::json{{"send", email}, {"theBrowserLinks", nullptr}}));

        ASSERT_TRUE(sheet->page()->publishOverlayVisible());
        EXPECT_EQ(sheet->page()->overlay()->findChildren<QLabel *>().last()->text(), "Published");
        EXPECT_FALSE(content.publishButton()->isBusy());
        ASSERT_EQ(changed.count(), 1);
        // The signal's single argument is the updated details, already marked published.
        EXPECT_TRUE(changed.at(0).at(0).value<PlumewayDraftDetails>().isPublished);

        // The close fires exactly at 2000 ms: the sheet is still visible at 1999 ms and hidden one
        // millisecond later.
        main->advanceBy(1999ms);
        EXPECT_TRUE(sheet->isVisible());
        main->advanceBy(1ms);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        EXPECT_FALSE(sheet->page()->publishOverlayVisible());
    }
}

TEST_F(PublishSheetTest, SchedulingSavesThenSchedulesForTheChosenTime)
{
    storeAccount(loginAccount.sid);
    auto sheet = open(draft(12));
    auto &content = form(*sheet);
    EXPECT_FALSE(content.scheduleToggle()->isChecked());
    EXPECT_TRUE(content.datePicker()->isHidden());

    content.scheduleToggle()->click();
    EXPECT_FALSE(content.datePicker()->isHidden());
    // Three days ahead stays above the picker's minimum of now.
    const QDateTime chosen = QDateTime::currentDateTime().addDays(3);
    content.datePicker()->setDateTime(chosen);
    EXPECT_TRUE(content.publishButton()->text().startsWith("Send to everyone on "));

    ASSERT_TRUE(publishAndWait(*sheet));
    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"GET /publish", "PUT /api/v1/drafts/12",
                                                      "POST /api/v1/drafts/12/schedule"}));
    // The picker's value is what goes out; it may differ from `chosen` only within the same
    // minute.
    QDateTime sent = content.datePicker()->dateTime();
    EXPECT_EQ(bodyOf(2), (nlohmann::json{{"should_send_email", true},
                                         {"post_date", sent.toUTC().toString(Qt::ISODate).toStdString()}}));
    EXPECT_EQ(sent.secsTo(chosen) / 60, 0);
    ASSERT_TRUE(sheet->page()->publishOverlayVisible());
    EXPECT_EQ(sheet->page()->overlay()->toolTip().contains("Scheduled"), true);
    main->advanceBy(2s);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(PublishSheetTest, UnschedulingSendsANullDateWithoutASaveAndShowsTheServicesRecord)
{
    storeAccount(loginAccount.sid);
    auto sheet = open(draft(12, [](nlohmann::json &d) {
        d["scheduled_at"] = "2031-03-05T19:07:00.000Z";
        // An unsaved social title, which the unschedule must not send and must then replace with
        // the service's value.
        d["social_title"] = "Edited but never saved";
    }));
    auto &content = form(*sheet);
    EXPECT_TRUE(content.scheduleToggle()->isChecked());
    EXPECT_EQ(content.datePicker()->dateTime().toUTC(), QDateTime(QDate(2031, 3, 5), QTime(19, 7), Qt::UTC));
    ASSERT_FALSE(content.unscheduleButton()->isHidden());
    EXPECT_EQ(content.unscheduleButton()->text(), "Un-schedule post");
    EXPECT_EQ(content.unscheduleButton()->toolTip(), "Unschedule post");

    content.unscheduleButton()->click();
    EXPECT_TRUE(content.unscheduleButton()->isBusy());
    EXPECT_TRUE(content.publishButton()->isEnabled()); // the actions are independent
    ASSERT_TRUE(pumpUntil([&] { return !content.store()->unscheduling(); }));

    // Only the schedule POST is sent: no account read and no PUT come before an unschedule.
    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"POST /api/v1/drafts/12/schedule"}));
    EXPECT_EQ(bodyOf(0), (nlohmann::json{{"should_send_email", true}, {"post_date", nullptr}}));
    EXPECT_FALSE(content.scheduleToggle()->isChecked());
    EXPECT_TRUE(content.datePicker()->isHidden());
    EXPECT_TRUE(content.unscheduleButton()->isHidden());
    EXPECT_EQ(content.socialTitleField()->text(), ""); // the service's record: none
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(PublishSheetTest, TheOpeningStateFollowsTheDetails)
{
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    struct Case {
        const char *scheduledAt; // nullptr for none
        bool toggleOn;
        bool unscheduleShown;
        bool startsTomorrow;
    };
    // The toggle and the unschedule button follow whether scheduled_at is present, while the start
    // time follows whether it parsed. Only the form with milliseconds parses, so the third case is
    // on and scheduled yet starts tomorrow.
    const Case cases[] = {
        {nullptr, false, false, true},
        {"2031-03-05T19:07:00.000Z", true, true, false},
        {"2031-03-05T19:07:00Z", true, true, true}, // not the service's form: tomorrow
    };
    // A locale whose short date format writes the year in two digits.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale is restored when the test leaves, however it leaves.
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scheduledAt ? c.scheduledAt : "none");
        auto sheet = open(draft(12, [&c](nlohmann::json &d) {
            d["scheduled_at"] = c.scheduledAt ? nlohmann::json(c.scheduledAt) : nlohmann::json(nullptr);
        }));
        auto &content = form(*sheet);
        EXPECT_EQ(content.scheduleToggle()->isChecked(), c.toggleOn);
        EXPECT_EQ(content.datePicker()->isHidden(), !c.toggleOn);
        EXPECT_EQ(content.unscheduleButton()->isHidden(), !c.unscheduleShown);
        if (c.startsTomorrow) {
            // Within a minute of the same time tomorrow.
            EXPECT_LE(std::abs(content.scheduleTime().secsTo(tomorrow)), 60);
        } else {
            EXPECT_EQ(content.scheduleTime().toUTC(), QDateTime(QDate(2031, 3, 5), QTime(19, 7), Qt::UTC));
            // A date years ahead shows its whole year, not "31".
            EXPECT_TRUE(content.datePicker()->text().contains(QStringLiteral("2031"))) << content.datePicker()->text().toStdString();
        }
        // The picker's minimum is now, to within a minute: it lies 0 to 60 seconds in the past.
        EXPECT_GE(content.datePicker()->minimumDateTime().secsTo(QDateTime::currentDateTime()), 0);
        EXPECT_LE(content.datePicker()->minimumDateTime().secsTo(QDateTime::currentDateTime()), 60);
    }
}

TEST_F(PublishSheetTest, TogglesChangeTheLabelsAtOnceAndTurningTheScheduleOffKeepsTheUnscheduleButton)
{
    auto sheet = open(draft(12, [](nlohmann::json &d) { d["scheduled_at"] = "2031-03-05T19:07:00.000Z"; }));
    auto &content = form(*sheet);
    EXPECT_EQ(content.scheduleToggle()->text(), "Schedule time to email");
    // Turning email off changes the store's details and relabels both the toggle and the button at
    // once, with nothing sent.
    content.sendEmailToggle()->click();
    EXPECT_FALSE(content.store()->draftDetails().shouldSendEmail);
    EXPECT_EQ(content.scheduleToggle()->text(), "Schedule time to publish");
    EXPECT_TRUE(content.publishButton()->text().startsWith("Publish on website on "));

    // Turning the schedule off hides the picker but keeps the unschedule button, and the button's
    // text returns to its send-now form.
    content.scheduleToggle()->click();
    EXPECT_TRUE(content.datePicker()->isHidden());
    EXPECT_FALSE(content.unscheduleButton()->isHidden());
    EXPECT_EQ(content.publishButton()->text(), "Publish on website now");
}

TEST_F(PublishSheetTest, AFailureClearsTheBusyStateKeepsTheSheetOpenAndShowsTheMessage)
{
    storeAccount(loginAccount.sid);
    struct Case {
        const char *method;
        const char *path;
        bool prefix;
        std::vector<std::string> calls;
        const char *message;
    };
    // One case per step of the chain. Each answers 503, the calls stop at the failing step, and
    // the message is the status followed by that step's text.
    const Case cases[] = {
        {"GET", "/publish", false, {"GET /publish"}, "503 Could not get account details"},
        {"PUT", "/api/v1/drafts/", true, {"GET /publish", "PUT /api/v1/drafts/12"}, "503 Could not save draft"},
        {"POST", "/api/v1/drafts/", true, {"GET /publish", "PUT /api/v1/drafts/12", "POST /api/v1/drafts/12/publish"},
         "503 Could not publish post"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Fresh routes, then the failing one over them (the last added wins).
        scrivo::testing::addLoginRoutes(fake, loginAccount);
        scrivo::testing::addDraftRoutes(fake);
        // Prefix routes catch the path for any draft id.
        if (c.prefix)
            fake.onPrefix(c.method, c.path, Reply::json(503, "{}"));
        else
            fake.on(c.method, c.path, Reply::text(503, "busy"));
        const std::size_t before = fake.requestCount();
        auto sheet = open(draft(12));
        auto &content = form(*sheet);
        // Typed text must survive the failure in its field.
        QTest::keyClicks(content.socialTitleField(), "Kept");

        ASSERT_TRUE(publishAndWait(*sheet));
        const auto calls = draftCalls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), c.calls);
        EXPECT_FALSE(content.publishButton()->isBusy());
        EXPECT_TRUE(content.publishButton()->isEnabled());
        EXPECT_FALSE(content.failureLabel()->isHidden());
        EXPECT_EQ(content.failureLabel()->text().toStdString(), c.message);
        EXPECT_FALSE(sheet->page()->publishOverlayVisible());
        // Five seconds later, well past the success close delay, the sheet is still open.
        main->advanceBy(5s);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(content.socialTitleField()->text(), "Kept");
    }
}

TEST_F(PublishSheetTest, AFailedUnscheduleChangesNothingButShowsTheMessage)
{
    storeAccount(loginAccount.sid);
    // Every POST under the drafts prefix fails, so the unschedule's schedule POST answers 500.
    fake.onPrefix("POST", "/api/v1/drafts/", Reply::json(500, "{}"));
    const auto details = draft(12, [](nlohmann::json &d) { d["scheduled_at"] = "2031-03-05T19:07:00.000Z"; });
    auto sheet = open(details);
    auto &content = form(*sheet);
    content.unscheduleButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !content.store()->unscheduling(); }));
    EXPECT_EQ(content.failureLabel()->text(), "500 Could not un-schedule post");
    EXPECT_TRUE(content.scheduleToggle()->isChecked());
    EXPECT_FALSE(content.unscheduleButton()->isHidden());
    // The store still holds the original scheduled time.
    EXPECT_EQ(content.store()->draftDetails().scheduledAt, details.scheduledAt);
}

TEST_F(PublishSheetTest, WithoutAnAccountPublishingFailsWithAMessageInsteadOfSpinning)
{
    auto sheet = open(draft(12));
    auto &content = form(*sheet);
    ASSERT_TRUE(publishAndWait(*sheet));
    EXPECT_EQ(content.failureLabel()->text(), PublishSettingsPageStore::noAccountMessage);
    EXPECT_TRUE(content.publishButton()->isEnabled());
    // Without an account the failure is reported without a single request.
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(PublishSheetTest, DoneDropsTheEditsAndSendsNothing)
{
    storeAccount(loginAccount.sid);
    const auto details = draft(12);
    auto sheet = open(details);
    auto &content = form(*sheet);
    QTest::keyClicks(content.socialTitleField(), "Never sent");
    content.sendEmailToggle()->click();
    content.scheduleToggle()->click();
    EXPECT_EQ(content.store()->draftDetails().socialTitle, "Never sent");

    // Done closes the sheet as rejected, and no request is sent.
    sheet->doneButton()->click();
    main->advanceBy(5s);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_EQ(fake.requestCount(), 0u);

    // The next opening starts again from the editor's details.
    auto again = open(details);
    EXPECT_EQ(form(*again).socialTitleField()->text(), "");
    EXPECT_TRUE(form(*again).sendEmailToggle()->isChecked());
}

TEST_F(PublishSheetTest, RemovingTheLeadImageSendsNullAndEmptySocialTextsGoOutAsEmptyStrings)
{
    storeAccount(loginAccount.sid);
    // Having a cover image URL is enough to show the remove button and hide the picker.
    auto sheet = open(draft(12, [](nlohmann::json &d) { d["cover_image"] = "https://cdn.plumeway.test/missing.png"; }));
    auto &content = form(*sheet);
    EXPECT_TRUE(content.leadImagePickerButton()->isHidden());
    ASSERT_FALSE(content.removeLeadImageButton()->isHidden());
    EXPECT_EQ(content.removeLeadImageButton()->text(), "Remove Lead Image");

    content.removeLeadImageButton()->click();
    EXPECT_FALSE(content.leadImagePickerButton()->isHidden());
    EXPECT_EQ(content.leadImagePickerButton()->text(), "Lead Image");

    ASSERT_TRUE(publishAndWait(*sheet));
    // Finds the PUT by scanning instead of by index, and fails if none was sent.
    std::size_t put = 0;
    const auto calls = draftCalls();
    while (put < calls.size() && calls[put] != "PUT /api/v1/drafts/12")
        ++put;
    ASSERT_LT(put, calls.size());
    const auto body = bodyOf(put);
    EXPECT_TRUE(body["cover_image"].is_null());
    // The empty social texts go out as empty strings, not as nulls like the removed cover image.
    EXPECT_EQ(body["social_title"], "");
    EXPECT_EQ(body["description"], "");
}

TEST_F(PublishSheetTest, TheLeadImageIsShownFromTheDiskCacheOnTheSecondOpeningWithoutARequest)
{
    // Encodes a 300 by 150 PNG in memory as the image route's body.
    QImage picture(QSize(300, 150), QImage::Format_ARGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    fake.on("GET", "/image/lead.png", Reply::text(200, bytes.toStdString(), "image/png"));
    const auto details = draft(12, [](nlohmann::json &d) { d["cover_image"] = "https://cdn.plumeway.test/image/lead.png"; });

    // Two openings: the first fetches the image, and the second must find it in the disk cache, so
    // the log still holds one GET.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        auto sheet = open(details);
        auto *view = form(*sheet).leadImageView();
        ASSERT_TRUE(pumpUntil([&] { return !view->image().isNull(); }));
        // Shown at 100 by 50 device-independent pixels: the 300 by 150 image carries a device
        // pixel ratio of 3.
        EXPECT_EQ(view->image().deviceIndependentSize().toSize(), QSize(100, 50));
        EXPECT_EQ(view->image().pixelColor(10, 10), QColor(Qt::darkMagenta));
        EXPECT_EQ(draftCalls(), (std::vector<std::string>{"GET /image/lead.png"}));
    }
}

TEST_F(PublishSheetTest, OnALaptopScreenTheWholeFormShowsWithoutScrollingOrEmptyRoom)
{
    auto sheet = open(draft(12));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    auto *scroll = sheet->page()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // qWait(0) lets queued layout events run before the scroll bars are read.
    QTest::qWait(0);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // No more room than the rows take, with the schedule's row on or off.
    auto &content = form(*sheet);
    // The viewport is no taller than the form's size hint, plus one pixel for rounding.
    EXPECT_LE(scroll->viewport()->height(), content.sizeHint().height() + 1);
    // With the schedule's rows shown, the form still fits without a vertical bar.
    content.scheduleToggle()->click();
    QTest::qWait(0);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

// The lead image arrives after the sheet is shown, and the schedule's rows
// come and go: the sheet follows the form, so that nothing is cut off, the
// form never scrolls sideways and no field runs under a scroll bar.
TEST_F(PublishSheetTest, WhenTheFormGrowsTheSheetFollowsWithoutScrollingSidewaysOrHidingAField)
{
    QImage picture(QSize(300, 300), QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto gate = std::make_shared<scrivo::testing::Gate>();
    // The image reply is held until the sheet is shown, so the image arrives after the first
    // layout.
    fake.on("GET", "/image/lead.png", Reply::text(200, bytes.toStdString(), "image/png").heldBy(gate));
    auto sheet = open(draft(12, [](nlohmann::json &d) {
        d["cover_image"] = "https://cdn.plumeway.test/image/lead.png";
        d["scheduled_at"] = "2031-03-05T19:07:00.000Z";
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    auto &content = form(*sheet);
    auto *scroll = sheet->page()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    gate->open();
    ASSERT_TRUE(pumpUntil([&] { return !content.leadImageView()->image().isNull(); }));
    QTest::qWait(0);
    // A field is in view if its right edge, mapped into the viewport, lies left of the viewport's
    // width, so it runs neither under the vertical bar nor past the edge.
    const auto fieldsInView = [&] {
        for (QWidget *field : std::initializer_list<QWidget *>{content.socialTitleField(), content.publishButton()}) {
            const QPoint right = field->mapTo(scroll->viewport(), QPoint(field->width() - 1, 0));
            if (right.x() >= scroll->viewport()->width())
                return false;
        }
        return true;
    };
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(fieldsInView());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the sheet grew with the form";
    // Once the image and the schedule rows are in, the viewport reaches the form's full height
    // hint.
    EXPECT_GE(scroll->viewport()->height(), content.sizeHint().height());
}

TEST_F(PublishSheetTest, OnAScreenTooShortForTheWholeFormItScrollsOnlyUpAndDown)
{
    // The test platform's second screen is a short one.
    ASSERT_GE(QGuiApplication::screens().size(), 2);
    QScreen *shortScreen = QGuiApplication::screens().at(1);
    auto sheet = open(draft(12));
    // The sheet is hidden, moved to the short screen and shown again, so it is laid out against
    // that screen's geometry.
    sheet->hide();
    sheet->setScreen(shortScreen);
    sheet->move(shortScreen->geometry().topLeft());
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    const QRect available = sheet->screen()->availableGeometry();
    ASSERT_LT(available.height(), sheet->sizeHint().height()) << "the test needs a screen shorter than the form";
    auto *scroll = sheet->page()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QTest::qWait(0);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The viewport stays at least the content's minimum width, so only vertical scrolling is
    // needed.
    EXPECT_GE(scroll->viewport()->width(), PublishSettingsPageView::minimumContentWidth);
}

TEST_F(PublishSheetTest, APickedLeadImageIsUploadedShownWithItsRemoveButtonAndSavedWithThePost)
{
    storeAccount(loginAccount.sid);
    scrivo::testing::addImageRoutes(fake);
    QImage picture(QSize(8, 4), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = imageDir.filePath("lead.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    // The file chooser hook answers at once with the saved PNG, so clicking the picker opens no
    // dialog; the hook is cleared again after the upload.
    platform::setPngFileChooserForTesting([&path](QWidget *, platform::FileChosen chosen) { chosen(path); });

    auto sheet = open(draft(12));
    auto &content = form(*sheet);
    ASSERT_FALSE(content.leadImagePickerButton()->isHidden());
    EXPECT_EQ(content.leadImagePickerButton()->text(), "Lead Image");
    content.leadImagePickerButton()->click();
    // Waits until the uploaded image's URL lands in the store's details.
    ASSERT_TRUE(pumpUntil([&] { return content.store()->draftDetails().coverImage.has_value(); }));
    platform::setPngFileChooserForTesting(nullptr);

    const std::string url = *content.store()->draftDetails().coverImage;
    // The URL lies on the service host's cdn subdomain, as returned by the image routes.
    EXPECT_EQ(url, "https://cdn." + serviceHost() + "/image/upload/1.png");
    EXPECT_TRUE(content.leadImagePickerButton()->isHidden());
    EXPECT_FALSE(content.removeLeadImageButton()->isHidden());
    EXPECT_EQ(content.leadImageView()->url().toStdString(), url);

    const std::size_t before = fake.requestCount();
    ASSERT_TRUE(publishAndWait(*sheet));
    // Scans from `before` for the first PUT, whose body must carry the uploaded URL.
    std::size_t put = before;
    while (put < fake.requestCount() && fake.requests()[put].method != "PUT")
        ++put;
    ASSERT_LT(put, fake.requestCount());
    EXPECT_EQ(bodyOf(put)["cover_image"], url);
}
