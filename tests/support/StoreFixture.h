#pragma once

#include "Model/PersistentContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace scrivo::test {

// A store in its own temporary folder with its own Secret Service entries,
// so tests never share state, also when they run in parallel.
class StoreFixture : public ::testing::Test {
protected:
    PersistentContainerOptions options()
    {
        PersistentContainerOptions o;
        o.directory = dir.filePath("data");
        o.secretService = service;
        return o;
    }

    std::unique_ptr<PersistentContainer> open(PersistentContainerOptions o)
    {
        auto loaded = PersistentContainer::load(o);
        if (auto *error = std::get_if<StoreLoadError>(&loaded)) {
            ADD_FAILURE() << error->message();
            return nullptr;
        }
        return std::move(std::get<std::unique_ptr<PersistentContainer>>(loaded));
    }
    std::unique_ptr<PersistentContainer> open() { return open(options()); }

    QTemporaryDir dir;
    QString service = "scrivo-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

} // namespace scrivo::test
