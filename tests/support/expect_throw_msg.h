#pragma once
// EXPECT_THROW_MSG(statement, message): the statement fails with an
// OrvalisError whose text is exactly message. Qt-free, so the tests of the
// Qt-free libraries can use it.

#include "platform/orvalis_error.h"

#include <gtest/gtest.h>
#include <string>

#define EXPECT_THROW_MSG(statement, message)                                                       \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no error from " #statement ", expected: " << (message);              \
        } catch (const OrvalisError &thrown_) {                                                    \
            EXPECT_EQ(std::string(thrown_.what()), std::string(message)) << #statement;            \
        }                                                                                          \
    } while (false)
