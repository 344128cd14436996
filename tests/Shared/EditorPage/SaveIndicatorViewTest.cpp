/*
 * Checks the save indicator widget. The static statusText turns the service's draft time into
 * label text for a given locale and zone. A shown view then switches between that text, a spinner
 * while saving, and status words with the reason in the tool tip. The view tests set the process
 * default locale to US English and restore it afterwards.
 */
#include "Shared/EditorPage/SaveIndicatorView.h"
#include "Shared/Views/BusyIndicator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

using namespace scrivo;

TEST(SaveIndicatorView, TextsForTheServicesTimes)
{
    // A fixed locale and a zone one hour east of UTC make the expected texts the same on any
    // machine.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone oneHourAhead(3600);
    struct Case {
        const char *updatedAt;
        const char *expected;
    };
    // Traced through the one-hour shift: 05:06 UTC reads 6:06 AM; 17:45 at +02:00 is 15:45 UTC, so
    // 4:45 PM; 23:30 UTC passes midnight to 12:30 AM; 11:05 UTC gives 12:05 PM.
    const Case cases[] = {
        {"", "Draft unsaved"},
        {"2024-04-02T05:06:07.123Z", "Saved at 6:06 AM"},
        {"2024-04-02T17:45:00.5+02:00", "Saved at 4:45 PM"},
        {"2024-04-02T23:30:00.000Z", "Saved at 12:30 AM"},
        {"2024-04-02T11:05:00.000Z", "Saved at 12:05 PM"},
        // Not the service's form: no fraction, no zone, no date at all.
        {"2024-04-02T05:06:07Z", "Saved at unknown time"},
        {"2024-04-02T05:06:07.123", "Saved at unknown time"},
        {"yesterday", "Saved at unknown time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.updatedAt);
        EXPECT_EQ(SaveIndicatorView::statusText(c.updatedAt, english, oneHourAhead).toStdString(), c.expected);
    }
}

TEST(SaveIndicatorView, ShowsTheTextWithItsToolTipOrOnlyTheSpinnerWhileSaving)
{
    // A default-built QLocale copies the current default, which is put back at the end so later
    // tests keep their locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SaveIndicatorView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_GE(view.width(), SaveIndicatorView::minimumWidth);
    EXPECT_EQ(view.statusLabel()->text(), "Draft unsaved");
    EXPECT_EQ(view.toolTip(), "Draft unsaved");
    // Plain text, so a time or a reason is never read as markup.
    EXPECT_EQ(view.statusLabel()->textFormat(), Qt::PlainText);

    view.setDraftUpdatedAt("2024-04-02T05:06:07.123Z");
    // Built with the default locale and the machine's own zone, as the view is expected to use, so
    // the comparison holds wherever the test runs.
    const QString saved = SaveIndicatorView::statusText("2024-04-02T05:06:07.123Z", QLocale(),
                                                        QTimeZone::systemTimeZone());
    // If both sides read unknown time they would match without proving the time was parsed.
    ASSERT_TRUE(saved.startsWith("Saved at ") && !saved.endsWith("unknown time"));
    EXPECT_EQ(view.statusLabel()->text(), saved);
    EXPECT_EQ(view.toolTip(), saved);

    view.setSaveStatus({SaveStatus::State::saving, {}, {}, {}, {}, {}});
    EXPECT_TRUE(view.spinner()->isVisible());
    EXPECT_FALSE(view.statusLabel()->isVisible());
    EXPECT_TRUE(view.toolTip().isEmpty());
    const BusyIndicator usual(QStringLiteral("probe"));
    // While saving, the spinner is half the usual BusyIndicator height.
    EXPECT_EQ(view.spinner()->height(), usual.sizeHint().height() / 2);
    EXPECT_GE(view.width(), SaveIndicatorView::minimumWidth);

    // Once the save has ended, the time of the last save shows again.
    view.setSaveStatus({});
    EXPECT_FALSE(view.spinner()->isVisible());
    EXPECT_EQ(view.statusLabel()->text(), saved);
    QLocale::setDefault(before);
}

TEST(SaveIndicatorView, SaysSavedOnlyWhileWhatIsOnScreenIsOnTheService)
{
    using State = SaveStatus::State;
    struct Case {
        State state;
        const char *updatedAt;
        const char *text;
        const char *toolTip;
    };
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Case cases[] = {
        {State::saved, "", "Draft unsaved", "Draft unsaved"},
        {State::waiting, "", "Draft unsaved", "Draft unsaved"},
        {State::waiting, "2024-04-02T05:06:07.123Z", "Unsaved changes", "Unsaved changes"},
        {State::notSaved, "2024-04-02T05:06:07.123Z", "Not saved", "Not saved: Why"},
        {State::refused, "2024-04-02T05:06:07.123Z", "Not saved", "Not saved: Why"},
        {State::conflict, "", "Not saved", "Not saved: Why"},
        {State::openFailed, "", "Not opened", "Not opened: Why"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SaveIndicatorView view;
        view.setDraftUpdatedAt(c.updatedAt);
        // Only states that stop saving carry a reason, and the tool tip then adds it after a
        // colon. Without a known save time, saved and waiting both still read Draft unsaved.
        const bool explained = c.state != State::saved && c.state != State::waiting;
        view.setSaveStatus({c.state, explained ? QStringLiteral("Why") : QString(), {}, {}, {}, {}});
        EXPECT_EQ(view.statusLabel()->text().toStdString(), c.text);
        EXPECT_EQ(view.toolTip().toStdString(), c.toolTip);
    }
    SaveIndicatorView saved;
    saved.setDraftUpdatedAt("2024-04-02T05:06:07.123Z");
    EXPECT_TRUE(saved.statusLabel()->text().startsWith("Saved at "));
    QLocale::setDefault(before);
}
