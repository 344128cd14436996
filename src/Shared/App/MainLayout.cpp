/*
 * Builds the three-column window: a sidebar with the Posts and Account items, a middle stack
 * showing one page, and a detail stack showing either the placeholder or the editor. The sidebar
 * selection and the login state decide the middle page; updateMiddleColumn() replaces that page
 * outright rather than reusing it. OpenPost's opened and closed signals swap the editor in and
 * out. The view model's flags drive the error alert, the message alert and the startup walkthrough
 * sheet, and closing an alert clears its flag back in the view model. When a column's widget is
 * replaced, keyboard focus is carried to the new one.
 */
#include "Shared/App/MainLayout.h"

#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/App/AppViewModel.h"
#include "Shared/App/NoPostSelected.h"
#include "Shared/App/OpenPost.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/DraftsPage/DraftsPageView.h"
#include "Shared/EditorPage/EditorPageView.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/StartupWalkthrough/StartupWalkthroughSheet.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/State/FirstShow.h"
#include "Shared/Views/AlertPresenter.h"
#include "Shared/Views/KeyboardFocus.h"
#include "Shared/Views/PageTitle.h"
#include "Shared/Views/Symbols.h"
#include "Shared/Views/TitleFont.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace scrivo {

namespace {

// The largest size handed to the placeholder for its greeting image.
constexpr int maxGreetingImageSize = 300;
// Also used as the sidebar's starting width in the splitter sizes.
constexpr int sidebarMinimumWidth = 200;

} // namespace

