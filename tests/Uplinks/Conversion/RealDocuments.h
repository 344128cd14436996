#pragma once

#include <map>
#include <string>
#include <vector>

namespace scrivo::testing {

// A file of tests/Uplinks/data.
std::string dataFile(const char *name);

// Lines of a data file without "#" comments and blank lines, split in fields.
std::vector<std::vector<std::string>> dataLines(const char *name);

// The Markdown files of the documentation that the packages named in
// real-documents.txt install (scripts/setup installs them), compressed or
// not, by name; `error` names the packages that installed none.
std::map<std::string, std::string> realDocuments(std::string *error);

// Small posts written here in the shapes real documents take: contributor
// tables, centred HTML headers, HTML tables and lists of definitions, and
// line breaks as spacers.
std::map<std::string, std::string> htmlPosts();

// Both of the above, by name; `error` also says when the posts are missing.
std::map<std::string, std::string> realDocumentsAndPosts(std::string *error);

// The Markdown inputs of the fuzzing corpus (fuzz/corpus/markdown), by file
// name.
std::map<std::string, std::string> fuzzingInputs();

} // namespace scrivo::testing
