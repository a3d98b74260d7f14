/*
** The expression tests' reading of an expression's text (1101).
*/
#ifndef NB_TESTS_FORMULA_EXPRESSION_TEST_TEXT_H
#define NB_TESTS_FORMULA_EXPRESSION_TEST_TEXT_H

#include <string>

#include <gtest/gtest.h>

#include "expressions.h"
#include "platform/memory/memory.h"

namespace extest {

inline std::string TextOf(ObjectID e) {
  ExpressionTextMessage m{};
  m.header.target = e;
  m.header.code = kExprGetText;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  std::string out = m.text == nullptr ? "" : std::string(*m.text, m.length);
  if (m.text != nullptr) DisposeHandle(m.text);
  return out;
}

}  // namespace extest

#endif
