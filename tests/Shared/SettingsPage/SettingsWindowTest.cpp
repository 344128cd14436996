/*
 * Tests the settings window. It covers the window's single instance, each picker in its form with
 * the rows in order, the string each row writes into AppConfig and saves, what is shown for
 * unknown or missing stored values, the 350-pixel width limit, and an open main window taking the
 * chosen highlight colour as its accent. pickerCases is the shared table of label, rows, stored
 * strings and attribute getter that most tests walk. Tests open a store, show the window through
 * showSingleton, reach its form via pageView()->page()->form(), and pick rows through the combo
 * box pop-up as a user would. TearDown deletes any window still open, so that the next test starts
 * with none.
 */
#include "support/StoreFixture.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Shared/App/MainWindow.h"
#include "Shared/SettingsPage/SettingsForm.h"
#include "Shared/SettingsPage/SettingsPage.h"
#include "Shared/SettingsPage/SettingsPageView.h"
#include "Shared/SettingsPage/SettingsWindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <memory>

using namespace scrivo;
using scrivo::test::StoreFixture;

namespace {

using Stored = std::optional<std::string>;

class SettingsWindowTest : public StoreFixture {
protected:
    void TearDown() override
    {
        // showSingleton hands back an already open window, so a window left over here would carry
        // into the next test.
        if (auto *window = SettingsWindow::instance())
            delete window;
    }

    static SettingsForm &formOf(SettingsWindow &window) { return *window.pageView()->page()->form(); }

    static QStringList rowsOf(QComboBox &box)
    {
        QStringList rows;
        for (int i = 0; i < box.count(); ++i)
            rows << box.itemText(i);
        return rows;
    }

    // Chooses a row the way a user does: opens the pop-up, moves to the row
    // and confirms it with Return.
    static void choose(QComboBox &box, const QString &row)
    {
        // findText gives -1 for a row that is not in the box, which fails the assert instead of
        // indexing out of range.
        const int index = box.findText(row);
        ASSERT_GE(index, 0) << row.toStdString();
        box.showPopup();
        QAbstractItemView *view = box.view();
        // The pop-up must be on screen before moving to the row and pressing Return, or the key
        // goes nowhere.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        view->setCurrentIndex(view->model()->index(index, box.modelColumn()));
        QTest::keyClick(view, Qt::Key_Return);
        // Return closes the pop-up, and currentText is checked only after it has gone.
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }));
        ASSERT_EQ(box.currentText(), row);
    }
};

// One picker: its label, its rows in order, and the attribute it writes.
struct PickerCase {
    QString label;
    QStringList rows;
    // This list is index-aligned with rows; for example, the row "San Francisco" writes
    // "sanFrancisco".
    std::vector<std::string> stored;  // what each row writes
    // The getter returns an optional, so an unset attribute compares as nullopt.
    Stored (*attribute)(const AppConfig &);
};

const std::vector<PickerCase> &pickerCases()
{
    // The table is built once on first use, and its order is the order the form must list the
    // pickers in.
    static const std::vector<PickerCase> cases{
        {"Bold", {"__", "**"}, {"__", "**"}, [](const AppConfig &c) { return c.strong_(); }},
        {"Italics", {"_", "*"}, {"_", "*"}, [](const AppConfig &c) { return c.emphasis_(); }},
        {"Unordered list items", {"-", "*"}, {"-", "*"}, [](const AppConfig &c) { return c.listItem_(); }},
        {"Horizontal rules", {"***", "---", "___"}, {"***", "---", "___"}, [](const AppConfig &c) { return c.hr_(); }},
        {"Highlight Color",
         {"Red", "Purple", "Green", "Orange"},
         {"red", "purple", "green", "orange"},
         [](const AppConfig &c) { return c.highlightColor_(); }},
        {"Editor Font",
         {"San Francisco", "Lato", "Charter", "Hoefler Text", "Spectral"},
         {"sanFrancisco", "Lato-Regular", "Charter", "Hoefler Text", "Spectral-Regular"},
         [](const AppConfig &c) { return c.editorFont_(); }},
    };
    return cases;
}

} // namespace

