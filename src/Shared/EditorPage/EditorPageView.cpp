#include "Shared/EditorPage/EditorPageView.h"

#include "Platform/Clipboard.h"
#include "Shared/EditorPage/ButtonInsertSheet.h"
#include "Shared/EditorPage/DraftSettingsView.h"
#include "Shared/EditorPage/EditorMenuFunctionsHolder.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/EditorPage/MarkdownEditorView.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/PublishSettingsPageView.h"
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/State/SettingsWatcher.h"

#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace scrivo {

namespace {

QLineEdit *plainField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFrame(false);
    // No background of its own: the field reads as part of the page.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

// Focus that moves inside the window counts as beginning or ending an edit;
// a menu popping up or the window losing its activation does not.
bool isEditingFocus(const QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

EditorPageView::EditorPageView(const SharedState &shared, std::shared_ptr<EditorPageStore> store,
                               std::optional<std::int64_t> draftID, QWidget *parent, Options options)
    : QWidget(parent), shared_(shared), store_(std::move(store)), draftID_(draftID),
      menuFunctions_(options.menuFunctions ? *options.menuFunctions : EditorMenuFunctionsHolder::application()),
      toolbar_(new EditorToolbar(store_, shared.currentAccount, this)), problems_(new SaveProblemBar(this)), title_(plainField(tr("Title"), this)),
      subtitle_(plainField(tr("Subtitle"), this)), text_(new MarkdownEditorView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(problems_);

    auto *content = new QVBoxLayout;
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    content->setContentsMargins(margin, margin, margin, margin);
    content->addWidget(title_);
    content->addWidget(subtitle_);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    content->addSpacing(margin);
    content->addWidget(divider);
    content->addSpacing(margin);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setAccessibleName(tr("Post text"));
    content->addWidget(text_, 1);
    layout->addLayout(content, 1);

    text_->setEditorFont(shared_.settings.editorFont());
    connect(&shared_.settings, &SettingsWatcher::editorFontChanged, text_, &MarkdownEditorView::setEditorFont);

    showTitle();
    showSubtitle();
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &text) { store_->setDraftTitle(text); });
    connect(subtitle_, &QLineEdit::textEdited, this,
            [this](const QString &text) { store_->setDraftSubtitle(text); });
    connect(store_.get(), &EditorPageStore::draftTitleChanged, this, &EditorPageView::showTitle);
    connect(store_.get(), &EditorPageStore::draftSubtitleChanged, this, &EditorPageView::showSubtitle);
    title_->installEventFilter(this);
    subtitle_->installEventFilter(this);

    connect(text_, &MarkdownEditorView::markdownEdited, this, [this](const TextChange &change, qsizetype length) {
        firstBody_.dispose();
        // The store keeps its copy of the text by the edits; one that has
        // lost step with the text area takes the whole text again.
        if (!store_->markdownChanged(change, length))
            pushMarkdownBody();
    });

    connect(toolbar_, &EditorToolbar::settingsClicked, this, &EditorPageView::showPostSettings);
    connect(toolbar_, &EditorToolbar::publishClicked, this, &EditorPageView::showPublishSheet);
    connect(toolbar_, &EditorToolbar::imageSet, this, &EditorPageView::insertImage);

    connect(store_.get(), &EditorPageStore::loadingDraftChanged, this, &EditorPageView::updateReadOnly);
    connect(store_.get(), &EditorPageStore::saveStatusChanged, this, [this] {
        problems_->showStatus(store_->saveStatus());
        updateReadOnly();
    });
    connect(store_.get(), &EditorPageStore::markdownReplaced, this, [this](const QString &markdown) {
        // The service's version the author took replaces what is shown.
        if (text_->markdown() == markdown)
            return;
        text_->setMarkdown(markdown);
        store_->bodyShownAs(text_->markdown());
    });
    connect(problems_, &SaveProblemBar::tryNow, this, [this] { store_->retrySave(); });
    connect(problems_, &SaveProblemBar::openAgain, this, [this] { store_->retryLoad(); });
    connect(problems_, &SaveProblemBar::saveAsNewPost, this, [this] { store_->saveAsNewPost(); });
    connect(problems_, &SaveProblemBar::copyText, this,
            [this] { platform::Clipboard::setText(store_->textToCopy()); });
    connect(problems_, &SaveProblemBar::keepMine, this, [this] { store_->keepMine(); });
    connect(problems_, &SaveProblemBar::takeTheirs, this, [this] {
        platform::Clipboard::setText(store_->textToCopy());
        store_->takeTheirs();
    });
    problems_->showStatus(store_->saveStatus());
    updateReadOnly();
}

EditorPageView::~EditorPageView()
{
    delete settings_.data();
    firstBody_.dispose();
    if (editorFunctions_)
        menuFunctions_.withdraw(editorFunctions_->id());
}

