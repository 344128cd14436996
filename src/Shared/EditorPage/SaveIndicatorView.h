#pragma once

#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <string_view>

class QLabel;
class QStackedLayout;

namespace scrivo {

class BusyIndicator;

// The editor toolbar's word on saving: a small spinner while a save runs;
// "Saved at " and the time of the post's last update on the service only
// while what is on screen is on the service ("Draft unsaved" for a post never
// saved); "Unsaved changes" while a change waits for the typing pause; "Not
// saved" while the text could not be saved, with the reason as its tool tip
// (the editor's problem bar says it in full). The text is also its tool tip.
// It shows the save status and the post's time, nothing else.
class SaveIndicatorView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString draftUpdatedAt READ draftUpdatedAt WRITE setDraftUpdatedAt NOTIFY draftUpdatedAtChanged)
public:
    static constexpr int minimumWidth = 100;

    explicit SaveIndicatorView(QWidget *parent = nullptr);

    // The service's time of the last update (ISO 8601); empty for a post not saved yet.
    QString draftUpdatedAt() const { return draftUpdatedAt_; }
    void setDraftUpdatedAt(const QString &updatedAt);
    const SaveStatus &saveStatus() const { return saveStatus_; }
    void setSaveStatus(const SaveStatus &status);

    // The text shown while no save runs, in the user's locale and time zone.
    QString statusText() const;
    // The same for any locale and zone: "Draft unsaved", "Saved at 6:06 AM",
    // or "Saved at unknown time" for a time that is not the service's form.
    static QString statusText(std::string_view updatedAt, const QLocale &locale, const QTimeZone &zone);

    QLabel *statusLabel() const { return status_; }
    BusyIndicator *spinner() const { return spinner_; }

signals:
    void draftUpdatedAtChanged(const QString &updatedAt);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    QString draftUpdatedAt_;
    SaveStatus saveStatus_;
    QStackedLayout *stack_;
    QLabel *status_;
    QWidget *spinnerRow_;
    BusyIndicator *spinner_;
};

} // namespace scrivo
