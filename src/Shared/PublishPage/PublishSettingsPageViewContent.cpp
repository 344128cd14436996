/*
 * Builds the publish form's four sections (comments, social preview, scheduling, publish) and
 * keeps them in step with the store. Each user edit is written into the store's details with
 * editDraftDetails. Any change of those details or of the store's two busy flags then runs
 * refresh, which redraws every control. The schedule switch and its time are held only in this
 * widget. They are passed to PublishActions together with the store's e-mail flag when Publish or
 * Un-schedule is clicked. Results come back through handlers guarded by a QPointer and leave as
 * the published, closeRequested and unscheduled signals.
 */
#include "Shared/PublishPage/PublishSettingsPageViewContent.h"

#include "Model/Account.h"
#include "Shared/PublishPage/PublishActions.h"
#include "Shared/PublishPage/PublishButtonLabel.h"
#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "Shared/PublishPage/RemoteImageView.h"
#include "Shared/State/CurrentAccount.h"
#include "Shared/Views/BusyButton.h"
#include "Shared/Views/CrossPlatformImagePicker.h"
#include "Shared/Views/MacSectionDivider.h"
#include "Shared/Views/PostCommentSettings.h"
#include "Shared/Views/ServiceDate.h"
#include "Shared/Views/Symbols.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace scrivo {

