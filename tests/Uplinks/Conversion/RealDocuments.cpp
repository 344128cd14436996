/*
 * Gathers the Markdown texts that the round-trip tests run over. These are the package
 * documentation found under /usr/share/doc for the first field of each line of real-documents.txt,
 * the small posts in tests/Uplinks/data/html-posts, and the files of the fuzzing corpus. dataFile
 * roots every data name at the source tree, and dataLines turns such a file into fields. Each
 * collector keys its map by a short name, so that excuse lists can name an entry. Problems are
 * appended to the caller's `error` string instead of stopping, and the test decides what to do
 * with them.
 */
#include "Uplinks/Conversion/RealDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <filesystem>
#include <fstream>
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
    // A file that cannot be opened gives no lines, the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    std::istringstream text(file.readAll().toStdString());
    std::string line;
    while (std::getline(text, line)) {
        // Everything from the first "#" is dropped, and a line without one is kept whole because
        // find gives npos. For "pkg extra # note" the fields are "pkg" and "extra".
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
                // Waits at most a minute. On failure the text is whatever output was read,
                // possibly empty, and the file still gets an entry.
                gzip.waitForFinished(60000);
                text = gzip.readAllStandardOutput();
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    text = file.readAll();
            }
            // The key starts at the package name. For folder "/usr/share/doc/pkg" (18 characters)
            // and package "pkg" (3), mid(15) of ".../pkg/README.md" gives "pkg/README.md".
            documents[path.mid(folder.size() - words.front().size()).toStdString()] = text.toStdString();
            ++found;
        }
        // `error` must point to a string; a package with no Markdown files adds one line to it.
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

std::map<std::string, std::string> realDocumentsAndPosts(std::string *error)
{
    auto documents = realDocuments(error);
    const auto posts = htmlPosts();
    if (posts.size() < 4)
        *error += "only " + std::to_string(posts.size()) + " posts in html-posts\n";
    // insert leaves an existing key in place, so a document keyed the same as a post keeps its own
    // text.
    documents.insert(posts.begin(), posts.end());
    return documents;
}

std::map<std::string, std::string> fuzzingInputs()
{
    std::map<std::string, std::string> inputs;
    const auto folder = std::filesystem::path(SCRIVO_SOURCE_DIR) / "fuzz/corpus/markdown";
    // Not recursive, and std::filesystem throws if the corpus folder is absent.
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        // Read in binary, so the bytes reach the test unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        inputs[entry.path().filename().string()] = bytes.str();
    }
    return inputs;
}

} // namespace scrivo::testing
