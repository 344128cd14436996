/*
 * Exercises RecoveryQuestionBox, which asks in a message box what to do with unsaved text and
 * reports the answer through the callback given to ask. The first test is table-driven: each Asked
 * value sets the wording, and the test checks that wording, the plain-text format, the parent and
 * which buttons exist. It also checks that Return and Escape both mean "Decide Later", and that
 * clicking a button reports that choice and empties box(). The second test checks that close()
 * drops the box without reporting any choice.
 */
#include "Shared/App/RecoveryQuestionBox.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace scrivo;

// The box words the stop from what the recovery hands it, offers a new post
// only for text a post can hold, keeps the text by default, and says which
// button was chosen.
TEST(RecoveryQuestionBoxTest, WordsTheStopAndSaysWhatWasChosen)
{
    using Choice = RecoveryQuestion::Choice;
    // One row per wording: a trace name, what is asked, the expected main text, the expected start
    // of the informative text, and the button to click.
    struct Case {
        const char *name;
        RecoveryQuestion::Asked asked;
        const char *text;
        const char *informativeStart;
        Choice click;
    };
    // The rows show how each field is used. With the third field true, the text says the post
    // changed on the service and the reason "ignored" never appears. An empty title reads as "an
    // untitled post". A false fourth field gives "cannot be saved", and the informative text then
    // offers only copying or deciding later.
    const Case cases[] = {
        {"changed elsewhere", {"Left behind", "ignored", true, true},
         "Unsaved changes to “Left behind” were not saved over it: the post was changed on the service since.",
         "Save them as a new post", Choice::saveAsNewPost},
        {"failed", {"", "The post is gone.", false, true},
         "Unsaved changes to an untitled post could not be saved: The post is gone.", "Save them as a new post",
         Choice::copy},
        {"cannot be saved", {"Deep", "Too deep.", false, false}, "Unsaved changes to “Deep” cannot be saved: Too deep.",
         "Copy them to paste them where you want. If you decide later, they are kept on this computer.",
         Choice::later},
    };
    // Each row gets a fresh window and box, so nothing carries over from the row before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        RecoveryQuestionBox question(&window);
        std::optional<Choice> chosen;
        // The callback captures chosen by reference; it stays empty until a button is clicked.
        question.ask(c.asked, [&](Choice choice) { chosen = choice; });
        QMessageBox *box = question.box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.text);
        // Only the start is compared, because the informative text goes on after it.
        EXPECT_TRUE(box->informativeText().startsWith(c.informativeStart)) << box->informativeText().toStdString();
        // Plain text keeps markup in a title or reason from being interpreted.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->parentWidget(), &window);
        // A "save as new post" button exists exactly when the fourth field, savable, is set.
        EXPECT_EQ(question.saveAsNewPostButton() != nullptr, c.asked.savable);
        ASSERT_NE(question.copyButton(), nullptr);
        EXPECT_EQ(question.copyButton()->text(), "Copy Text");
        ASSERT_NE(question.laterButton(), nullptr);
        EXPECT_EQ(question.laterButton()->text(), "Decide Later");
        // Return only keeps the text: it never writes anywhere.
        EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), question.laterButton());
        // Escape maps to the same button, so dismissing the box also only keeps the text.
        EXPECT_EQ(box->escapeButton(), question.laterButton());
        // Only the first row clicks "save as new post", which is the only row where that button
        // exists.
        QAbstractButton *button = c.click == Choice::saveAsNewPost ? question.saveAsNewPostButton()
                                  : c.click == Choice::copy        ? question.copyButton()
                                                                   : question.laterButton();
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(chosen, c.click);
        // After a click the box is released, and box() returns null.
        EXPECT_EQ(question.box(), nullptr);
    }
}

TEST(RecoveryQuestionBoxTest, ClosedItSaysNothing)
{
    QWidget window;
    RecoveryQuestionBox question(&window);
    bool chosen = false;
    // The box is savable here, so all three buttons exist, and still none is reported.
    question.ask({"Title", "Why", false, true}, [&](RecoveryQuestion::Choice) { chosen = true; });
    // QPointer becomes null if close() deletes the box, so the check below holds whether the box
    // was deleted or only hidden.
    QPointer<QMessageBox> box = question.box();
    ASSERT_NE(box, nullptr);
    question.close();
    EXPECT_EQ(question.box(), nullptr);
    EXPECT_FALSE(box && box->isVisible());
    EXPECT_FALSE(chosen);
}
