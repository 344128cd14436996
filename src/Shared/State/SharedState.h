#pragma once

namespace scrivo {

class CurrentAccount;
class ManagedObjectContext;
class SettingsWatcher;

// What every page is made with: the store for its page store, and the owners
// of the state pages share, whose signals the page follows. The main window
// holds them and outlives its pages.
struct SharedState {
    ManagedObjectContext &context;
    CurrentAccount &currentAccount;
    SettingsWatcher &settings;
};

} // namespace scrivo
