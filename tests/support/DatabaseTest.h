#pragma once

#include "db/FelkoDBHelper.h"
#include "support/Databases.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"

#include <gmock/gmock.h>

using test::RawDatabase;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

/// A machine without databases, on which a busy one is waited for in no time.
class DatabaseTest : public testing::Test {
protected:
    DatabaseTest() { test::removeDatabases(); }

    /// The message of the DatabaseError that the operation throws.
    template <typename Operation>
    static std::wstring databaseErrorOf(Operation operation)
    {
        const JV::CException failure = test::failureOf(operation);
        return failure.code() == Status::DatabaseError ? failure.message() : L"no database error";
    }

    static void createProductDatabase() { FelkoDBHelper(LumOpenMode::Write).commit(); }

    test::TestClock clock{1ms};
    test::LogCapture log;
    test::TempFolder temp;
    const ProductId app{L"APP", L"1.2", L"win64"};
};
