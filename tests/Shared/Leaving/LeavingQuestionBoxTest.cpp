/*
 * Checks LeavingQuestionBox, which asks over the top-level window whether to leave with unsaved
 * text and reports the choice once through a callback. Each case builds its own window, asks, then
 * answers by a button or by closing. It also checks that the box is gone afterwards.
 */
#include "Shared/Leaving/LeavingQuestionBox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace scrivo;

namespace {

// Finds a box's button by its label; null when no button has that text.
QAbstractButton *buttonOf(QMessageBox &box, const QString &text)
{
    for (auto *button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The box says the way out's words as they stand, warns of a failed save and
// tells of a slow one, and stays unless the author chooses to leave.
TEST(LeavingQuestionBoxTest, AsksOverTheWindowAndSaysWhatWasChosen)
{
    struct Case {
        std::optional<bool> leave; // the answer, if one comes
        QString click;             // none: closed unanswered
        bool slow;
        const char *name;
    };
    const std::vector<Case> cases{
        {false, "Stay", false, "failed, stay"},
        {true, "Leave Anyway", false, "failed, leave"},
        {false, "Wait", true, "slow, wait"},
        {std::nullopt, QString(), false, "closed unanswered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // The question is asked from a child widget, yet the box must sit over its top-level
        // window.
        auto *inner = new QWidget(&window);
        window.show();
        LeavingQuestionBox question(inner);
        std::optional<bool> answer;
        int answers = 0;
        question.ask({"Not saved.", "<b>kept</b> here", "Leave Anyway", c.slow ? "Wait" : "Stay", c.slow},
                     [&](bool leave) {
                         answer = leave;
                         ++answers;
                     });
        QMessageBox *box = question.box();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(question.isOpen());
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), "Not saved.");
        EXPECT_EQ(box->informativeText(), "<b>kept</b> here");
        // Plain text, so the bold tags show as written.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), c.slow ? QMessageBox::Information : QMessageBox::Warning);
        // The stay or wait choice is both default and escape, so neither Enter nor Escape leaves.
        EXPECT_EQ(box->defaultButton(), buttonOf(*box, c.slow ? "Wait" : "Stay"));
        EXPECT_EQ(box->escapeButton(), buttonOf(*box, c.slow ? "Wait" : "Stay"));
        if (!c.click.isEmpty()) {
            ASSERT_NE(buttonOf(*box, c.click), nullptr);
            buttonOf(*box, c.click)->click();
        } else {
            // Closed without an answer, the callback never runs.
            question.close();
            EXPECT_FALSE(box->isVisible());
        }
        EXPECT_EQ(answer, c.leave);
        EXPECT_EQ(answers, c.leave ? 1 : 0);
        EXPECT_FALSE(question.isOpen());
        EXPECT_EQ(question.box(), nullptr);
    }
}
