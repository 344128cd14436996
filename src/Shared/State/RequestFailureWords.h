#pragma once

#include <QString>

namespace scrivo {

// How a request that failed is said to the author, the same for every
// request the editor makes: a service that answered with a failure is not
// the same as one that cannot be reached, and neither is a connection that
// never came or broke off. Each is one sentence, which the caller may follow
// with one of its own.
namespace RequestFailureWords {

// The service answered with `status` (500 and above): a gateway that could
// not reach it (502, 503, 504) says it is not available; the rest are its
// own failures.
QString serviceFailed(int status);
// No answer came: `detail` is the transport's description.
QString noConnection(const QString &detail);
// `reason` as it follows a colon: its first letter a capital, ending in a
// full stop.
QString asSentence(QString reason);

} // namespace RequestFailureWords

} // namespace scrivo
