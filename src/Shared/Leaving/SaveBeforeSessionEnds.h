#pragma once

namespace scrivo {

// The desktop session is ending (its commit step): what the editors hold goes
// to the service, waited for at most the leaving limit, or stays in the
// journal, which is on disk when this returns. Runs the event loop meanwhile.
void saveBeforeSessionEnds();

} // namespace scrivo
