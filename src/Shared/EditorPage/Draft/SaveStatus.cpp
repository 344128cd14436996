/*
 * Works out what the editor's save indicator shows. `of` takes the state, its reason, the next try
 * and the offer flags from `stateOf`, then adds the journal problem, which is shown beside
 * whatever state results. `stateOf` tests the inputs in a fixed order of rank and returns at the
 * first that holds.
 */
#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <QCoreApplication>

namespace scrivo {

namespace {

// Words looked up in the "SaveStatus" translation context.
QString tr(const char *text) { return QCoreApplication::translate("SaveStatus", text); }

} // namespace

SaveStatus SaveStatus::of(const Inputs &in, const SaveStatus &shown, const QDateTime &now)
{
    SaveStatus status = stateOf(in, shown, now);
    status.journalProblem = in.journalProblem;
    return status;
}

SaveStatus SaveStatus::stateOf(const Inputs &in, const SaveStatus &shown, const QDateTime &now)
{
    // What stops saving outranks a save under way: it is what the author
    // must act on.
    if (in.openFailure)
        return {State::openFailed, *in.openFailure, {}, !in.openFailedForGood, false, {}};
    // A discarded post shows the default status, `saved`, since nothing is left to save.
    if (in.discarded)
        return {};
    if (in.conflict)
        return {State::conflict, conflictReason(), {}, false, false, {}};
    if (in.refusal)
        return {State::refused, *in.refusal, {}, false, !in.textRefused, {}};
    if (in.saving)
        return {State::saving, {}, {}, false, false, {}};
    // Failures count only while a change is still waiting; failures with nothing pending fall
    // through to `saved`.
    if (in.failuresInARow > 0 && in.pendingChange) {
        // The limit is cut to whole seconds: 15500 ms reads as 15.
        const QString reason =
            in.lastAttemptTimedOut
                ? tr("The service did not answer within %1 seconds.")
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(in.attemptLimit).count())
                : in.failure;
        // The first failure at t with a 30 s wait shows t+30 s; the same reason again at t+10 s
        // keeps t+30 s rather than showing t+40 s.
        const bool sameFailure = shown.state == State::notSaved && shown.reason == reason;
        return {State::notSaved, reason, sameFailure ? shown.nextTry : now.addMSecs(in.retryWait.count()), false, false, {}};
    }
    if (in.pendingChange)
        return {State::waiting, {}, {}, false, false, {}};
    return {};
}

QString SaveStatus::conflictReason()
{
    return tr("This post was changed elsewhere since this editor last saved or opened it.");
}

} // namespace scrivo
