/*
 * Sets up the main window's view model and makes sure one settings record exists before anything
 * reads it. create() builds the model and reads the stored settings, or inserts a record with
 * default Markdown markers and font, then saves. A read or save failure goes to the fatal handler,
 * which by default reports the reason and ends the process. Errors and alerts may come from any
 * thread: they are queued on the main scheduler and applied through a weak pointer, so a model
 * destroyed meanwhile drops them. Each setter emits its signal only when the value really changes.
 */
#include "Shared/App/AppViewModel.h"

#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Shared/App/StartFailure.h"

#include <cstdio>
#include <cstdlib>

namespace scrivo {

namespace {

// Flushes every C output stream first, because std::_Exit ends the process without flushing
// streams or running atexit handlers.
[[noreturn]] void stopProgram(const std::string &reason)
{
    reportStartFailure(QStringLiteral("Fatal error: ") + QString::fromStdString(reason), windowsReachTheUser());
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Builds the fatal reason with the calling statement's line, e.g. "Could not read the settings:
// <message> (Shared/AppViewModel.cpp:N)".
std::string where(const char *what, const Error &error, int line)
{
    return std::string(what) + ": " + messageOf(error) + " (Shared/AppViewModel.cpp:" + std::to_string(line) + ")";
}

} // namespace

std::shared_ptr<AppViewModel> AppViewModel::create(ManagedObjectContext &context, rx::SchedulerPtr mainScheduler,
                                                   FatalHandler fatal)
{
    // The constructor is private, so std::make_shared cannot reach it and plain new is used.
    std::shared_ptr<AppViewModel> model(new AppViewModel(context, std::move(mainScheduler), std::move(fatal)));
    model->setUpAppConfig();
    return model;
}

// A null scheduler falls back to the main scheduler, and a null handler falls back to stopProgram.
AppViewModel::AppViewModel(ManagedObjectContext &context, rx::SchedulerPtr mainScheduler, FatalHandler fatal)
    : context_(&context), main_(mainScheduler ? std::move(mainScheduler) : rx::mainScheduler()),
      fatal_(fatal ? std::move(fatal) : FatalHandler(stopProgram))
{
}

void AppViewModel::setUpAppConfig()
{
    auto fetched = context_->fetchAppConfigs();
    // fatal_ returns void; if a custom handler returns, setup stops here and the walkthrough flag
    // keeps its default of false.
    if (fetched.error)
        return fatal_(where("Could not read the settings", *fetched.error, __LINE__));
    std::shared_ptr<AppConfig> config;
    // If several records exist, only the first is used. With none, a fresh one is inserted with
    // defaults and walkthroughDone false, so a first run shows the walkthrough.
    if (!fetched.objects.empty()) {
        config = fetched.objects.front();
    } else {
        config = context_->insertAppConfig();
        config->setStartupWalkthroughDone(false);
        config->setStrong_("**");
        config->setEmphasis_("*");
        config->setListItem_("-");
        config->setHr_("---");
        config->setEditorFont_("Spectral-Regular");
    }
    // The save runs in both branches, so a newly inserted record is written at once.
    if (auto error = context_->save())
        return fatal_(where("Could not store the settings", *error, __LINE__));
    setShowStartupWalkthrough(!config->startupWalkthroughDone());
}

void AppViewModel::finishStartupWalkthrough()
{
    setShowStartupWalkthrough(false);
    // context_ is a QPointer, so after the context is destroyed only the in-memory flag changes.
    if (!context_)
        return;
    auto fetched = context_->fetchAppConfigs();
    if (fetched.error)
        return fatal_(where("Could not read the settings", *fetched.error, __LINE__));
    // The one made at start is never deleted; should it be gone all the same,
    // a new one records the finished walkthrough.
    auto config = fetched.objects.empty() ? AppConfig::fetchOrCreate(*context_) : fetched.objects.front();
    config->setStartupWalkthroughDone(true);
    // A failed save keeps the change in the context for the next save.
    (void)context_->save();
}

void AppViewModel::setHasError(bool value)
{
    // All three setters share this guard, so setting an unchanged value emits nothing.
    if (hasError_ == value)
        return;
    hasError_ = value;
    emit hasErrorChanged(value);
}

void AppViewModel::setHasAlert(bool value)
{
    if (hasAlert_ == value)
        return;
    hasAlert_ = value;
    emit hasAlertChanged(value);
}

void AppViewModel::setShowStartupWalkthrough(bool value)
{
    if (showStartupWalkthrough_ == value)
        return;
    showStartupWalkthrough_ = value;
    emit showStartupWalkthroughChanged(value);
}

// showError() goes through the same postError() as errorHandler(), so reports from both reach the
// main scheduler in one queue and keep their order.
void AppViewModel::showError(ScrivoError error) { postError(main_, weak_from_this(), std::move(error)); }

void AppViewModel::postError(rx::SchedulerPtr main, std::weak_ptr<AppViewModel> weak, ScrivoError error)
{
    // Only the main thread may take the last reference, so the view model
    // is looked up there.
    main->schedule([weak = std::move(weak), error = std::move(error)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        // The error is stored and announced before hasError turns true, so a listener that reacts
        // to hasErrorChanged already reads the new title. If hasError was already true, only
        // scrivoErrorChanged fires.
        self->scrivoError_ = std::move(error);
        emit self->scrivoErrorChanged();
        self->setHasError(true);
    });
}

void AppViewModel::showAlert(QString text)
{
    main_->schedule([weak = weak_from_this(), text = std::move(text)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        // The text signal fires only for different text, but the alert flag is set either way.
        if (self->alertContent_ != text) {
            self->alertContent_ = std::move(text);
            emit self->alertContentChanged(self->alertContent_);
        }
        self->setHasAlert(true);
    });
}

ErrorHandler AppViewModel::errorHandler()
{
    // Captures a weak pointer and a copy of the scheduler, not this, so the handler may still be
    // called after the model is gone.
    return [weak = weak_from_this(), main = main_](ScrivoError error) { postError(main, weak, std::move(error)); };
}

QString AppViewModel::errorTitle() const
{
    // e.g. msg "Timeout" gives "Error: Timeout".
    return QStringLiteral("Error: ")
        + (scrivoError_ ? QString::fromStdString(scrivoError_->msg) : QStringLiteral("Unknown error"));
}

} // namespace scrivo
