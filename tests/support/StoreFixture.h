#pragma once

#include "Model/PersistentContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace scrivo::test {

// A fresh store for a test: a real store file in a temporary folder of its
// own, with Secret Service entries of its own, so tests never share state,
// also when they run in parallel.
class TestStore {
protected:
    PersistentContainerOptions options() const { return optionsIn(dir); }
    // Another fresh store with the same Secret Service entries, for one case
    // of a table that must start from nothing.
    PersistentContainerOptions optionsIn(const QTemporaryDir &folder) const
    {
        PersistentContainerOptions o;
        o.directory = folder.filePath("data");
        o.secretService = service;
        return o;
    }

    // A store that cannot be opened fails the test and gives null.
    static std::unique_ptr<PersistentContainer> open(const PersistentContainerOptions &o)
    {
        auto loaded = PersistentContainer::load(o);
        if (auto *error = std::get_if<StoreLoadError>(&loaded)) {
            ADD_FAILURE() << error->message();
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    }
    std::unique_ptr<PersistentContainer> open() const { return open(options()); }

    QTemporaryDir dir;
    QString service = "scrivo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

class StoreFixture : public ::testing::Test, protected TestStore {};

} // namespace scrivo::test