MainLayout::MainLayout(SharedState shared, AppViewModel &appViewModel, OpenPost &openPost,
                       DraftsPageFactory draftsPage, QWidget *parent)
    : QWidget(parent), shared_(shared), draftsPage_(std::move(draftsPage)), appVM_(appViewModel), openPost_(&openPost),
      sidebar_(new QListWidget), middle_(new QStackedWidget), detail_(new QStackedWidget),
      placeholder_(new NoPostSelected(shared.currentAccount.loggedIn(), maxGreetingImageSize)),
      errorAlert_(new AlertPresenter(this, QMessageBox::Warning, this)),
      messageAlert_(new AlertPresenter(this, QMessageBox::NoIcon, this))
{
    // The message alert shows no title, only its text.
    messageAlert_->setWindowTitle(QString());
    // The program's own messages (what it recovered) may come while the
    // author types.
    messageAlert_->setBesideTheWriting(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    // Sidebar.
    auto *sidebarColumn = new QWidget(splitter);
    auto *sidebarLayout = new QVBoxLayout(sidebarColumn);
    auto *navigationTitle = new QLabel(QStringLiteral("Scrivo"), sidebarColumn);
    navigationTitle->setTextFormat(Qt::PlainText);
    navigationTitle->setFont(boldTitleFont(navigationTitle->font(), 1.3));
    sidebarLayout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutTopMargin));
    sidebarLayout->addWidget(navigationTitle);
    sidebar_->setParent(sidebarColumn);
    sidebar_->setAccessibleName(tr("Sidebar"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setSpacing(2);
    sidebarLayout->addWidget(sidebar_);
    sidebarColumn->setMinimumWidth(sidebarMinimumWidth);

    // The tag stored under Qt::UserRole is what the selection handler passes to setSelection().
    postsItem_ = new QListWidgetItem(symbolIcon("pencil.tip"), tr("Posts"), sidebar_);
    postsItem_->setData(Qt::UserRole, postsTag);
    postsItem_->setToolTip(tr("Plumeway Posts"));
    auto *dividerItem = new QListWidgetItem(sidebar_);
    // With no flags, the divider can be neither selected nor made current; its item widget draws a
    // 9-pixel-high sunken line.
    dividerItem->setFlags(Qt::NoItemFlags);
    dividerItem->setSizeHint(QSize(0, 9));
    auto *dividerLine = new QFrame;
    dividerLine->setFrameShape(QFrame::HLine);
    dividerLine->setFrameShadow(QFrame::Sunken);
    sidebar_->setItemWidget(dividerItem, dividerLine);
    accountItem_ = new QListWidgetItem(symbolIcon("person.fill"), tr("Account"), sidebar_);
    accountItem_->setData(Qt::UserRole, accountTag);
    accountItem_->setToolTip(tr("Plumeway Account"));
    // Follows what the user selects; focus alone moves the current row
    // without selecting it, and must not open a page.
    connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = sidebar_->selectedItems();
        // While logged out, the Posts item stays selectable but not enabled, so a selection of it
        // is ignored here.
        if (!selected.isEmpty() && (selected.front()->flags() & Qt::ItemIsEnabled))
            setSelection(selected.front()->data(Qt::UserRole).toInt());
    });

    // Middle and detail columns.
    middle_->setParent(splitter);
    detail_->setParent(splitter);
    detail_->addWidget(placeholder_);
    splitter->addWidget(sidebarColumn);
    splitter->addWidget(middle_);
    splitter->addWidget(detail_);
    splitter->setChildrenCollapsible(false);
    // The sidebar keeps its width; on resize the detail column grows twice as fast as the middle
    // one.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 2);
    splitter->setSizes({sidebarMinimumWidth, 380, 520});

    connect(openPost_, &OpenPost::opened, this, &MainLayout::showEditor);
    connect(openPost_, &OpenPost::closed, this, &MainLayout::showPlaceholder);
    connect(&shared_.currentAccount, &CurrentAccount::loggedInChanged, this, &MainLayout::updateLoggedIn);
    connect(&appVM_, &AppViewModel::hasErrorChanged, this, &MainLayout::updateErrorAlert);
    connect(&appVM_, &AppViewModel::scrivoErrorChanged, this, &MainLayout::updateErrorAlert);
    connect(&appVM_, &AppViewModel::hasAlertChanged, this, &MainLayout::updateMessageAlert);
    connect(&appVM_, &AppViewModel::alertContentChanged, this, &MainLayout::updateMessageAlert);
    connect(&appVM_, &AppViewModel::showStartupWalkthroughChanged, this, &MainLayout::updateWalkthroughSheet);
    // Closing an alert clears the view model's flag, and that change calls updateErrorAlert or
    // updateMessageAlert again.
    connect(errorAlert_, &AlertPresenter::closed, this, [this] { appVM_.setHasError(false); });
    connect(messageAlert_, &AlertPresenter::closed, this, [this] { appVM_.setHasAlert(false); });

    // middlePage_ is still null at this point, so updateMiddleColumn() always builds the first
    // page.
    updateLoggedIn();
}

MainLayout::~MainLayout()
{
    // The sheet is parented to window(), not to this layout, so it is deleted here. The QPointer
    // is null if the sheet has already closed and deleted itself.
    if (walkthroughSheet_)
        delete walkthroughSheet_.data();
}

QWidget *MainLayout::middlePage() const { return middlePage_; }
EditorPageView *MainLayout::editorPage() const { return editor_; }
QMessageBox *MainLayout::errorAlert() const { return errorAlert_->box(); }
QMessageBox *MainLayout::messageAlert() const { return messageAlert_->box(); }
QWidget *MainLayout::walkthroughSheet() const { return walkthroughSheet_; }

void MainLayout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // updateWalkthroughSheet() needs isVisible(), which is true only from here on.
    updateWalkthroughSheet();
}

bool MainLayout::loggedIn() const { return shared_.currentAccount.loggedIn(); }

void MainLayout::setSelection(std::optional<int> selection)
{
    // "Posts" cannot be chosen while nobody is logged in.
    if (selection == postsTag && !loggedIn())
        return;
    // Reselecting the current place does nothing and emits no signal.
    if (selection_ == selection)
        return;
    selection_ = selection;
    updateSidebar();
    updateMiddleColumn();
    emit selectionChanged(selection_);
}

void MainLayout::updateLoggedIn()
{
    placeholder_->setLoggedIn(loggedIn());
    updateSidebar();
    updateMiddleColumn();
}

