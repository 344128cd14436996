#pragma once

namespace scrivo {

// Sets one of a store's on/off flags (loading, sending, publishing) and tells
// its followers, once per change: setting a flag to the value it has already
// says nothing.
template <class Announce>
void changeFlag(bool &flag, bool value, Announce &&announce)
{
    if (flag == value)
        return;
    flag = value;
    announce(value);
}

// The usual case: the store's own change signal carries the new value.
template <class Store>
void changeFlag(Store *store, bool &flag, bool value, void (Store::*changed)(bool))
{
    changeFlag(flag, value, [store, changed](bool now) { emit(store->*changed)(now); });
}

} // namespace scrivo