bool EditorPageView::readOnly() const
{
    return (draftID_ && !appeared_) || store_->loadingDraft() ||
           store_->saveStatus().state == SaveStatus::State::openFailed;
}

void EditorPageView::updateReadOnly()
{
    const bool locked = readOnly();
    title_->setReadOnly(locked);
    subtitle_->setReadOnly(locked);
    text_->setReadOnly(locked);
    toolbar_->setEnabled(!locked);
    menuFunctions_.availabilityChanged();
}

void EditorPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!appeared_)
        firstAppearance();
    // Each appearance hands the "Format" menu a new value, so it rebinds.
    if (editorFunctions_)
        menuFunctions_.withdraw(editorFunctions_->id());
    editorFunctions_.emplace(text_, &shared_.settings);
    QPointer<EditorPageView> self = this;
    editorFunctions_->setButtonMenu([self] {
        if (self)
            self->showButtonMenu();
    });
    menuFunctions_.publish(*editorFunctions_);
}

void EditorPageView::firstAppearance()
{
    appeared_ = true;
    waitForFirstBody();
    // Loaded on the first appearance only: showing the page again must not
    // bring an older copy of the post over what the author has written since.
    if (draftID_)
        store_->loadDraft(*draftID_);
    updateReadOnly();
}

void EditorPageView::waitForFirstBody()
{
    // The first body that reaches the stream from elsewhere (the loaded post)
    // fills the text area; the page's own pushes end the wait.
    QPointer<EditorPageView> self = this;
    firstBody_ = store_->markdownUpdates().subscribe([self](QString markdown) {
        if (!self)
            return;
        self->firstBody_.dispose();
        const bool changed = markdown != self->text_->markdown();
        self->text_->setMarkdown(markdown);
        self->store_->bodyShownAs(self->text_->markdown());
        // The text area echoes a change of what it shows, as for any change
        // of it; an empty post changes nothing.
        if (changed)
            self->pushMarkdownBody();
    });
}

void EditorPageView::pushMarkdownBody()
{
    firstBody_.dispose();
    store_->markdownUpdates().onNext(text_->markdown());
}

DraftSettingsView *EditorPageView::postSettings() const { return settings_; }

void EditorPageView::showPostSettings()
{
    if (settings_)
        return;
    // The popover's actions may come after the page has gone (a delete that
    // answers late): they reach the page only while it exists.
    QPointer<EditorPageView> self = this;
    DraftSettingsView::Actions actions{
        [self] {
            if (self)
                emit self->postDeleted();
        },
        [self] {
            if (self && self->settings_)
                self->settings_->close();
        },
        [self] {
            // Choices made in the popover travel with the next save.
            if (self)
                self->pushMarkdownBody();
        }};
    settings_ = new DraftSettingsView(store_, shared_.settings, std::move(actions), this);
    settings_->popUp(toolbar_->settingsButton());
}

void EditorPageView::insertImage(const QString &url)
{
    // An image uploaded before the page first appeared has nowhere to go.
    if (editorFunctions_)
        editorFunctions_->insertImage(url);
}

PublishSheet *EditorPageView::publishSheet() const { return publishSheet_; }

void EditorPageView::showPublishSheet()
{
    if (publishSheet_)
        return;
    // Window-modal over the editor and linked to its store: a publish first
    // saves what was typed, and the editor takes the service's record after
    // every step of the sheet, so its next save keeps what was chosen there.
    auto *sheet = new PublishSheet(shared_, store_, this, publishSheetOptions_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // From the sheet's store, which a running publish keeps: the list hears of
    // the post even if the sheet is gone by then.
    connect(sheet->page()->content()->store().get(), &PublishSettingsPageStore::postChanged, this,
            &EditorPageView::postPublished);
    publishSheet_ = sheet;
    sheet->open();
}

ButtonInsertSheet *EditorPageView::buttonMenu() const { return buttonMenu_; }

void EditorPageView::showButtonMenu()
{
    if (buttonMenu_)
        return;
    auto *sheet = new ButtonInsertSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &ButtonInsertSheet::presetChosen, this, [this](const QString &html) {
        if (editorFunctions_)
            editorFunctions_->insertButton(html);
    });
    buttonMenu_ = sheet;
    sheet->open();
}

bool EditorPageView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == title_ || watched == subtitle_) && isEditingFocus(event) && !readOnly())
        pushMarkdownBody();
    return QWidget::eventFilter(watched, event);
}

void EditorPageView::showTitle()
{
    const QString title = store_->draftTitle();
    if (title_->text() != title)
        title_->setText(title);
}

void EditorPageView::showSubtitle()
{
    const QString subtitle = store_->draftSubtitle();
    if (subtitle_->text() != subtitle)
        subtitle_->setText(subtitle);
}

} // namespace scrivo
