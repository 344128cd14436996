// Dies the way a killed program does in the middle of storing a new account:
// the session identifier is in the keyring, the account's row not yet in the
// file. Arguments: the data folder and the Secret Service name to use.

#include "Model/Account.h"
#include "Model/PersistentContainer.h"
#include "Model/SqliteStore.h"

#include <QCoreApplication>

#include <csignal>
#include <memory>

using namespace scrivo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    PersistentContainerOptions options;
    options.directory = QString::fromLocal8Bit(argv[1]);
    options.secretService = QString::fromLocal8Bit(argv[2]);
    auto loaded = PersistentContainer::load(options);
    auto *container = std::get_if<std::unique_ptr<PersistentContainer>>(&loaded);
    if (!container || !(*container)->keepsSecretsInSecretService())
        return 3;
    (*container)->viewContext().insertAccount()->setPlumewaySid("s%3Akilled.sid");
    (*container)->storeForTesting().beforeNextCommitForTesting([] { std::raise(SIGKILL); });
    (*container)->viewContext().save();
    return 4; // not reached
}