void MainLayout::updateSidebar()
{
    // Posts is always selectable but enabled only while logged in.
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (loggedIn())
        flags |= Qt::ItemIsEnabled;
    postsItem_->setFlags(flags);
    // Any selection other than the two tags, including none, maps to no item.
    QListWidgetItem *current = selection_ == postsTag ? postsItem_ : selection_ == accountTag ? accountItem_ : nullptr;
    if (sidebar_->currentItem() != current) {
        // The blocker keeps this programmatic change from firing itemSelectionChanged and so
        // re-entering setSelection().
        const QSignalBlocker blocker(sidebar_);
        sidebar_->setCurrentItem(current);
        if (!current)
            sidebar_->clearSelection();
    }
}

void MainLayout::updateMiddleColumn()
{
    // e.g. logged in with no selection gives initialDrafts; Posts still selected after a logout
    // gives initialAccount, because that branch requires a login.
    Page wanted;
    if (selection_ == postsTag && loggedIn())
        wanted = Page::sidebarDrafts;
    else if (selection_ == accountTag)
        wanted = Page::sidebarAccount;
    else
        wanted = loggedIn() ? Page::initialDrafts : Page::initialAccount;
    // middlePage_ is a QPointer, so a page destroyed elsewhere is rebuilt even when the wanted
    // page is unchanged.
    if (wanted == page_ && middlePage_)
        return;
    page_ = wanted;
    // Each place has a page of its own, with its own store; the page it
    // replaces goes, and with it its store and its requests' results.
    const bool hadFocus = middlePage_ && holdsFocus(*middlePage_);
    // The old page stays in the stack until its deferred deletion; setCurrentWidget() below hides
    // it at once.
    if (middlePage_)
        middlePage_->deleteLater();
    QWidget *page = (wanted == Page::initialDrafts || wanted == Page::sidebarDrafts)
                        ? makeDraftsPage()
                        : static_cast<QWidget *>(makeAccountPage());
    middlePage_ = page;
    middle_->addWidget(page);
    middle_->setCurrentWidget(page);
    if (hadFocus)
        focusInto(*page);
    // The sheet depends on page_, which has just changed.
    updateWalkthroughSheet();
}

QWidget *MainLayout::makeDraftsPage()
{
    // A page factory, when given, replaces the default drafts page and its link to the open post.
    if (draftsPage_)
        return draftsPage_(shared_, appVM_.errorHandler(), middle_);
    auto *page = new DraftsPageView(shared_.currentAccount, appVM_.errorHandler(), middle_);
    page->follow(*openPost_);
    return page;
}

void MainLayout::reloadPosts()
{
    // Only the default drafts page can be reloaded; a page of any other type is left alone.
    if (auto *page = qobject_cast<DraftsPageView *>(middlePage_.data()))
        page->store()->reloadDrafts();
}

void MainLayout::focusNextColumn(int step)
{
    // The placeholder holds nothing to type into; the editor is entered at its text.
    std::vector<QWidget *> columns{sidebar_};
    if (QWidget *page = middle_->currentWidget())
        columns.push_back(page);
    if (editor_)
        columns.push_back(editor_->textArea());
    const int count = int(columns.size());
    int current = -1;
    // The editor's column counts as focused when focus is anywhere inside the editor, not only in
    // its text area.
    for (int i = 0; i < count; ++i)
        if (holdsFocus(*columns[i]) || (editor_ && columns[i] == editor_->textArea() && holdsFocus(*editor_)))
            current = i;
    // With nothing focused, the sidebar is chosen. Otherwise the index wraps both ways: count 3,
    // current 0, step -1 gives ((-1 % 3) + 3) % 3 = 2, the last column.
    const int next = current < 0 ? 0 : ((current + step) % count + count) % count;
    QWidget *column = columns[next];
    // A column that cannot take focus itself has the focus moved into one of its children.
    if (column->focusPolicy() != Qt::NoFocus)
        column->setFocus(Qt::ShortcutFocusReason);
    else
        focusInto(*column);
}

