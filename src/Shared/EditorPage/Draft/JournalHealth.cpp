/*
 * Holds the program's one word on whether typed text is journaled: setUnavailable and
 * setWriteProblem turn a platform error into the author's sentence, and set stores it and emits
 * problemChanged only when it differs from the last. Write problems can be reported from the
 * journal's own thread, so they reach set through the main thread's event queue.
 */
#include "Shared/EditorPage/Draft/JournalHealth.h"

#include <QCoreApplication>
#include <QPointer>

namespace scrivo {

JournalHealth &JournalHealth::instance()
{
    // Goes with the application, on whose thread it lives.
    static QPointer<JournalHealth> health;
    // The QPointer turns null once the application has deleted it as its child; the next call then
    // makes another.
    if (!health)
        health = new JournalHealth(QCoreApplication::instance());
    return *health;
}

QString JournalHealth::unavailableText(const QString &reason)
{
    return tr("Changes are not kept on this computer: the journal of unsaved text cannot be opened (%1). Until the "
              "service has them, they are only in this window.")
        .arg(reason);
}

QString JournalHealth::writeFailedText(const QString &reason)
{
    return tr("Changes are not kept on this computer: the journal of unsaved text cannot be written (%1). Writing is "
              "tried again; until then they are only in this window.")
        .arg(reason);
}

void JournalHealth::setUnavailable(const PlatformError &error)
{
    set(unavailableText(QString::fromStdString(error.description)));
}

void JournalHealth::follow(const std::shared_ptr<DraftJournal> &journal)
{
    // The journal's thread ends before the application (and this) goes.
    journal->setProblemListener([this](const std::optional<PlatformError> &error) { setWriteProblem(error); });
}

void JournalHealth::setWriteProblem(const std::optional<PlatformError> &error)
{
    std::optional<QString> problem;
    // No error means the writes work again, and the stored problem is cleared.
    if (error)
        problem = writeFailedText(QString::fromStdString(error->description));
    // Handed to the main thread; the latest word wins.
    QMetaObject::invokeMethod(this, [this, problem] { set(problem); }, Qt::QueuedConnection);
}

void JournalHealth::set(std::optional<QString> problem)
{
    if (problem == problem_)
        return;
    problem_ = std::move(problem);
    emit problemChanged();
}

} // namespace scrivo
