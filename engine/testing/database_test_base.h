// DatabaseTest: the frame of the database object's tests: a data folder and
// a resource folder of their own, a FakeConfig and an unlinked ZEDatabase.
#ifndef ZANVO_ENGINE_TESTING_DATABASE_TEST_BASE_H_
#define ZANVO_ENGINE_TESTING_DATABASE_TEST_BASE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/database/ze_database.h"
#include "engine/testing/fake_config.h"
#include "engine/testing/sqlite_fixture.h"

namespace zanvo::testing {

class DatabaseTest : public ::testing::Test {
 protected:
  // The texts of the candidates, in order.
  static std::vector<std::string> texts(const CodeTableList& list) {
    std::vector<std::string> out;
    for (const auto& ct : list) out.push_back(ct->table);
    return out;
  }

  DataFolders folders;
  std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>();
  ZEDatabase db;
};

}  // namespace zanvo::testing

#endif  // ZANVO_ENGINE_TESTING_DATABASE_TEST_BASE_H_
