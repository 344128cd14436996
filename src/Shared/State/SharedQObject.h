#pragma once

#include <QObject>
#include <QThread>

#include <memory>

namespace scrivo {

// Owns a QObject that asynchronous work shares: requests hold it, the last of
// them may end on a network thread, and a QObject must be deleted on the
// thread it lives on.
template <class T>
std::shared_ptr<T> sharedQObject(T *object)
{
    return std::shared_ptr<T>(object, [](T *made) {
        if (QThread::currentThread() == made->thread())
            delete made;
        else
            made->deleteLater();
    });
}

} // namespace scrivo