namespace {

// The locale's short date and time without seconds, with the year in full: a
// post scheduled years ahead must not read as "7/1/30".
QString schedulePickerFormat(const QLocale &locale)
{
    // The seconds are dropped first; then, if there is no "yyyy", every run of y becomes "yyyy".
    // For example "dd.MM.yy HH:mm:ss" becomes "dd.MM.yyyy HH:mm", while a format that already has
    // "yyyy" keeps its year as it is.
    QString format = locale.dateTimeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss"));
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QString qtext(const std::optional<std::string> &value)
{
    // An absent value shows as empty text in its field.
    return value ? QString::fromStdString(*value) : QString();
}

// Writes `text` into a field only when it differs, so that the cursor of the
// field being typed in stays where it is.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

void showChecked(QCheckBox *box, bool checked)
{
    if (box->isChecked() != checked)
        box->setChecked(checked);
}

} // namespace

PublishSettingsPageViewContent::PublishSettingsPageViewContent(std::shared_ptr<PublishSettingsPageStore> store,
                                                               CurrentAccount &currentAccount, bool scheduled,
                                                               QDateTime scheduleTime,
                                                               std::shared_ptr<RemoteImageLoader> imageLoader,
                                                               QWidget *parent)
    : QWidget(parent), store_(std::move(store)), imageLoader_(std::move(imageLoader)),
      currentAccount_(&currentAccount), scheduled_(scheduled),
      scheduleTime_(std::move(scheduleTime))
{
    setWindowTitle(QStringLiteral("Publish"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(commentSection_ = buildCommentSection());
    column->addWidget(new MacSectionDivider(this));
    column->addWidget(buildSocialSection());
    column->addWidget(new MacSectionDivider(this));
    column->addWidget(buildSchedulingSection());
    column->addWidget(new MacSectionDivider(this));
    column->addWidget(buildPublishSection());
    column->addStretch(1);

    auto *storeObject = store_.get();
    // Edits from the form reach the store and come back through these connections, so the form is
    // always drawn from the store's current details.
    connect(storeObject, &PublishSettingsPageStore::draftDetailsChanged, this, &PublishSettingsPageViewContent::refresh);
    connect(storeObject, &PublishSettingsPageStore::publishingDraftChanged, this,
            &PublishSettingsPageViewContent::refresh);
    connect(storeObject, &PublishSettingsPageStore::unschedulingChanged, this, &PublishSettingsPageViewContent::refresh);
    // The picker's minimum and scheduleTime_ are settled before the first refresh, because the
    // publish button's label is made from scheduleTime_.
    refreshMinimumTime();
    refresh();
}

QDateTime PublishSettingsPageViewContent::initialScheduleTime(const PlumewayDraftDetails &details,
                                                              const QDateTime &now)
{
    // A stored schedule time is shown in local time. An absent or unparseable one falls back to a
    // day after `now`: 10:00 on the 3rd gives 10:00 on the 4th.
    if (details.scheduledAt)
        if (auto parsed = parseServiceDate(*details.scheduledAt))
            return parsed->toLocalTime();
    return now.addDays(1);
}

QWidget *PublishSettingsPageViewContent::buildCommentSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    showCommentSettings(section);
    // The paid-subscriptions rows and link describe the logged-in publication.
    connect(currentAccount_, &CurrentAccount::accountChanged, section, [this, section] { showCommentSettings(section); });
    return section;
}

void PublishSettingsPageViewContent::showCommentSettings(QWidget *section)
{
    // The previous settings widget is destroyed before its replacement is made, so the section
    // holds one at a time.
    delete commentSettings_;
    const std::shared_ptr<Account> account = currentAccount_ ? currentAccount_->account() : nullptr;
    // The settings reach the store through a weak pointer and do not keep it alive. Paid
    // subscriptions show only for an account that has them enabled, and with no account there is
    // no domain.
    commentSettings_ = new PostCommentSettings(
        PostCommentSettings::Binding::to(std::weak_ptr<PublishSettingsPageStore>(store_)),
        account && account->paidSubscriptionsEnabled(), account ? account->domain() : std::nullopt, section);
    section->layout()->addWidget(commentSettings_);
}

QWidget *PublishSettingsPageViewContent::buildSocialSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(QStringLiteral("Social Preview"), section);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    column->addWidget(header);

    auto *form = new QFormLayout;
    socialTitle_ = new QLineEdit(section);
    description_ = new QLineEdit(section);
    form->addRow(QStringLiteral("Title"), socialTitle_);
    form->addRow(QStringLiteral("Description"), description_);
    column->addLayout(form);

    // Page 0 is the picker and page 1 the chosen image with its remove button; refresh picks the
    // page from whether the details have a cover image.
    leadImageRow_ = new QStackedWidget(section);
    pickLeadImage_ = new CrossPlatformImagePicker(*currentAccount_, "camera.on.rectangle",
                                                  QStringLiteral("Lead Image"), leadImageRow_);
    leadImageRow_->addWidget(pickLeadImage_);
    auto *present = new QWidget(leadImageRow_);
    auto *presentColumn = new QVBoxLayout(present);
    presentColumn->setContentsMargins(0, 0, 0, 0);
    leadImage_ = new RemoteImageView(imageLoader_, store_->mainScheduler(), present);
    removeLeadImage_ = new QPushButton(symbolIcon("trash"), QStringLiteral("Remove Lead Image"), present);
    presentColumn->addWidget(leadImage_);
    presentColumn->addWidget(removeLeadImage_, 0, Qt::AlignLeft);
    leadImageRow_->addWidget(present);
    column->addWidget(leadImageRow_, 0, Qt::AlignLeft);

    // textEdited fires only on typing, not on the setText calls in refresh, so the store's own
    // updates are not written back to it.
    connect(socialTitle_, &QLineEdit::textEdited, this, [this](const QString &text) {
        store_->editDraftDetails([&text](PlumewayDraftDetails &d) { d.socialTitle = text.toStdString(); });
    });
    connect(description_, &QLineEdit::textEdited, this, [this](const QString &text) {
        store_->editDraftDetails([&text](PlumewayDraftDetails &d) { d.welcomeDescription = text.toStdString(); });
    });
    connect(removeLeadImage_, &QPushButton::clicked, this, [this] {
        // Clearing the cover makes refresh switch the row back to the picker.
        store_->editDraftDetails([](PlumewayDraftDetails &d) { d.coverImage.reset(); });
    });
    connect(pickLeadImage_, &CrossPlatformImagePicker::imageURLChanged, this, [this](const QString &url) {
        store_->editDraftDetails([&url](PlumewayDraftDetails &d) { d.coverImage = url.toStdString(); });
    });
    return section;
}

QWidget *PublishSettingsPageViewContent::buildSchedulingSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    sendEmail_ = new QCheckBox(QStringLiteral("Send email to readers"), section);
    sendEmail_->setIcon(symbolIcon("envelope"));
    schedule_ = new QCheckBox(section);
    schedule_->setIcon(symbolIcon("clock"));
    datePicker_ = new QDateTimeEdit(section);
    datePicker_->setCalendarPopup(true);
    datePicker_->setTimeSpec(Qt::LocalTime);
    datePicker_->setDisplayFormat(schedulePickerFormat(QLocale()));
    datePicker_->setToolTip(QStringLiteral("Scheduled post time"));
    // Its row is kept while hidden: turning the schedule on does not make
    // the form taller than the sheet sized for it.
    QSizePolicy keepRow = datePicker_->sizePolicy();
    keepRow.setRetainSizeWhenHidden(true);
    datePicker_->setSizePolicy(keepRow);
    unschedule_ = new BusyButton(QStringLiteral("Unscheduling…"), section);
    unschedule_->setLabel(QStringLiteral("Un-schedule post"), symbolIcon("arrow.counterclockwise"));
    unschedule_->setToolTips(QStringLiteral("Unschedule post"), QString());
    column->addWidget(sendEmail_);
    column->addWidget(schedule_);
    column->addWidget(datePicker_, 0, Qt::AlignLeft);
    column->addWidget(unschedule_, 0, Qt::AlignLeft);

