#pragma once

#include "Reactive/Error.h"
#include "Reactive/Scheduler.h"
#include "Shared/State/ErrorHandler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace scrivo {

class ManagedObjectContext;

// The main window's own state: the error alert, the plain message alert and
// whether the first-run walkthrough is shown. Lives in a shared_ptr; reports
// from other threads reach it through the main scheduler and are dropped if
// it is gone by then.
class AppViewModel final : public QObject, public std::enable_shared_from_this<AppViewModel> {
    Q_OBJECT
    Q_PROPERTY(bool hasError READ hasError WRITE setHasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool hasAlert READ hasAlert WRITE setHasAlert NOTIFY hasAlertChanged)
    Q_PROPERTY(QString alertContent READ alertContent NOTIFY alertContentChanged)
    Q_PROPERTY(bool showStartupWalkthrough READ showStartupWalkthrough WRITE setShowStartupWalkthrough
                   NOTIFY showStartupWalkthroughChanged)
public:
    // Called when the settings object can be neither read nor stored; the
    // program cannot go on without it. The default prints the reason and
    // ends the process.
    using FatalHandler = std::function<void(const std::string &reason)>;

    static std::shared_ptr<AppViewModel> create(ManagedObjectContext &context,
                                                rx::SchedulerPtr mainScheduler = nullptr,
                                                FatalHandler fatal = nullptr);

    bool hasError() const { return hasError_; }
    void setHasError(bool value);
    const std::optional<ScrivoError> &scrivoError() const { return scrivoError_; }
    bool hasAlert() const { return hasAlert_; }
    void setHasAlert(bool value);
    const QString &alertContent() const { return alertContent_; }
    bool showStartupWalkthrough() const { return showStartupWalkthrough_; }
    void setShowStartupWalkthrough(bool value);

    // Any thread: applied later, in order, on the main scheduler.
    void showError(ScrivoError error);
    void showAlert(QString text);
    // The report handed to the pages, as showError() and in one order with
    // it. It holds the view model weakly, so a store that outlives the
    // window reports into nothing.
    ErrorHandler errorHandler();

    // Main thread: hides the walkthrough and records that it was finished.
    void finishStartupWalkthrough();

    // The alert's title: "Error: " and the message, or "Unknown error".
    QString errorTitle() const;

signals:
    void hasErrorChanged(bool value);
    void scrivoErrorChanged();
    void hasAlertChanged(bool value);
    void alertContentChanged(const QString &value);
    void showStartupWalkthroughChanged(bool value);

private:
    AppViewModel(ManagedObjectContext &context, rx::SchedulerPtr mainScheduler, FatalHandler fatal);
    void setUpAppConfig();
    // Posts `error` to the main scheduler, where the view model behind
    // `weak` (if still there) shows it.
    static void postError(rx::SchedulerPtr main, std::weak_ptr<AppViewModel> weak, ScrivoError error);

    QPointer<ManagedObjectContext> context_;
    rx::SchedulerPtr main_;
    FatalHandler fatal_;
    bool hasError_ = false;
    std::optional<ScrivoError> scrivoError_;
    bool hasAlert_ = false;
    QString alertContent_;
    bool showStartupWalkthrough_ = false;
};

} // namespace scrivo