TEST_F(SettingsWindowTest, PickersAndRowsInOrder)
{
    auto container = open();
    auto *window = SettingsWindow::showSingleton(container->viewContext());
    auto &form = formOf(*window);

    QStringList labels;
    for (const auto &c : pickerCases())
        labels << c.label;
    // The form must list its pickers in exactly the table's order.
    EXPECT_EQ(form.pickerLabels(), labels);
    for (const auto &c : pickerCases()) {
        QComboBox *box = form.picker(c.label);
        ASSERT_TRUE(box) << c.label.toStdString();
        EXPECT_EQ(rowsOf(*box), c.rows) << c.label.toStdString();
    }
    EXPECT_EQ(window->windowTitle(), "Settings");
}

TEST_F(SettingsWindowTest, EveryRowWritesItsStringAndSavesAtOnce)
{
    {
        auto container = open();
        auto &context = container->viewContext();
        for (const auto &c : pickerCases()) {
            for (int row = 0; row < c.rows.size(); ++row) {
                // A fresh window each time also proves it shows the saved value.
                auto *window = SettingsWindow::showSingleton(context);
                QComboBox *box = formOf(*window).picker(c.label);
                ASSERT_TRUE(box);
                choose(*box, c.rows[row]);
                auto config = AppConfig::fetchOrCreate(context);
                EXPECT_EQ(c.attribute(*config), c.stored[std::size_t(row)]) << c.label.toStdString();
                EXPECT_FALSE(context.hasChanges()) << "saved at once";
                window->close();
                // instance() becomes null only after the close has been processed, so the test
                // waits before showing the window again.
                ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsWindow::instance(); }));

                window = SettingsWindow::showSingleton(context);
                EXPECT_EQ(formOf(*window).picker(c.label)->currentText(), c.rows[row]) << "shown after reopening";
                window->close();
                ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsWindow::instance(); }));
            }
        }
        // Leave a choice that is no default in every picker for the file check.
        auto *window = SettingsWindow::showSingleton(context);
        auto &form = formOf(*window);
        choose(*form.picker("Bold"), "__");
        choose(*form.picker("Italics"), "_");
        choose(*form.picker("Unordered list items"), "*");
        choose(*form.picker("Horizontal rules"), "***");
        choose(*form.picker("Highlight Color"), "Orange");
        choose(*form.picker("Editor Font"), "Lato");
    }
    // Reopening confirms that there is one config row holding the last choices; for example, the
    // row "Lato" is stored as "Lato-Regular".
    auto reopened = open();
    auto all = reopened->viewContext().fetchAppConfigs().objects;
    ASSERT_EQ(all.size(), 1u);
    const AppConfig &c = *all[0];
    EXPECT_EQ(c.strong_(), "__");
    EXPECT_EQ(c.emphasis_(), "_");
    EXPECT_EQ(c.listItem_(), "*");
    EXPECT_EQ(c.hr_(), "***");
    EXPECT_EQ(c.highlightColor_(), "orange");
    EXPECT_EQ(c.editorFont_(), "Lato-Regular");
}

