/*
 * Builds the post settings popover and keeps it in step with the editor store. The constructor
 * binds the comment settings weakly to the store and fills the e-mail field from the account. It
 * connects each button to a store request and each busy signal of the store to showBusy, and
 * follows the program's highlight colour. Destructive actions go through ask, which opens one
 * warning question and runs the action only when its destructive button is clicked. An
 * application-wide event filter closes the popover on a click outside it. Both hiding and
 * destruction end in closed, which reports onClose at most once.
 */
#include "Shared/EditorPage/DraftSettingsView.h"

#include "Model/Account.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/State/SettingsWatcher.h"
#include "Shared/Views/BusyButton.h"
#include "Shared/Views/MacSectionDivider.h"
#include "Shared/Views/PlainMessageBox.h"
#include "Shared/Views/PostCommentSettings.h"
#include "Shared/Views/Symbols.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivo {

namespace {

// A button whose label gives way to a busy indicator while its request runs.
BusyButton *requestButton(const QString &text, std::string_view symbol, QWidget *parent)
{
    auto *button = new BusyButton(text + QStringLiteral("…"), parent);
    button->setLabel(text, symbolIcon(symbol));
    return button;
}

QLabel *header(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so a translated heading shows exactly as written, even if it contains markup
    // characters.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

DraftSettingsView::DraftSettingsView(std::shared_ptr<EditorPageStore> store, SettingsWatcher &settings,
                                     Actions actions, QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint),
      store_(std::move(store)),
      actions_(std::move(actions))
{
    // close() from the event filter therefore destroys the popover, and the destructor then runs
    // closed().
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setWindowTitle(tr("Post Settings"));

    const auto &account = store_->account();
    // The binding holds the store weakly, so the popover's own store_ alone keeps it alive. With
    // no account, paid subscriptions count as off and there is no domain.
    settings_ = new PostCommentSettings(
        PostCommentSettings::Binding::to(std::weak_ptr<EditorPageStore>(store_)),
        account && account->paidSubscriptionsEnabled(), account ? account->domain() : std::nullopt, this);

    // Empty when there is no account or the account has no e-mail address.
    email_ = new QLineEdit(QString::fromStdString(account ? account->email().value_or("") : ""), this);
    email_->setAccessibleName(tr("Email"));
    send_ = requestButton(tr("Send"), "envelope", this);
    share_ = new QPushButton(symbolIcon("square.and.arrow.up"), tr("Share Draft Link"), this);
    reset_ = requestButton(tr("Reset Secret Link"), "arrow.counterclockwise", this);
    delete_ = requestButton(tr("Delete Draft"), "trash", this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(settings_);
    layout->addWidget(new MacSectionDivider(this));
    layout->addWidget(header(tr("Send test email"), this));
    auto *emailRow = new QFormLayout;
    emailRow->addRow(tr("Email"), email_);
    layout->addLayout(emailRow);
    layout->addWidget(send_);
    layout->addWidget(new MacSectionDivider(this));
    layout->addWidget(header(tr("Secret draft link"), this));
    layout->addWidget(share_);
    layout->addWidget(reset_);
    layout->addWidget(new MacSectionDivider(this));
    layout->addWidget(delete_);

    // The field's text is read at the moment of the click, so edits made before sending are used.
    connect(send_, &QPushButton::clicked, this, [this] { store_->sendTestEmail(email_->text().toStdString()); });
    connect(reset_, &QPushButton::clicked, this, [this] {
        ask(tr("Reset draft secret link?"), tr("Anyone using the previous link will no longer have access"),
            tr("Reset"), [this] { store_->resetUUID(); });
    });
    connect(delete_, &QPushButton::clicked, this,
            [this] { ask(tr("Delete post?"), QString(), tr("Delete"), [this] { deleteConfirmed(); }); });

    connect(store_.get(), &EditorPageStore::draftDetailsChanged, settings_, &PostCommentSettings::refresh);
    connect(store_.get(), &EditorPageStore::sendingTestEmailChanged, this, &DraftSettingsView::showBusy);
    connect(store_.get(), &EditorPageStore::resettingUUIDChanged, this, &DraftSettingsView::showBusy);
    connect(store_.get(), &EditorPageStore::deletingDraftChanged, this, &DraftSettingsView::showBusy);
    // Highlight and link roles follow the program's highlight colour. The colour is applied once
    // now and again on every change.
    auto tint = [this](const QColor &color) {
        QPalette tinted = palette();
        tinted.setColor(QPalette::Highlight, color);
        tinted.setColor(QPalette::Link, color);
        setPalette(tinted);
    };
    connect(&settings, &SettingsWatcher::highlightColorChanged, this, tint);
    tint(settings.highlightColor());
    // A request already running when the popover opens shows as busy from the start.
    showBusy();
    // Installed on the whole application, so presses in other windows reach eventFilter too; the
    // destructor removes it.
    qApp->installEventFilter(this);
}

DraftSettingsView::~DraftSettingsView()
{
    qApp->removeEventFilter(this);
    // Covers a popover destroyed without being hidden; closeReported_ keeps onClose to a single
    // call.
    closed();
}

void DraftSettingsView::popUp(QWidget *anchor)
{
    // The size is settled first, so the width used below is final.
    adjustSize();
    // Centred under the anchor's bottom edge. Example: an anchor 40 wide and a popover 300 wide
    // give x = 20 − 150 = −130 relative to the anchor.
    if (anchor)
        move(anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height())));
    show();
    raise();
    activateWindow();
}

void DraftSettingsView::showBusy()
{
    send_->setBusy(store_->sendingTestEmail());
    reset_->setBusy(store_->resettingUUID());
    delete_->setBusy(store_->deletingDraft());
}

void DraftSettingsView::ask(const QString &title, const QString &message, const QString &action,
                            std::function<void()> confirmed)
{
    // question_ is a QPointer, so it reads as null once the box is deleted. A later question
    // replaces it.
    question_ = plainMessageBox(this, QMessageBox::Warning, title);
    question_->setInformativeText(message);
    auto *confirm = question_->addButton(action, QMessageBox::DestructiveRole);
    question_->addButton(QMessageBox::Cancel);
    connect(question_, &QMessageBox::buttonClicked, this,
            [confirm, confirmed = std::move(confirmed)](QAbstractButton *button) {
                // Cancel, or any other way of dismissing the box, runs nothing.
                if (button == confirm)
                    confirmed();
            });
    // open() shows the question without blocking; the answer arrives through buttonClicked.
    question_->open();
}

void DraftSettingsView::deleteConfirmed()
{
    // Not kept by the view: the page's actions run even if the popover has
    // closed in the meantime.
    store_->deleteDraft().observeOn(rx::mainScheduler()).subscribe([closeSelf = actions_.closeSelf,
                                                                    onDelete = actions_.onDelete](rx::Unit) {
        if (closeSelf)
            closeSelf();
        if (onDelete)
            onDelete();
    });
}

bool DraftSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // While the popover is hidden, presses are ignored.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Inside: the popover, its question, and the pop-ups of its own
        // controls (a drop-down's list is a window of its own whose parent is
        // the drop-down).
        bool inside = false;
        // The press counts as inside if its widget or any ancestor is this popover or its open
        // question. For example, a drop-down's list window has the drop-down, and so this popover,
        // as an ancestor.
        for (QWidget *w = widget; w && !inside; w = w->parentWidget())
            inside = w == this || (question_ && w == question_.data());
        // A press on an object that is not a widget closes nothing.
        if (widget && !inside)
            close();
    }
    // The event is passed on and never consumed, so the click still reaches its target.
    return QFrame::eventFilter(watched, event);
}

void DraftSettingsView::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Hiding counts as going away, because closeSelf may only hide the popover.
    closed();
}

void DraftSettingsView::closed()
{
    // Both hideEvent and the destructor call this; only the first call does anything.
    if (closeReported_)
        return;
    closeReported_ = true;
    // A question still open is closed together with the popover.
    if (question_)
        question_->close();
    if (actions_.onClose)
        actions_.onClose();
}

} // namespace scrivo
