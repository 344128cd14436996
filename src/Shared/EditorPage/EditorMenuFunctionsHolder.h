#pragma once

#include "Shared/EditorPage/EditorMenuFunctions.h"

#include <QObject>

#include <optional>

namespace scrivo {

// The formatting actions of the editor that is open, kept for the "Format"
// menu: an editor page hands its actions in when it appears and takes them
// back when it goes; the last one handed in wins.
class EditorMenuFunctionsHolder final : public QObject {
    Q_OBJECT
public:
    // The one the program's windows and editors share.
    static EditorMenuFunctionsHolder &application();

    using QObject::QObject;

    const std::optional<EditorMenuFunctions> &functions() const { return functions_; }
    void publish(const EditorMenuFunctions &functions);
    // Clears the actions when they are still those with `id`.
    void withdraw(const QUuid &id);
    // The editor behind the actions became writable or read-only.
    void availabilityChanged() { emit functionsChanged(); }

signals:
    void functionsChanged();

private:
    std::optional<EditorMenuFunctions> functions_;
};

} // namespace scrivo