    // The e-mail flag lives in the store's details, unlike the schedule switch and time below.
    connect(sendEmail_, &QCheckBox::toggled, this, [this](bool on) {
        store_->editDraftDetails([on](PlumewayDraftDetails &d) { d.shouldSendEmail = on; });
    });
    connect(schedule_, &QCheckBox::toggled, this, &PublishSettingsPageViewContent::setScheduled);
    // Each change of the picker goes through setScheduleTime, which ignores a time equal to the
    // current one.
    connect(datePicker_, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &time) { setScheduleTime(time); });
    connect(unschedule_, &QPushButton::clicked, this, &PublishSettingsPageViewContent::startUnschedule);
    return section;
}

QWidget *PublishSettingsPageViewContent::buildPublishSection()
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    publish_ = new BusyButton(QStringLiteral("Publishing…"), section);
    publish_->setToolTips(QStringLiteral("Publish post"), QStringLiteral("Publishing post..."));
    // Neither default nor auto-default, so Return in a dialog does not press Publish.
    publish_->setDefault(false);
    publish_->setAutoDefault(false);
    failure_ = new QLabel(section);
    // Service messages are shown as plain text and can be selected for copying; the label stays
    // hidden until a failure.
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = failure_->palette();
    palette.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    failure_->setPalette(palette);
    failure_->hide();
    column->addWidget(publish_);
    column->addWidget(failure_);
    connect(publish_, &QPushButton::clicked, this, &PublishSettingsPageViewContent::startPublish);
    return section;
}

void PublishSettingsPageViewContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Time passes while the form is hidden, so the minimum moves up to the current moment each
    // time the form appears.
    refreshMinimumTime();
}

void PublishSettingsPageViewContent::refreshMinimumTime()
{
    // No time before the moment the picker is shown can be chosen.
    const QSignalBlocker block(datePicker_);
    datePicker_->setMinimumDateTime(QDateTime::currentDateTime());
    // The picker clamps a time before its minimum up to it, so a stored time an hour ago shows as
    // the current moment.
    datePicker_->setDateTime(scheduleTime_);
    // scheduleTime_ then takes the clamped value, so the publish label and the choice sent on
    // Publish use the time the picker shows; with signals blocked, this happens without a refresh.
    if (datePicker_->dateTime() != scheduleTime_)
        scheduleTime_ = datePicker_->dateTime();
}

void PublishSettingsPageViewContent::setScheduled(bool scheduled)
{
    // A toggle to the state already held does nothing.
    if (scheduled_ == scheduled)
        return;
    scheduled_ = scheduled;
    // Turning the schedule on re-clamps a time that may have passed while it was off.
    if (scheduled_)
        refreshMinimumTime();
    refresh();
}

