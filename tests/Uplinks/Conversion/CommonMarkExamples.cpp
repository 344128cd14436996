/*
 * Installs the CommonMark specification package with npm into a directory beside the test program,
 * then splits its text into numbered examples. ensureInstalled uses a lock file so that test
 * programs running at the same time install only once. commonMarkSpecText reads the installed
 * file. commonMarkExamples walks that text line by line up to the end-of-tests marker and
 * remembers the latest heading as the current section. Any failure gives an empty result and sets
 * `error`.
 */
#include "Uplinks/Conversion/CommonMarkExamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

namespace scrivo::testing {

namespace {

const char *const packageSpec = "commonmark-spec@0.30.0";

QString installDir()
{
    return QCoreApplication::applicationDirPath() + "/commonmark-spec";
}

QString specFile()
{
    return installDir() + "/node_modules/commonmark-spec/spec.txt";
}

// Test programs run side by side: one installs, the others wait for it.
bool ensureInstalled(std::string *error)
{
    QDir().mkpath(installDir());
    QLockFile lock(installDir() + "/install.lock");
    // A stale time of zero means a waiting program never breaks the lock of a slow install.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(300000)) {
        *error = "could not lock " + installDir().toStdString();
        return false;
    }
    // Checked only after taking the lock, so programs that waited find the finished install and
    // skip npm.
    if (QFile::exists(specFile()))
        return true;
    QProcess npm;
    npm.setProcessChannelMode(QProcess::MergedChannels);
    npm.start("npm", {"install", "--no-save", "--no-audit", "--no-fund", "--prefix", installDir(), packageSpec});
    // Either a timeout of five minutes or a nonzero exit fails. Output and errors are merged, so
    // npm's messages end up in `error`.
    if (!npm.waitForFinished(300000) || npm.exitCode() != 0) {
        *error = "npm install " + std::string(packageSpec) + " failed: " + npm.readAll().toStdString();
        return false;
    }
    return QFile::exists(specFile());
}

} // namespace

std::string commonMarkSpecText(std::string *error)
{
    if (!ensureInstalled(error))
        return {};
    QFile file(specFile());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + specFile().toStdString();
        return {};
    }
    return file.readAll().toStdString();
}

std::vector<CommonMarkExample> commonMarkExamples(std::string *error)
{
    const std::string text = commonMarkSpecText(error);
    if (text.empty())
        return {};
    const std::string fence(32, '`');
    const std::string open = fence + " example\n";
    std::vector<CommonMarkExample> examples;
    std::string section;
    std::size_t pos = 0;
    const std::size_t end = text.find("<!-- END TESTS -->");
    while (pos < end) {
        std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string line = text.substr(pos, lineEnd - pos);
        if (line == open.substr(0, open.size() - 1)) {
            const std::size_t mdStart = lineEnd + 1;
            // The search starts one byte early so the fence line's own newline can match. That
            // covers an example whose markdown is empty, where dot+1 equals mdStart.
            const std::size_t dot = text.find("\n.\n", mdStart - 1);
            const std::size_t close = text.find("\n" + fence + "\n", dot);
            std::string markdown = text.substr(mdStart, dot + 1 - mdStart);
            if (markdown == ".\n" || dot + 1 == mdStart)
                markdown.clear();
            // The specification shows tabs as arrows.
            for (std::size_t at = markdown.find("\xE2\x86\x92"); at != std::string::npos;
                 at = markdown.find("\xE2\x86\x92", at))
                markdown.replace(at, 3, "\t");
            examples.push_back({static_cast<int>(examples.size()) + 1, section, markdown});
            // `close` points at the newline before the closing fence. Adding 32 + 2 lands just
            // past the fence's own newline.
            pos = close + fence.size() + 2;
            continue;
        }
        if (!line.empty() && line[0] == '#') {
            const std::size_t start = line.find_first_not_of('#');
            // Only headings of one to six '#' characters count. The section is the heading text
            // with its leading spaces removed.
            if (start != std::string::npos && start <= 6)
                section = line.substr(line.find_first_not_of(' ', start) == std::string::npos
                                          ? start
                                          : line.find_first_not_of(' ', start));
        }
        pos = lineEnd + 1;
    }
    return examples;
}

} // namespace scrivo::testing