TEST_F(SettingsWindowTest, MissingOrUnknownValuesShowTheDefaultAndAreNotWritten)
{
    struct Case {
        const char *name;
        Stored strong, emphasis, listItem, hr, colour, font;
    };
    // There are three cases: strings no row writes, unset values, and empty strings. "Red" and
    // "Lato" count as unknown, because the rows write "red" and "Lato-Regular".
    const Case cases[] = {
        {"unknown", "***", "__", "+", "- - -", "Red", "Lato"},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"empty", "", "", "", "", "", ""},
    };
    // These are listed in pickerCases order; for example, Bold shows "**" and the font picker
    // shows "Spectral".
    const QStringList defaults{"**", "*", "-", "---", "Red", "Spectral"};
    for (const auto &c : cases) {
        // Each case gets its own temporary directory, so every case starts with a fresh store and
        // exactly one config row.
        QTemporaryDir caseDir;
        const auto o = optionsIn(caseDir);
        {
            auto container = open(o);
            auto &context = container->viewContext();
            auto config = context.insertAppConfig();
            config->setStrong_(c.strong);
            config->setEmphasis_(c.emphasis);
            config->setListItem_(c.listItem);
            config->setHr_(c.hr);
            config->setHighlightColor_(c.colour);
            config->setEditorFont_(c.font);
            ASSERT_FALSE(context.save());

            auto *window = SettingsWindow::showSingleton(context);
            auto &form = formOf(*window);
            QStringList shown;
            for (const auto &picker : pickerCases())
                shown << form.picker(picker.label)->currentText();
            EXPECT_EQ(shown, defaults) << c.name;
            // Showing a default in a picker must not write it into the context.
            EXPECT_FALSE(context.hasChanges()) << c.name;
            // The window is deleted directly, so no instance is left when the next case begins.
            delete window;
        }
        auto reopened = open(o);
        auto all = reopened->viewContext().fetchAppConfigs().objects;
        ASSERT_EQ(all.size(), 1u);
        const AppConfig &stored = *all[0];
        // Reopening shows every attribute unchanged, including unset and empty ones.
        EXPECT_EQ(stored.strong_(), c.strong) << c.name;
        EXPECT_EQ(stored.emphasis_(), c.emphasis) << c.name;
        EXPECT_EQ(stored.listItem_(), c.listItem) << c.name;
        EXPECT_EQ(stored.hr_(), c.hr) << c.name;
        EXPECT_EQ(stored.highlightColor_(), c.colour) << c.name;
        EXPECT_EQ(stored.editorFont_(), c.font) << c.name;
    }
}

TEST_F(SettingsWindowTest, OneWindowAtMost350Wide)
{
    auto container = open();
    auto &context = container->viewContext();
    auto *window = SettingsWindow::showSingleton(context);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A second call returns the same pointer instead of opening another window.
    EXPECT_EQ(SettingsWindow::showSingleton(context), window) << "a second Ctrl+, raises the same window";
    EXPECT_LE(window->width(), 350);

    // The requested sizes are well above, just above and below the limit, and the width must stay
    // at 350 or less each time.
    for (QSize asked : {QSize(1200, 800), QSize(351, 400), QSize(200, 300)}) {
        window->resize(asked);
        // qWait(0) lets any pending resize and layout events run before the width is read.
        QTest::qWait(0);
        EXPECT_LE(window->width(), 350) << asked.width();
    }
    // Long texts must not push the window wider either.
    QFont big = window->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    window->setFont(big);
    window->adjustSize();
    EXPECT_LE(window->width(), 350);

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return !SettingsWindow::instance(); }));
    // After a close, showSingleton builds a new window.
    EXPECT_NE(SettingsWindow::showSingleton(context), nullptr) << "opens again after closing";
}

TEST_F(SettingsWindowTest, OpenMainWindowTakesTheChosenHighlightColourAsAccent)
{
    auto container = open();
    auto &context = container->viewContext();
    // A returning user: no walkthrough sheet over the window.
    AppConfig::fetchOrCreate(context)->setStartupWalkthroughDone(true);
    // The flag is saved before MainWindow is constructed.
    ASSERT_FALSE(context.save());

    MainWindow main(context, {});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // With no colour chosen yet, the accent is red.
    EXPECT_EQ(main.palette().color(QPalette::Highlight), HighlightColors::red());

    auto *window = SettingsWindow::showSingleton(context);
    // The list ends with Red, which the palette already showed first, so each choice must retint
    // the open main window without reopening it.
    for (const auto &[row, colour] : {std::pair{"Purple", HighlightColors::purple()},
                                      std::pair{"Orange", HighlightColors::orange()},
                                      std::pair{"Red", HighlightColors::red()}}) {
        choose(*formOf(*window).picker("Highlight Color"), row);
        EXPECT_EQ(main.palette().color(QPalette::Highlight), colour) << row;
    }
}
