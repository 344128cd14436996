/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a pipe. The handler writes the
 * signal's number as one byte to the write end, and a socket notifier on the read end lets the
 * event loop emit quitRequested once for each byte read.
 */
#include "Shared/Leaving/QuitSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace scrivo {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the main thread; -1 while none is installed.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int number)
{
    // Nothing but an async-signal-safe write: the event loop does the work.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // The pipe is non-blocking, so a full pipe drops the byte instead of hanging the handler.
    // errno is restored because the interrupted code may still read it.
    if (writeEnd >= 0)
        [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // If the pipe cannot be made, no handler is installed and the default actions stay.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts.
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Handlers go back to their defaults and writeEnd to -1 before the pipe closes, so a late
    // signal never writes to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : handledSignals)
        ::sigaction(number, &action, nullptr);
    writeEnd = -1;
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

void QuitSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t count;
    // Drains everything pending, 16 bytes at a time; the non-blocking read ends the loop once the
    // pipe is empty.
    while ((count = ::read(pipe_[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit quitRequested(bytes[i]);
}

} // namespace scrivo
