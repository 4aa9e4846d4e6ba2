// Small helpers for the PDF tests: the bytes a value writes.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

#include "marquill/pdf/PdfTypes.h"

namespace marquill::pdf::test {

inline std::string Written(const TPdfObject& value) {
  platform::TMemoryStream s;
  value.WriteTo(s);
  return std::string(s.View());
}

}  // namespace marquill::pdf::test

namespace marquill::pdf::test {

// The value of an indirect object as it is written between "n 0 obj" and
// "endobj".
inline std::string Body(const TPdfObject& value) {
  platform::TMemoryStream s;
  value.WriteIndirect(s);
  std::string all(s.View());
  std::size_t start = all.find("\r\n") + 2;
  return all.substr(start, all.size() - start - std::string("\r\nendobj\r\n").size());
}

// Runs `body` and returns the message it raised; fails unless it raised an
// exception of exactly the class E.
template <class E, class F>
std::string MessageOf(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    EXPECT_TRUE(typeid(e) == typeid(E)) << "raised " << typeid(e).name() << ": " << e.what();
    return e.what();
  }
  ADD_FAILURE() << "nothing raised";
  return "<nothing raised>";
}

}  // namespace marquill::pdf::test
