#include "Shared/App/MainWindow.h"

#include "Shared/App/AppViewModel.h"
#include "Shared/App/FormatMenu.h"
#include "Shared/App/JournalRecovery.h"
#include "Shared/App/OpenPost.h"
#include "Shared/App/StoreProblemBar.h"
#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"
#include "Shared/EditorPage/NetworkReturn.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/FirstShow.h"
#include "Shared/State/SettingsWatcher.h"
#include "Shared/Views/ScreenFit.h"
#include "Shared/Views/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace scrivo {

MainWindow::MainWindow(ManagedObjectContext &context, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), currentAccount_(new CurrentAccount(context, this)),
      settingsWatcher_(new SettingsWatcher(context, this)), appVM_(AppViewModel::create(context)),
      openPost_(new OpenPost(context, *currentAccount_, appVM_->errorHandler(), this)),
      layout_(new MainLayout({context, *currentAccount_, *settingsWatcher_}, *appVM_, *openPost_,
                             std::move(hooks.draftsPage), this)),
      storeProblem_(new StoreProblemBar)
{
    setWindowTitle(QStringLiteral("Scrivo"));
    // The bar over the three columns: what it says holds for all of them.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *barRow = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    barRow->setContentsMargins(margin, margin, margin, 0);
    barRow->addWidget(storeProblem_);
    column->addLayout(barRow);
    column->addWidget(layout_, 1);
    setCentralWidget(central);
    // Tall enough to hold the first-run walkthrough sheet (750 points and its
    // "Done" row) where the screen allows; never larger than the screen, whose
    // edges would hide the window's own controls.
    resize(fitOnScreen(QSize(1200, 840), *this));

    QMenu *file = menuBar()->addMenu(tr("&File"));
    settings_ = file->addAction(tr("Settings…"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    connect(settings_, &QAction::triggered, this, [open = std::move(hooks.openSettings)] {
        if (open)
            open();
    });
    file->addSeparator();
    QAction *quit = file->addAction(tr("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addSeparator();
    posts_ = view->addAction(symbolIcon("pencil.tip"), tr("Posts"));
    posts_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    account_ = view->addAction(symbolIcon("person.fill"), tr("Account"));
    account_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(posts_, &QAction::triggered, this, [this] { layout_->setSelection(MainLayout::postsTag); });
    connect(account_, &QAction::triggered, this, [this] { layout_->setSelection(MainLayout::accountTag); });
    view->addSeparator();
    nextPane_ = view->addAction(tr("Next Pane"));
    nextPane_->setShortcut(QKeySequence(Qt::Key_F6));
    previousPane_ = view->addAction(tr("Previous Pane"));
    previousPane_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(nextPane_, &QAction::triggered, this, [this] { layout_->focusNextColumn(1); });
    connect(previousPane_, &QAction::triggered, this, [this] { layout_->focusNextColumn(-1); });
    posts_->setEnabled(currentAccount_->loggedIn());
    connect(currentAccount_, &CurrentAccount::loggedInChanged, posts_, &QAction::setEnabled);

    format_ = new FormatMenu(EditorMenuFunctionsHolder::application(), this);
    menuBar()->addMenu(format_);

    connect(openPost_, &OpenPost::opened, this, &MainWindow::watchNetwork);

    connect(settingsWatcher_, &SettingsWatcher::highlightColorChanged, this, &MainWindow::applyHighlightColor);
    applyHighlightColor();
}

MainWindow::~MainWindow()
{
    // The pages and the open post hold the owners of shared state by
    // reference; children go in the order they were made, which would take
    // the owners first.
    delete layout_;
    delete openPost_;
}

void MainWindow::sayNothingIsStored(const QString &reason)
{
    storeProblem_->showReason(reason);
}

void MainWindow::sayUnsavedTextIsUnreadable(const QString &path, const QString &reason)
{
    storeProblem_->showUnreadableText(path, reason);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    // Released once this first frame is on the screen, not inside its drawing.
    if (FirstShow::held())
        QTimer::singleShot(0, this, [] { FirstShow::release(); });
}

void MainWindow::applyHighlightColor()
{
    const QColor &color = settingsWatcher_->highlightColor();
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, color);
    tinted.setColor(QPalette::Link, color);
    setPalette(tinted);
}

void MainWindow::watchNetwork()
{
    // Only drafts have anything to try again when the network comes back
    // (an editor's saves, recovered text whose post could not be read): the
    // system's network information (GLib, the network manager's plugin) is
    // loaded with the first one.
    if (!networkReturn_)
        networkReturn_ = new NetworkReturn(this);
}

void MainWindow::recoverUnsentText(std::shared_ptr<DraftJournal> journal)
{
    // Recovered text whose post cannot be read yet has no editor whose
    // "Try Again" would read it again.
    if (!journal->entriesAtOpen().empty())
        watchNetwork();
    auto *appVM = appVM_.get();
    JournalRecovery::Options options;
    options.syntax = [settings = QPointer<SettingsWatcher>(settingsWatcher_)] {
        return settings ? settings->markdownSyntax() : MarkdownSyntax{};
    };
    auto *recovery = new JournalRecovery(std::move(journal), *currentAccount_, this,
                                         [appVM](const QString &message) { appVM->showAlert(message); },
                                         std::move(options));
    // A recovered post may be new, or have a new title and time.
    connect(recovery, &JournalRecovery::finished, layout_, &MainLayout::reloadPosts);
}

} // namespace scrivo
