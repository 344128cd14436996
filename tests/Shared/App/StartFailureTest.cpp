/*
 * Checks that reportStartFailure always writes the reason to standard error. When asked to show a
 * window, it must also show the reason in a critical, plain-text message box. The box is modal, so
 * a zero-delay timer queued before the call finds it from inside its event loop, records it and
 * clicks OK. The test also checks that windowsReachTheUser is false under the offscreen platform
 * that tests run on.
 */
#include "Shared/App/StartFailure.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

using namespace scrivo;

namespace {

// What the timer records of each visible box before closing it.
struct SeenBox {
    QString text;
    Qt::TextFormat format;
    QMessageBox::Icon icon;
};

} // namespace

TEST(StartFailure, TheReasonGoesToStandardErrorAndOnScreenToAMessageBox)
{
    // The markup and the ampersand check that the reason is shown verbatim, not rendered as bold.
    const QString reason = QStringLiteral("Unresolved error <b>disk</b> & full");
    for (bool showWindow : {true, false}) {
        SCOPED_TRACE(showWindow);
        std::vector<SeenBox> seen;
        // Runs inside the box's own event loop, or after the call when there is none.
        QTimer::singleShot(0, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    seen.push_back({box->text(), box->textFormat(), box->icon()});
                    // Clicking OK ends the box's modal loop, so reportStartFailure can return.
                    box->button(QMessageBox::Ok)->click();
                }
        });
        ::testing::internal::CaptureStderr();
        reportStartFailure(reason, showWindow);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // When no box ran an event loop, this fires the queued timer, which then finds nothing and
        // leaves seen empty.
        QCoreApplication::processEvents();

        EXPECT_NE(errors.find(reason.toStdString()), std::string::npos) << errors;
        // There is exactly one box when showWindow is set, and none otherwise.
        ASSERT_EQ(seen.size(), showWindow ? 1u : 0u);
        if (showWindow) {
            EXPECT_EQ(seen[0].text, reason);
            EXPECT_EQ(seen[0].format, Qt::PlainText);
            EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
        }
    }
    // Tests and scripts run offscreen, where no one would close a box.
    EXPECT_FALSE(windowsReachTheUser());
}