void PublishSettingsPageViewContent::setScheduleTime(const QDateTime &time)
{
    if (scheduleTime_ == time)
        return;
    scheduleTime_ = time;
    // A time coming from the picker itself already matches and is not written back. A time from
    // any other caller is written with the picker's signals blocked, so this method is not entered
    // again.
    if (datePicker_->dateTime() != time) {
        const QSignalBlocker block(datePicker_);
        datePicker_->setDateTime(time);
    }
    refresh();
}

void PublishSettingsPageViewContent::refresh()
{
    // Draws everything from the store's details plus this widget's own schedule state. Fields and
    // boxes are written only when they differ, so repeated calls leave cursors and toggles alone.
    const PlumewayDraftDetails &details = store_->draftDetails();
    commentSettings_->refresh();
    showText(socialTitle_, qtext(details.socialTitle));
    showText(description_, qtext(details.welcomeDescription));
    if (details.coverImage) {
        leadImage_->setUrl(QString::fromStdString(*details.coverImage));
        leadImageRow_->setCurrentIndex(1);
    } else {
        leadImageRow_->setCurrentIndex(0);
    }

    showChecked(sendEmail_, details.shouldSendEmail);
    showChecked(schedule_, scheduled_);
    // The switch's label depends on the e-mail flag.
    schedule_->setText(details.shouldSendEmail ? QStringLiteral("Schedule time to email")
                                               : QStringLiteral("Schedule time to publish"));
    // The picker is hidden while the schedule is off, but it keeps its row. The unschedule button
    // shows only when the details already carry a schedule time.
    datePicker_->setVisible(scheduled_);
    unschedule_->setVisible(details.scheduledAt.has_value());
    unschedule_->setBusy(store_->unscheduling());

    // The button's text and symbol come from the e-mail flag, the schedule switch and the time
    // together.
    const auto label = PublishButtonLabel::make(details.shouldSendEmail, scheduled_, scheduleTime_);
    publish_->setLabel(label.text, symbolIcon(label.symbol));
    publish_->setBusy(store_->publishingDraft());
}

void PublishSettingsPageViewContent::setFailure(const std::string &message)
{
    failure_->setText(QString::fromStdString(message));
    // An empty message hides the label; each action clears it before starting.
    failure_->setVisible(!message.empty());
}

void PublishSettingsPageViewContent::startPublish()
{
    setFailure({});
    QPointer<PublishSettingsPageViewContent> self(this);
    // The choice is fixed at the click, so later edits to the form do not change the running
    // publish.
    const PublishChoice choice{store_->draftDetails().shouldSendEmail, scheduled_, scheduleTime_};
    PublishActions::PublishHandlers handlers;
    // Each handler checks the guard, because the store and its running publish can outlive this
    // form; the page turns the published signal into its confirmation overlay.
    handlers.published = [self](const PlumewayDraftDetails &result, bool scheduled) {
        if (self)
            emit self->published(result, scheduled);
    };
    handlers.close = [self] {
        if (self)
            emit self->closeRequested();
    };
    handlers.failed = [self](const std::string &message) {
        if (self)
            self->setFailure(message);
    };
    PublishActions::publish(store_, choice, std::move(handlers));
}

void PublishSettingsPageViewContent::startUnschedule()
{
    setFailure({});
    QPointer<PublishSettingsPageViewContent> self(this);
    PublishActions::UnscheduleHandlers handlers;
    handlers.unscheduled = [self](const PlumewayDraftDetails &result) {
        if (!self)
            return;
        // The switch is turned off here because the schedule state is this widget's own and is not
        // part of the store's details.
        self->setScheduled(false);
        emit self->unscheduled(result);
    };
    handlers.failed = [self](const std::string &message) {
        if (self)
            self->setFailure(message);
    };
    PublishActions::unschedule(store_, std::move(handlers));
}

} // namespace scrivo
