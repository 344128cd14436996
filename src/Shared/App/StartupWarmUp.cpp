#include "Shared/App/StartupWarmUp.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

namespace scrivo {

std::shared_future<void> StartupWarmUp::readFontConfiguration()
{
    return std::async(std::launch::async, [] { FcInit(); }).share();
}

StartupWarmUp::StartupWarmUp(std::shared_future<void> fontConfiguration)
    : fonts_([fontConfiguration] {
          // Two first readers would each read the whole configuration.
          fontConfiguration.wait();
          // The font database fills itself once, under its own lock.
          QFontDatabase::families();
      }),
      busAndImages_([] {
          // Qt keeps one session bus connection for the whole program.
          QDBusConnection::sessionBus().isConnected();
          // The image plugins, which the style's first icon looks through.
          QImageReader::supportedImageFormats();
      })
{
}

StartupWarmUp::~StartupWarmUp()
{
    fonts_.join();
    busAndImages_.join();
}

} // namespace scrivo