bool MainLayout::dropEditor()
{
    // Focus in the editor would fall to the sidebar: it goes to the next
    // post's text, or to the list of posts when none follows.
    const bool editorHadFocus = editor_ && holdsFocus(*editor_);
    if (editor_) {
        // Focus is moved before hide(), which would otherwise pass it on by itself.
        if (middlePage_ && editorHadFocus)
            focusInto(*middlePage_);
        editor_->hide();
        editor_->deleteLater();
        // Cleared at once, so calls made before the deferred deletion already see no editor.
        editor_ = nullptr;
    }
    return editorHadFocus;
}

void MainLayout::showPlaceholder()
{
    dropEditor();
    detail_->setCurrentWidget(placeholder_);
}

void MainLayout::showEditor()
{
    // A new editor is built every time, even if one is already open.
    const bool editorHadFocus = dropEditor();
    auto *editor = new EditorPageView(shared_, openPost_->sharedStore(), openPost_->draftID(), detail_);
    connect(editor, &EditorPageView::postDeleted, openPost_, &OpenPost::deletedInEditor);
    connect(editor, &EditorPageView::postPublished, openPost_, &OpenPost::postChanged);
    editor_ = editor;
    detail_->addWidget(editor);
    detail_->setCurrentWidget(editor);
    // Focus goes to the new editor's text only if the old editor held it.
    if (editorHadFocus)
        editor->textArea()->setFocus(Qt::OtherFocusReason);
}

AccountPageView *MainLayout::makeAccountPage()
{
    auto *page = new AccountPageView(shared_, appVM_.errorHandler(), middle_);
    page->setObjectName(QStringLiteral("accountPage"));
    return page;
}

void MainLayout::updateWalkthroughSheet()
{
    // The sheet hangs on the logged-out account page of the middle column.
    const bool wanted = appVM_.showStartupWalkthrough() && page_ == Page::initialAccount && isVisible();
    // While the window's first show is still pending, one deferred retry is registered;
    // walkthroughWaits_ stops repeated calls from adding more.
    if (wanted && !walkthroughSheet_ && FirstShow::held()) {
        // The sheet comes over the window once that is on the screen.
        if (!walkthroughWaits_) {
            walkthroughWaits_ = true;
            FirstShow::after(this, [this] {
                walkthroughWaits_ = false;
                updateWalkthroughSheet();
            });
        }
    } else if (wanted && !walkthroughSheet_) {
        // Both callbacks hold the view model weakly, so the sheet does nothing if the model is
        // already gone.
        std::weak_ptr<AppViewModel> weak = appVM_.weak_from_this();
        auto *sheet = new StartupWalkthroughSheet(
            shared_.settings,
            [weak] {
                if (auto vm = weak.lock())
                    vm->setShowStartupWalkthrough(false);
            },
            [weak] {
                if (auto vm = weak.lock())
                    vm->finishStartupWalkthrough();
            },
            window());
        // With WA_DeleteOnClose, closing the sheet deletes it and the QPointer clears itself, so a
        // later update may make a new sheet.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        walkthroughSheet_ = sheet;
        sheet->open();
    } else if (!wanted && walkthroughSheet_) {
        // Taken away with the logged-out page, not dismissed by the user: the
        // flag stays, and the sheet comes back with that page.
        walkthroughSheet_->hide();
        walkthroughSheet_->deleteLater();
        walkthroughSheet_ = nullptr;
    }
}

void MainLayout::updateErrorAlert()
{
    // The alert is shown again with the current title on every change, so a new error replaces the
    // text of one already shown.
    if (appVM_.hasError())
        errorAlert_->show(appVM_.errorTitle());
    else
        errorAlert_->close();
}

void MainLayout::updateMessageAlert()
{
    if (appVM_.hasAlert())
        messageAlert_->show(appVM_.alertContent());
    else
        messageAlert_->close();
}

} // namespace scrivo
