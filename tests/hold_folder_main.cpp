// Holds a data folder the way the program does, with the claim taken before
// the application object exists. Argument: the folder. Says "claimed" once it
// holds it, makes the application object when a line comes on its input,
// says "listening", and then "raise" for each request to come to the front.

#include "Model/SingleInstance.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

using namespace scrivo;

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    auto claim = SingleInstance::claim(QString::fromLocal8Bit(argv[1]));
    auto *owned = std::get_if<std::unique_ptr<SingleInstance>>(&claim);
    if (!owned)
        return 3;
    std::cout << "claimed" << std::endl;
    std::string line;
    std::getline(std::cin, line);

    QCoreApplication app(argc, argv);
    SingleInstance &instance = **owned;
    QObject::connect(&instance, &SingleInstance::raiseRequested, [] { std::cout << "raise" << std::endl; });
    instance.startListening();
    std::cout << "listening" << std::endl;
    return app.exec();
}
