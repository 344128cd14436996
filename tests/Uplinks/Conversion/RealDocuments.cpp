#include "Uplinks/Conversion/RealDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <filesystem>
#include <sstream>

namespace scrivo::testing {

std::string dataFile(const char *name)
{
    return (std::filesystem::path(SCRIVO_SOURCE_DIR) / "tests/Uplinks/data" / name).string();
}

std::vector<std::vector<std::string>> dataLines(const char *name)
{
    QFile file(QString::fromStdString(dataFile(name)));
    std::vector<std::vector<std::string>> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    std::istringstream text(file.readAll().toStdString());
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (!words.empty())
            lines.push_back(std::move(words));
    }
    return lines;
}

std::map<std::string, std::string> realDocuments(std::string *error)
{
    std::map<std::string, std::string> documents;
    for (const auto &words : dataLines("real-documents.txt")) {
        const QString folder = QString::fromStdString("/usr/share/doc/" + words.front());
        QDirIterator files(folder, {"*.md", "*.md.gz"}, QDir::Files, QDirIterator::Subdirectories);
        std::size_t found = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QByteArray text;
            if (path.endsWith(".gz")) {
                QProcess gzip;
                gzip.start("gzip", {"-dc", path});
                gzip.waitForFinished(60000);
                text = gzip.readAllStandardOutput();
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    text = file.readAll();
            }
            documents[path.mid(folder.size() - words.front().size()).toStdString()] = text.toStdString();
            ++found;
        }
        if (found == 0)
            *error += "no documentation in " + folder.toStdString() + " (run scripts/setup)\n";
    }
    return documents;
}

std::map<std::string, std::string> htmlPosts()
{
    std::map<std::string, std::string> posts;
    QDirIterator files(QString::fromStdString(dataFile("html-posts")), {"*.md"}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            posts["html-posts/" + file.fileName().section('/', -1).toStdString()] = file.readAll().toStdString();
    }
    return posts;
}

} // namespace scrivo::testing
